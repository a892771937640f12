// The yes/no question of useConfirm. Dismissing it (Escape, the backdrop) answers no.
import { useEffect, useRef, type JSX } from 'react';
import { useFocusTrap } from './useFocusTrap';

export interface ConfirmQuestion {
  title: string;
  body: string;
  confirmLabel: string;
}

export function ConfirmDialog({ question, onAnswer }: { question: ConfirmQuestion; onAnswer: (yes: boolean) => void }): JSX.Element {
  const cancelRef = useRef<HTMLButtonElement>(null);
  const dialogRef = useRef<HTMLDivElement>(null);
  useFocusTrap(dialogRef);
  useEffect(() => {
    cancelRef.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || e.isComposing) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      onAnswer(false);
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [onAnswer]);

  return (
    <div
      className="qb-dialog-backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onAnswer(false);
      }}
    >
      <div ref={dialogRef} className="qb-dialog" role="alertdialog" aria-modal="true" aria-labelledby="qb-confirm-title" aria-describedby={question.body ? 'qb-confirm-desc' : undefined}>
        <h2 className="qb-dialog__title" id="qb-confirm-title">
          {question.title}
        </h2>
        {question.body && (
          <p className="qb-dialog__desc" id="qb-confirm-desc">
            {question.body}
          </p>
        )}
        <div className="qb-dialog__actions">
          <button ref={cancelRef} type="button" className="qb-dialog__cancel" onClick={() => onAnswer(false)}>
            취소
          </button>
          <button type="button" className="qb-dialog__submit" onClick={() => onAnswer(true)}>
            {question.confirmLabel}
          </button>
        </div>
      </div>
    </div>
  );
}
