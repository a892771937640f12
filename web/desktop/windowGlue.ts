// The window beside the tray: the close button hides it into the tray, and Escape hides it,
// but only where a tray icon exists to bring it back (the host ends the program on a close
// request when there is none). The icon is asked for at each Escape: a tray host that starts
// later brings one.
import { hideWindow, onWindowCloseRequested, trayIconExists } from '../shell';

/** Hides the main window when the tray can bring it back; never fails. */
export async function hideToTray(): Promise<void> {
  try {
    if (await trayIconExists()) await hideWindow();
  } catch {
    // the window stays
  }
}

/** Every close request hides the window instead; resolves to an unsubscribe (a no-op one on failure). */
export async function hideOnCloseRequested(): Promise<() => void> {
  try {
    return await onWindowCloseRequested((event) => {
      event.preventDefault();
      void hideWindow().catch(() => {});
    });
  } catch {
    return () => {};
  }
}
