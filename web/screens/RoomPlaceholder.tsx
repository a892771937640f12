import type { JSX } from 'react';
import { Glyph } from './Glyph';

// Stand-in for the settings panel, which is not built yet.

export function SettingsPlaceholder({ onClose }: { onClose: () => void }): JSX.Element {
  return (
    <div className="qb-settings" role="dialog" aria-label="설정">
      <div className="qb-settings__head">
        <span className="qb-settings__title">
          <Glyph name="settings" size={14} /> 설정
        </span>
        <button type="button" className="qb-settings__close" aria-label="닫기" onClick={onClose}>
          <Glyph name="x" size={14} />
        </button>
      </div>
      <div className="qb-settings__body">
        <p className="qb-settings__hint">설정 화면은 아직 준비 중이에요.</p>
      </div>
    </div>
  );
}
