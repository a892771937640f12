// The keys of a floating menu: it opens on its first entry, the arrows move between the entries
// (wrapping), Home and End go to the first and the last, Escape closes it before anything behind
// it hears the key, and Tab closes it and moves on from the control that opened it. Closed by any
// route, it gives the focus back to that control when the focus has fallen to the page.
import { useEffect, useRef, type RefObject } from 'react';
import { useEscapeKey } from './useEscapeKey';
import { useFocusReturn } from './useFocusReturn';

const itemSelector = '[role="menuitem"]:not([disabled])';

/** The entry that a menu key moves to from `current`, or null for a key the menu leaves alone. */
function menuKeyTarget(key: string, current: number, count: number): number | null {
  if (count === 0) return null;
  switch (key) {
    case 'ArrowDown':
      return current < 0 ? 0 : (current + 1) % count;
    case 'ArrowUp':
      return current < 0 ? count - 1 : (current - 1 + count) % count;
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
    default:
      return null;
  }
}

export function useMenuKeys(ref: RefObject<HTMLElement | null>, onClose: () => void): void {
  // Before the first entry takes the focus below.
  const focus = useFocusReturn({ onUnmount: true });
  useEscapeKey(onClose);
  const close = useRef(onClose);
  close.current = onClose;
  useEffect(() => {
    const menu = ref.current;
    if (!menu) return undefined;
    menu.querySelector<HTMLElement>(itemSelector)?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.isComposing || e.altKey || e.ctrlKey || e.metaKey) return;
      if (e.key === 'Tab') {
        // The browser's own move, not prevented, then starts from the opener.
        focus.back();
        close.current();
        return;
      }
      if (e.shiftKey) return;
      const items = [...menu.querySelectorAll<HTMLElement>(itemSelector)];
      const next = menuKeyTarget(e.key, items.indexOf(document.activeElement as HTMLElement), items.length);
      if (next === null) return;
      // The page would scroll under the menu otherwise.
      e.preventDefault();
      items[next].focus();
    };
    menu.addEventListener('keydown', onKey);
    return () => menu.removeEventListener('keydown', onKey);
  }, [ref, focus]);
}
