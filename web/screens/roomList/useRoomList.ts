// Loads and reloads the room list: one load at a time, calls during it collapse into one more,
// reloads on window focus while the list is shown, and a fallback for a service without /rooms.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { RoomListResult, RoomRow } from '../../service/chatRecords';
import { fallbackRoomList, isNotFound, mergeGroupRooms } from '../../service/rooms';
import { chatApi } from '../../service/chatApi';
import { migrateLocalMutes, updateServerMutedSet } from '../../desktop/roomPrefs';

export type RoomListPhase = 'loading' | 'ready' | 'error';

function isFeatureDisabledError(error: unknown): boolean {
  if (typeof error !== 'object' || error === null) return false;
  const e = error as { status?: unknown; code?: unknown };
  return e.status === 503 && e.code === 'feature_disabled';
}

export async function loadRoomList(token: string): Promise<RoomListResult> {
  try {
    return await chatApi.getChatRooms(token);
  } catch (error) {
    if (!isNotFound(error)) throw error;
  }
  const unread = await chatApi.getChatUnread(token);
  try {
    const dms = await chatApi.getDmRooms(token);
    return fallbackRoomList(dms, unread, true);
  } catch (error) {
    if (isFeatureDisabledError(error)) return fallbackRoomList({ items: [] }, unread, false);
    throw error;
  }
}

export const roomListSoonMs = 1_000;
export const roomListFocusGapMs = 1_000;

export interface RoomListState {
  phase: RoomListPhase;
  rows: RoomRow[];
  dmEnabled: boolean;
  refresh: () => void;
  refreshSoon: () => void;
}

export function useRoomList(
  token: string | null | undefined,
  { active, onLoaded }: { active: boolean; onLoaded?: () => void },
): RoomListState {
  const [phase, setPhase] = useState<RoomListPhase>('loading');
  const [rows, setRows] = useState<RoomRow[]>([]);
  const [dmEnabled, setDmEnabled] = useState(true);

  const tokenRef = useRef(token);
  tokenRef.current = token;
  const activeRef = useRef(active);
  activeRef.current = active;
  const onLoadedRef = useRef(onLoaded);
  onLoadedRef.current = onLoaded;
  const flags = useRef({ running: false, queued: false, unmounted: false, loadedOnce: false });
  const soonTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const lastFocusReload = useRef(-Infinity);

  const load = useCallback(async (): Promise<void> => {
    const t = tokenRef.current;
    if (!t) return;
    const f = flags.current;
    if (f.running) {
      f.queued = true;
      return;
    }
    f.running = true;
    try {
      const result = await loadRoomList(t);
      if (!f.unmounted) {
        const merged = mergeGroupRooms(result.items, result.groupRooms);
        updateServerMutedSet(merged);
        void migrateLocalMutes(t, merged);
        f.loadedOnce = true;
        setRows(merged);
        setDmEnabled(result.dmEnabled === true);
        setPhase('ready');
        onLoadedRef.current?.();
      }
    } catch {
      if (!f.unmounted && !f.loadedOnce) setPhase('error');
    } finally {
      f.running = false;
      if (f.queued && !f.unmounted) {
        f.queued = false;
        void load();
      }
    }
  }, []);

  const refresh = useCallback(() => {
    void load();
  }, [load]);

  const refreshSoon = useCallback(() => {
    if (!activeRef.current || soonTimer.current !== null) return;
    soonTimer.current = setTimeout(() => {
      soonTimer.current = null;
      if (activeRef.current) void load();
    }, roomListSoonMs);
  }, [load]);

  useEffect(() => {
    if (active) void load();
  }, [active, load]);

  useEffect(() => {
    if (!active) return undefined;
    const reload = () => {
      const now = Date.now();
      if (now - lastFocusReload.current < roomListFocusGapMs) return;
      lastFocusReload.current = now;
      void load();
    };
    const onVisibility = () => {
      if (document.visibilityState === 'visible') reload();
    };
    window.addEventListener('focus', reload);
    document.addEventListener('visibilitychange', onVisibility);
    return () => {
      window.removeEventListener('focus', reload);
      document.removeEventListener('visibilitychange', onVisibility);
    };
  }, [active, load]);

  useEffect(() => {
    const f = flags.current;
    f.unmounted = false;
    return () => {
      f.unmounted = true;
      if (soonTimer.current !== null) clearTimeout(soonTimer.current);
      soonTimer.current = null;
    };
  }, []);

  return { phase, rows, dmEnabled, refresh, refreshSoon };
}
