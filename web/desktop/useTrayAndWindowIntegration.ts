// The page's side of the tray and the window, for the life of the page in every sign-in state:
// close to the tray, the tray's pause and sign-out choices, and start with the session at the first run.
import { useEffect, useRef } from 'react';
import { useAuth } from '../service/session';
import { bootstrapAutostart } from './autostart';
import { snoozeUntilFor } from './notifyPolicy';
import { updateNotifySettings } from './notifySettings';
import { listenTrayActions, type TrayAction } from './trayActions';
import { hideOnCloseRequested } from './windowGlue';

// One first-run step per page, however often the hook mounts.
let bootstrapStarted = false;

export function useTrayAndWindowIntegration(): void {
  const { logout } = useAuth();
  const logoutRef = useRef(logout);
  useEffect(() => {
    logoutRef.current = logout;
  }, [logout]);

  useEffect(() => {
    let active = true;
    const unsubscribes: (() => void)[] = [];
    const hold = (subscription: Promise<() => void>) =>
      void subscription.then((off) => {
        if (active) unsubscribes.push(off);
        else off();
      });

    hold(hideOnCloseRequested());
    hold(
      listenTrayActions((action: TrayAction) => {
        if (action.kind === 'logout') void logoutRef.current().catch(() => {});
        else if (action.kind === 'snoozeOff') updateNotifySettings({ snoozeUntil: null });
        else updateNotifySettings({ snoozeUntil: snoozeUntilFor(action.preset, Date.now()) });
      }),
    );
    if (!bootstrapStarted) {
      bootstrapStarted = true;
      void bootstrapAutostart();
    }
    return () => {
      active = false;
      for (const off of unsubscribes) off();
    };
  }, []);
}
