// The signed-in member's unread total in the window title, tray and taskbar.
import { useEffect } from 'react';
import { applyUnreadToShell } from './unreadShell';

/** Hands each new total to the shell; unmounting (signing out) leaves it with none. */
export function useUnreadShell(unread: number, capped: boolean): void {
  useEffect(() => {
    void applyUnreadToShell(unread, capped);
  }, [unread, capped]);
  useEffect(() => () => void applyUnreadToShell(0, false), []);
}
