import { useEffect, type JSX } from 'react';
import { Glyph } from './Glyph';

// Stand-ins for the views of the home that are not built yet: a room, the chat search, the
// settings panel and the new-conversation sheet. Each names what it stands for and leads back.

export interface RoomPlaceholderProps {
  title: string;
  onBack: () => void;
  backBadge?: string | null;
  /** Escape leads back (the search); rooms leave Escape to the home. */
  backOnEscape?: boolean;
}

export function RoomPlaceholder({ title, onBack, backBadge, backOnEscape }: RoomPlaceholderProps): JSX.Element {
  useEffect(() => {
    if (!backOnEscape) return undefined;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && !e.isComposing) onBack();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [backOnEscape, onBack]);

  return (
    <section className="qb-list qb-placeholder" aria-label={title}>
      <header className="qb-list__head">
        <button type="button" className="qb-list__btn" aria-label="채팅 목록으로" title="채팅 목록으로 (Alt+←)" onClick={onBack}>
          <Glyph name="chevron-left" size={18} />
          {backBadge && (
            <span className="qb-list-row__badge" aria-label={`다른 방 안 읽음 ${backBadge}건`}>
              {backBadge}
            </span>
          )}
        </button>
        <h1 className="qb-list__title">{title}</h1>
        <span className="qb-list__actions" />
      </header>
      <div className="qb-list-empty">
        <p className="qb-list-empty__title">{title}</p>
        <p className="qb-list-empty__desc">이 화면은 아직 준비 중이에요.</p>
      </div>
    </section>
  );
}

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

export function NewDmPlaceholder({ onClose }: { onClose: () => void }): JSX.Element {
  return (
    <div className="qb-sheet" role="dialog" aria-label="새 대화">
      <div className="qb-sheet__head">
        <span className="qb-sheet__title">새 대화</span>
        <button type="button" className="qb-sheet__close" aria-label="닫기" onClick={onClose}>
          <Glyph name="x" size={16} />
        </button>
      </div>
      <div className="qb-sheet__body">
        <p className="qb-sheet__hint">새 대화 화면은 아직 준비 중이에요.</p>
      </div>
    </div>
  );
}
