// The room's keys: Alt+Left goes back, Escape closes the search or hides the window into the
// tray, Ctrl+F opens the search. Nothing while an overlay is open; Alt+Left not while typing or
// searching.
import { useEffect, useRef } from 'react';
import { hideToTray } from '../../desktop/windowGlue';

export interface RoomKeys {
  overlayOpen: boolean;
  searchOpen: boolean;
  openSearch: () => void;
  closeSearch: () => void;
  onBack?: () => void;
}

export function isTextEntryElement(el: EventTarget | null): boolean {
  if (!(el instanceof HTMLElement)) return false;
  return el.tagName === 'TEXTAREA' || el.tagName === 'INPUT' || el.isContentEditable;
}

export function useRoomKeys(keys: RoomKeys): void {
  const current = useRef(keys);
  current.current = keys;
  useEffect(() => {
    const onRoomKeys = (e: KeyboardEvent) => {
      const k = current.current;
      if (k.overlayOpen) return;
      if (e.key === 'ArrowLeft' && e.altKey && !e.ctrlKey && !e.metaKey) {
        if (isTextEntryElement(e.target) || k.searchOpen) return;
        if (k.onBack) {
          e.preventDefault();
          k.onBack();
        }
      } else if (e.key === 'Escape') {
        // The Escape that ends an input-method composition belongs to the composition.
        if (e.isComposing) return;
        if (k.searchOpen) k.closeSearch();
        else void hideToTray();
      }
    };
    const onFind = (e: KeyboardEvent) => {
      if ((e.key === 'f' || e.key === 'F') && (e.ctrlKey || e.metaKey) && !e.altKey && !e.shiftKey) {
        e.preventDefault();
        current.current.openSearch();
      }
    };
    document.addEventListener('keydown', onRoomKeys);
    document.addEventListener('keydown', onFind);
    return () => {
      document.removeEventListener('keydown', onRoomKeys);
      document.removeEventListener('keydown', onFind);
    };
  }, []);
}
