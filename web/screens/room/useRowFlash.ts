// The short highlight of a row that a jump landed on.
import { useCallback, useEffect, useRef, useState } from 'react';

export function useRowFlash(durationMs: number): { flashSeq: number | null; flash: (seq: number) => void } {
  const [flashSeq, setFlashSeqState] = useState<number | null>(null);
  const current = useRef<number | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const setFlashSeq = useCallback((seq: number | null) => {
    current.current = seq;
    setFlashSeqState(seq);
  }, []);

  const flash = useCallback(
    (seq: number) => {
      if (timer.current) clearTimeout(timer.current);
      if (current.current === seq) {
        // Same row again: take the class off for a frame so the highlight starts over.
        setFlashSeq(null);
        requestAnimationFrame(() => setFlashSeq(seq));
      } else {
        setFlashSeq(seq);
      }
      timer.current = setTimeout(() => {
        timer.current = null;
        setFlashSeq(null);
      }, durationMs);
    },
    [durationMs, setFlashSeq],
  );

  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  return { flashSeq, flash };
}
