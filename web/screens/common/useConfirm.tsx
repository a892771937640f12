// An in-page yes/no question whose answer the caller awaits; the dialog's code comes on demand.
import { useCallback, useEffect, useRef, useState, type JSX } from 'react';
import type { ConfirmQuestion } from './ConfirmDialog';
import { onDemand } from './onDemand';

const ConfirmDialog = onDemand(() => import('./ConfirmDialog').then((m) => m.ConfirmDialog), {
  dismiss: (p) => () => p.onAnswer(false),
});

interface OpenQuestion extends ConfirmQuestion {
  resolve: (yes: boolean) => void;
}

/** `ask` resolves true only for the confirming answer; `dialog` is rendered by the caller. */
export function useConfirm(): { ask: (q: ConfirmQuestion) => Promise<boolean>; dialog: JSX.Element | null } {
  const [open, setOpen] = useState<OpenQuestion | null>(null);
  const openRef = useRef<OpenQuestion | null>(null);

  const ask = useCallback(
    (q: ConfirmQuestion) =>
      new Promise<boolean>((resolve) => {
        openRef.current?.resolve(false);
        const next = { ...q, resolve };
        openRef.current = next;
        setOpen(next);
      }),
    [],
  );

  const answer = useCallback((yes: boolean) => {
    const current = openRef.current;
    openRef.current = null;
    setOpen(null);
    current?.resolve(yes);
  }, []);

  useEffect(() => () => openRef.current?.resolve(false), []);

  return { ask, dialog: open ? <ConfirmDialog question={open} onAnswer={answer} /> : null };
}
