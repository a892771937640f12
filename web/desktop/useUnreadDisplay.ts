// The signed-in member's unread total in the window title, tray and taskbar.
import { useEffect } from 'react';
import { showUnread } from './unreadDisplay';

/** Shows each new total; unmounting (signing out) leaves the title, tray and taskbar with none. */
export function useUnreadDisplay(unread: number, capped: boolean): void {
  useEffect(() => {
    void showUnread(unread, capped);
  }, [unread, capped]);
  useEffect(() => () => void showUnread(0, false), []);
}
