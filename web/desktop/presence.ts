// Whether the member is at the PC, told to the service so that the phone stays quiet meanwhile.
import { apiFetch } from '../service/apiClient';
import { apiBaseUrl, appVersion } from '../service/config';

export type PresenceState = 'active' | 'idle';

export const presenceIdleThresholdSec = 180;
export const presenceTickMs = 60_000;

export interface PresenceInput {
  keepMobileNotify: boolean;
  systemIdleSec: number | null;
  webviewLastActivityAt: number | null;
  now: number;
}

export function presenceStateFor(input: PresenceInput): PresenceState {
  if (input.keepMobileNotify) return 'idle';
  if (typeof input.systemIdleSec === 'number' && Number.isFinite(input.systemIdleSec)) {
    return input.systemIdleSec < presenceIdleThresholdSec ? 'active' : 'idle';
  }
  if (input.webviewLastActivityAt !== null && input.now - input.webviewLastActivityAt < presenceIdleThresholdSec * 1000) {
    return 'active';
  }
  return 'idle';
}

/** Resolves on a 2xx answer; any other answer fails with "presence <status>" (a 401 signs nobody out). */
export async function postPresence(token: string, state: PresenceState): Promise<void> {
  const response = await apiFetch(`${apiBaseUrl}/chat/presence`, {
    method: 'POST',
    headers: {
      'Content-Type': 'application/json',
      'X-Sorvane-Client': 'desktop',
      'X-Sorvane-Client-Version': appVersion,
      Authorization: `Bearer ${token}`,
    },
    body: JSON.stringify({ state }),
  });
  if (response.status < 200 || response.status > 299) throw new Error(`presence ${response.status}`);
}

export interface ActivityTracker {
  lastActivityAt(): number | null;
  dispose(): void;
}

const activityEvents = ['focus', 'keydown', 'mousedown', 'mousemove', 'wheel', 'touchstart'] as const;

/** The page's own view of input: what decides when the host cannot tell the idle time. */
export function createActivityTracker(target: Window): ActivityTracker {
  let last: number | null = target.document.hasFocus() ? Date.now() : null;
  const seen = () => {
    last = Date.now();
  };
  for (const name of activityEvents) target.addEventListener(name, seen, { passive: true });
  return {
    lastActivityAt: () => last,
    dispose: () => {
      for (const name of activityEvents) target.removeEventListener(name, seen);
    },
  };
}
