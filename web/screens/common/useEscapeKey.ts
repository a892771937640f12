// Escape for an overlay: heard first (document, capture phase) and not passed on, so the
// room's own Escape handling never sees it; the Escape that ends a composition is left alone.
import { useEffect, useRef } from 'react';

export function useEscapeKey(onEscape: () => void): void {
  const current = useRef(onEscape);
  current.current = onEscape;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || e.isComposing) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      current.current();
    };
    document.addEventListener('keydown', onKey, true);
    return () => document.removeEventListener('keydown', onKey, true);
  }, []);
}
