// The keys of a floating menu: it opens on its first entry, the arrows move between the entries
// (wrapping), Home and End go to the first and the last, and Escape closes it before anything
// behind it hears the key.
import { useEffect, type RefObject } from 'react';
import { useEscapeKey } from './useEscapeKey';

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
  useEscapeKey(onClose);
  useEffect(() => {
    const menu = ref.current;
    if (!menu) return undefined;
    menu.querySelector<HTMLElement>(itemSelector)?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.isComposing || e.altKey || e.ctrlKey || e.metaKey || e.shiftKey) return;
      const items = [...menu.querySelectorAll<HTMLElement>(itemSelector)];
      const next = menuKeyTarget(e.key, items.indexOf(document.activeElement as HTMLElement), items.length);
      if (next === null) return;
      // The page would scroll under the menu otherwise.
      e.preventDefault();
      items[next].focus();
    };
    menu.addEventListener('keydown', onKey);
    return () => menu.removeEventListener('keydown', onKey);
  }, [ref]);
}
