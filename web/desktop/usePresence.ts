// Presence while signed in: a tick at once, every minute, on focus and on each settings change;
// "active" on every tick, "idle" once after each "active", and "idle" on the way out.
import { useEffect, useRef } from 'react';
import { inShell, systemIdleSeconds } from '../shell';
import { getNotifySettings, subscribeNotifySettings } from './notifySettings';
import { createActivityTracker, postPresence, presenceStateFor, presenceTickMs, type PresenceState } from './presence';

export function usePresence({ token, enabled = true }: { token: string; enabled?: boolean }): void {
  // Outlives restarts of the effect: a new token's first tick does not repeat the farewell "idle".
  const lastSent = useRef<PresenceState | null>(null);

  useEffect(() => {
    if (!enabled || !inShell) return;
    let stopped = false;
    let ticking = false;
    const tracker = createActivityTracker(window);

    const tick = async () => {
      if (stopped || ticking) return;
      ticking = true;
      try {
        const { keepMobileNotify } = getNotifySettings();
        let systemIdleSec: number | null = null;
        if (!keepMobileNotify) systemIdleSec = await systemIdleSeconds().catch(() => null);
        const state = presenceStateFor({
          keepMobileNotify,
          systemIdleSec,
          webviewLastActivityAt: tracker.lastActivityAt(),
          now: Date.now(),
        });
        if (stopped) return;
        if (state === 'active' || lastSent.current !== 'idle') {
          await postPresence(token, state);
          lastSent.current = state;
          // Stopped while "active" was on its way: the farewell is still owed.
          if (stopped && state === 'active') farewell();
        }
      } catch {
        // the next tick tries again
      } finally {
        ticking = false;
      }
    };

    const farewell = () => {
      lastSent.current = 'idle';
      void postPresence(token, 'idle').catch(() => {});
    };
    const onFocus = () => void tick();
    void tick();
    const timer = window.setInterval(() => void tick(), presenceTickMs);
    window.addEventListener('focus', onFocus);
    const unsubscribe = subscribeNotifySettings(() => void tick());

    return () => {
      stopped = true;
      window.clearInterval(timer);
      window.removeEventListener('focus', onFocus);
      unsubscribe();
      tracker.dispose();
      if (lastSent.current === 'active') farewell();
    };
  }, [token, enabled]);
}
