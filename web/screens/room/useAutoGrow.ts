// The message input grows with its text up to a height, then scrolls.
import { useCallback, useEffect, useLayoutEffect, type RefObject } from 'react';

export const inputMaxHeightPx = 120;

export function useAutoGrow(ref: RefObject<HTMLTextAreaElement | null>, text: string, max = inputMaxHeightPx): void {
  const grow = useCallback(() => {
    const el = ref.current;
    if (!el) return;
    el.style.height = 'auto';
    const wanted = el.scrollHeight + (el.offsetHeight - el.clientHeight);
    el.style.height = `${Math.min(wanted, max)}px`;
    el.style.overflowY = wanted > max ? 'auto' : 'hidden';
  }, [ref, max]);
  useLayoutEffect(grow, [grow, text]);
  useEffect(() => {
    window.addEventListener('resize', grow);
    return () => window.removeEventListener('resize', grow);
  }, [grow]);
}
