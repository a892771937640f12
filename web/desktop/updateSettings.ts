// Whether a launch check may install a found update by itself; kept in local storage.
import { createSubscriberSet } from './subscribers';

export interface UpdateSettings {
  autoInstallOnLaunch: boolean;
}

export const updateSettingsKey = 'qb_update_settings';

function load(): UpdateSettings {
  try {
    const text = localStorage.getItem(updateSettingsKey);
    if (!text) return { autoInstallOnLaunch: true };
    const raw = JSON.parse(text) as { autoInstallOnLaunch?: unknown } | null;
    const value = raw?.autoInstallOnLaunch;
    return { autoInstallOnLaunch: typeof value === 'boolean' ? value : true };
  } catch {
    return { autoInstallOnLaunch: true };
  }
}

let current: UpdateSettings = load();
const subscribers = createSubscriberSet<[UpdateSettings]>();

export function getUpdateSettings(): UpdateSettings {
  return current;
}

export function updateUpdateSettings(partial: Partial<UpdateSettings>): UpdateSettings {
  current = { ...current, ...partial };
  try {
    localStorage.setItem(updateSettingsKey, JSON.stringify(current));
  } catch {
    // Unwritable storage: the setting stays in effect for this run.
  }
  subscribers.notify(current);
  return current;
}

export function subscribeUpdateSettings(callback: (settings: UpdateSettings) => void): () => void {
  return subscribers.add(callback);
}
