// The tray menu's choices that the host hands to the page ("open" and "quit" it keeps).
import { listenEvent } from '../shell';
import { snoozePresets, type SnoozePresetKey } from './notifyPolicy';

export type TrayAction = { kind: 'logout' } | { kind: 'snoozeOff' } | { kind: 'snooze'; preset: SnoozePresetKey };

const snoozePrefix = 'snooze:';

export function parseTrayAction(action: string): TrayAction | null {
  if (action === 'logout') return { kind: 'logout' };
  if (action === 'snooze:off') return { kind: 'snoozeOff' };
  if (action.startsWith(snoozePrefix)) {
    // Compared with the preset list, never looked up on an object: "snooze:toString" is no preset.
    const preset = snoozePresets.find((p) => p.key === action.slice(snoozePrefix.length));
    return preset ? { kind: 'snooze', preset: preset.key } : null;
  }
  return null;
}

function actionOf(payload: unknown): string | null {
  if (typeof payload !== 'object' || payload === null) return null;
  const action = (payload as { action?: unknown }).action;
  return typeof action === 'string' ? action : null;
}

/** Calls back with each recognised tray choice; resolves to an unsubscribe (a no-op one on failure). */
export async function listenTrayActions(callback: (action: TrayAction) => void): Promise<() => void> {
  try {
    return await listenEvent('tray', (payload) => {
      const text = actionOf(payload);
      const action = text === null ? null : parseTrayAction(text);
      if (action) callback(action);
    });
  } catch {
    return () => {};
  }
}
