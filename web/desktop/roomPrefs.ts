// Per-room preferences: rooms pinned and rooms muted on this computer (local storage), and the
// rooms the service reports as muted (memory only, refreshed by every room list load).
import type { RoomRow } from '../service/chatRecords';
import { chatApi } from '../service/chatApi';
import { createSubscriberSet } from './subscribers';

export interface RoomPrefs {
  pinned: string[];
  muted: string[];
}

export const roomPrefsKey = 'qb_dm_room_prefs';
export const roomPrefsMigratedKey = 'qb_dm_room_prefs_migrated_v1';

function textsOf(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];
}

function loadPrefs(): RoomPrefs {
  try {
    const text = localStorage.getItem(roomPrefsKey);
    if (!text) return { pinned: [], muted: [] };
    const raw: unknown = JSON.parse(text);
    const obj = (raw && typeof raw === 'object' ? raw : {}) as Record<string, unknown>;
    return { pinned: textsOf(obj.pinned), muted: textsOf(obj.muted) };
  } catch {
    return { pinned: [], muted: [] };
  }
}

let prefs: RoomPrefs = loadPrefs();
const prefsSubscribers = createSubscriberSet<[RoomPrefs]>();
let serverMuted: ReadonlySet<string> = new Set();
const serverMuteSubscribers = createSubscriberSet<[]>();
let migrationStarted = false;

export function getRoomPrefs(): RoomPrefs {
  return prefs;
}

export function setRoomPrefs(next: RoomPrefs): RoomPrefs {
  prefs = next;
  try {
    localStorage.setItem(roomPrefsKey, JSON.stringify({ pinned: next.pinned, muted: next.muted }));
  } catch {
    // Unwritable storage: the change stays in memory for this run.
  }
  prefsSubscribers.notify(prefs);
  return prefs;
}

export function subscribeRoomPrefs(callback: (prefs: RoomPrefs) => void): () => void {
  return prefsSubscribers.add(callback);
}

function toggled(list: readonly string[], roomId: string): string[] {
  return list.includes(roomId) ? list.filter((id) => id !== roomId) : [...list, roomId];
}

export function togglePinned(roomId: string): RoomPrefs {
  return setRoomPrefs({ ...prefs, pinned: toggled(prefs.pinned, roomId) });
}

export function toggleLocalMuted(roomId: string): RoomPrefs {
  return setRoomPrefs({ ...prefs, muted: toggled(prefs.muted, roomId) });
}

export function removeLocalMuted(roomIds: readonly string[]): void {
  const drop = new Set(roomIds);
  if (drop.size === 0 || !prefs.muted.some((id) => drop.has(id))) return;
  setRoomPrefs({ ...prefs, muted: prefs.muted.filter((id) => !drop.has(id)) });
}

/** Pinned rows first, each part in the order of `rows`. */
export function sortPinnedFirst<T extends { roomId: string }>(rows: readonly T[], pinnedIds: readonly string[]): T[] {
  if (pinnedIds.length === 0) return rows as T[];
  const pinned = new Set(pinnedIds);
  return [...rows.filter((r) => pinned.has(r.roomId)), ...rows.filter((r) => !pinned.has(r.roomId))];
}

/** The service's mute flag of a row: null for the global row or when the service gave none. */
export function serverMutedOf(row: RoomRow | null | undefined): boolean | null {
  if (!row || row.kind === 'global') return null;
  return typeof row.muted === 'boolean' ? row.muted : null;
}

export function updateServerMutedSet(rows: readonly RoomRow[]): void {
  const next = new Set(rows.filter((r) => serverMutedOf(r) === true).map((r) => r.roomId));
  if (next.size === serverMuted.size && [...next].every((id) => serverMuted.has(id))) return;
  serverMuted = next;
  serverMuteSubscribers.notify();
}

export function setServerMuted(roomId: string, muted: boolean): void {
  if (serverMuted.has(roomId) === muted) return;
  const next = new Set(serverMuted);
  if (muted) next.add(roomId);
  else next.delete(roomId);
  serverMuted = next;
  serverMuteSubscribers.notify();
}

export function subscribeServerMutes(callback: () => void): () => void {
  return serverMuteSubscribers.add(callback);
}

export function isRoomMuted(roomId: string): boolean {
  return serverMuted.has(roomId) || prefs.muted.includes(roomId);
}

export function allMutedRoomIds(): Set<string> {
  return new Set([...serverMuted, ...prefs.muted]);
}

function errorStatus(error: unknown): unknown {
  return typeof error === 'object' && error !== null ? (error as { status?: unknown }).status : undefined;
}

function errorCode(error: unknown): unknown {
  return typeof error === 'object' && error !== null ? (error as { code?: unknown }).code : undefined;
}

export type RoomMuteResult = 'ok' | 'limit' | 'error';

export async function setRoomMuted(token: string, roomId: string, muted: boolean): Promise<RoomMuteResult> {
  try {
    const answer = await chatApi.setChatRoomMuted(token, roomId, muted);
    setServerMuted(roomId, typeof answer?.muted === 'boolean' ? answer.muted : muted);
    removeLocalMuted([roomId]);
    return 'ok';
  } catch (error) {
    return errorStatus(error) === 409 && errorCode(error) === 'mute_limit' ? 'limit' : 'error';
  }
}

/** Whether a failed migration request means the room is gone for the user. */
export function classifyMuteMigrationError(error: unknown): 'drop' | 'keep' {
  const status = errorStatus(error);
  if (status === 403 || status === 404) return 'drop';
  if (status === 400 && errorCode(error) === 'invalid_room') return 'drop';
  return 'keep';
}

function migrationKeyPresent(): boolean {
  try {
    return localStorage.getItem(roomPrefsMigratedKey) !== null;
  } catch {
    return false;
  }
}

function writeMigrationKey(): void {
  try {
    localStorage.setItem(roomPrefsMigratedKey, '1');
  } catch {
    // Tried again next run.
  }
}

/** Moves mutes kept on this computer to the service, once per run, after a room list load. */
export async function migrateLocalMutes(token: string, rows: readonly RoomRow[]): Promise<void> {
  if (migrationStarted) return;
  if (migrationKeyPresent()) {
    migrationStarted = true;
    return;
  }
  const local = [...prefs.muted];
  if (local.length === 0) {
    migrationStarted = true;
    writeMigrationKey();
    return;
  }
  const byId = new Map<string, RoomRow>();
  for (const row of rows) if (row.kind !== 'global') byId.set(row.roomId, row);
  if (![...byId.values()].some((row) => serverMutedOf(row) !== null)) return;

  migrationStarted = true;
  const dropped: string[] = [];
  for (const id of local) {
    if (!id.startsWith('dm:') && !id.startsWith('group:')) {
      dropped.push(id);
      continue;
    }
    const row = byId.get(id);
    const flag = row ? serverMutedOf(row) : false;
    if (flag === true) {
      dropped.push(id);
      continue;
    }
    if (flag === null) continue;
    try {
      const answer = await chatApi.setChatRoomMuted(token, id, true);
      setServerMuted(id, typeof answer?.muted === 'boolean' ? answer.muted : true);
      dropped.push(id);
    } catch (error) {
      if (classifyMuteMigrationError(error) === 'drop') dropped.push(id);
    }
  }
  removeLocalMuted(dropped);
  if (prefs.muted.length === 0) writeMigrationKey();
}
