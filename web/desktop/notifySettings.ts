// The user's notification settings: kept in memory for the page, stored in local storage, read
// tolerantly (whatever is missing or malformed falls back to its default).
import type { PreviewMode } from './notifyPolicy';
import { createSubscriberSet } from './subscribers';

export interface NotifySettings {
  snoozeUntil: number | null;
  globalToastEnabled: boolean;
  dmToastEnabled: boolean;
  soundEnabled: boolean;
  previewMode: PreviewMode;
  keepMobileNotify: boolean;
  keywords: string[];
}

export const notifySettingsKey = 'qb_notify_settings';

export const defaultNotifySettings: Readonly<NotifySettings> = Object.freeze({
  snoozeUntil: null,
  globalToastEnabled: true,
  dmToastEnabled: true,
  soundEnabled: true,
  previewMode: 'full',
  keepMobileNotify: false,
  keywords: [],
});

function freshDefaults(): NotifySettings {
  return { ...defaultNotifySettings, keywords: [] };
}

function boolOr(value: unknown, fallback: boolean): boolean {
  return typeof value === 'boolean' ? value : fallback;
}

/** Fails when the text is not JSON or is the JSON null. */
/** The settings panel's keyword text: comma-separated, trimmed, empty and repeated pieces dropped. */
export function parseKeywords(text: string): string[] {
  const seen = new Set<string>();
  const result: string[] = [];
  for (const piece of text.split(',')) {
    const k = piece.trim();
    if (k === '' || seen.has(k)) continue;
    seen.add(k);
    result.push(k);
  }
  return result;
}

export function parseNotifySettings(text: string): NotifySettings {
  const raw: unknown = JSON.parse(text);
  if (raw === null) throw new Error('notify settings: null');
  const obj = (typeof raw === 'object' ? raw : {}) as Record<string, unknown>;
  const d = defaultNotifySettings;
  const snooze = obj.snoozeUntil;
  const preview = obj.previewMode;
  return {
    snoozeUntil: snooze === 'inf' ? Infinity : typeof snooze === 'number' ? snooze : null,
    globalToastEnabled: boolOr(obj.globalToastEnabled, d.globalToastEnabled),
    dmToastEnabled: boolOr(obj.dmToastEnabled, d.dmToastEnabled),
    soundEnabled: boolOr(obj.soundEnabled, d.soundEnabled),
    previewMode: preview === 'full' || preview === 'nameOnly' || preview === 'none' ? preview : 'full',
    keepMobileNotify: boolOr(obj.keepMobileNotify, d.keepMobileNotify),
    keywords: Array.isArray(obj.keywords) ? obj.keywords.filter((k): k is string => typeof k === 'string') : [],
  };
}

export function serializeNotifySettings(s: NotifySettings): string {
  return JSON.stringify({
    snoozeUntil: s.snoozeUntil === Infinity ? 'inf' : s.snoozeUntil,
    globalToastEnabled: s.globalToastEnabled,
    dmToastEnabled: s.dmToastEnabled,
    soundEnabled: s.soundEnabled,
    previewMode: s.previewMode,
    keepMobileNotify: s.keepMobileNotify,
    keywords: s.keywords,
  });
}

function load(): NotifySettings {
  try {
    const text = localStorage.getItem(notifySettingsKey);
    if (!text) return freshDefaults();
    return parseNotifySettings(text);
  } catch {
    return freshDefaults();
  }
}

let current: NotifySettings = load();
const subscribers = createSubscriberSet<[NotifySettings]>();

export function getNotifySettings(): NotifySettings {
  return current;
}

export function updateNotifySettings(partial: Partial<NotifySettings>): NotifySettings {
  current = { ...current, ...partial };
  try {
    localStorage.setItem(notifySettingsKey, serializeNotifySettings(current));
  } catch {
    // Unwritable storage: the settings stay in effect for this run.
  }
  subscribers.notify(current);
  return current;
}

export function subscribeNotifySettings(callback: (settings: NotifySettings) => void): () => void {
  return subscribers.add(callback);
}
