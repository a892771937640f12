// The strip above every screen that offers a found update and shows its download.
import { useState } from 'react';
import type { JSX } from 'react';
import { updateStatusText } from '../../desktop/updateManager';
import { useUpdater } from '../../desktop/useUpdater';

export function UpdateBanner(): JSX.Element | null {
  const { state, install } = useUpdater();
  // For the life of the page: a dismissed version stays hidden, a newer one shows again.
  const [dismissed, setDismissed] = useState<string | null>(null);

  if (state.status !== 'available' && state.status !== 'downloading' && state.status !== 'installing') return null;
  if (state.status === 'available' && state.version === dismissed) return null;

  return (
    <div className="qb-update" role="status">
      <span className="qb-update__text">
        {state.status === 'available' ? `새 버전 ${state.version} 이 나왔어요` : updateStatusText(state)}
      </span>
      {state.status === 'available' ? (
        <>
          <button type="button" className="qb-update__btn qb-update__btn--primary" onClick={() => void install()}>
            지금 업데이트
          </button>
          <button type="button" className="qb-update__btn" onClick={() => setDismissed(state.version)}>
            나중에
          </button>
        </>
      ) : (
        <span className="qb-update__spinner" aria-hidden="true" />
      )}
    </div>
  );
}
