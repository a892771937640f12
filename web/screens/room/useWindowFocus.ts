// Whether the program's window has the focus, following the page's focus and blur and, inside
// the host, the window's own focus changes; `onFocus` runs each time the focus comes back.
import { useEffect, useRef } from 'react';
import { inShell, onWindowFocusChanged } from '../../shell';

export function useWindowFocusRef(onFocus?: () => void): { readonly current: boolean } {
  const ref = useRef<boolean>(typeof document === 'undefined' ? true : document.hasFocus());
  const onFocusRef = useRef(onFocus);
  onFocusRef.current = onFocus;
  useEffect(() => {
    const set = (focused: boolean) => {
      ref.current = focused;
      if (focused) onFocusRef.current?.();
    };
    const onWindowFocus = () => set(true);
    const onWindowBlur = () => set(false);
    window.addEventListener('focus', onWindowFocus);
    window.addEventListener('blur', onWindowBlur);
    let gone = false;
    let unsubscribe: (() => void) | null = null;
    if (inShell) {
      onWindowFocusChanged(set).then(
        (off) => {
          if (gone) off();
          else unsubscribe = off;
        },
        () => undefined,
      );
    }
    return () => {
      gone = true;
      window.removeEventListener('focus', onWindowFocus);
      window.removeEventListener('blur', onWindowBlur);
      unsubscribe?.();
    };
  }, []);
  return ref;
}

export function pageVisible(): boolean {
  return document.visibilityState !== 'hidden';
}
