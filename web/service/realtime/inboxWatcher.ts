// Watches the first rooms of the signed-in user on one realtime client and reports each room's
// new messages to its owner. Announcements carry no message: the watcher drains the room
// through the REST interface after the highest seq it has reported or passed over.
import type { ChatMessage } from '../chatRecords';
import { roomKindOf } from '../rooms';
import { failureStatus, isChannelFailure, quietly, realtimeChannelOptions } from './realtimeClient';
import type { RealtimeChannelLike, RealtimeClientFactory, RealtimeClientLike, RealtimeTokenInfo } from './realtimeClient';
import { createRealtimeConnection } from './realtimeConnection';

export interface InboxRoom {
  roomId: string;
  topic: string;
  /** Newest seq the owner knows for the room; 0 when it has no message. */
  lastSeq: number;
  unreadCount?: number;
}

export interface InboxWatcherOptions {
  fetchToken: () => Promise<RealtimeTokenInfo>;
  listRooms: () => Promise<InboxRoom[]>;
  drainAfter: (roomId: string, afterSeq: number) => Promise<ChatMessage[]>;
  onMessages: (roomId: string, messages: ChatMessage[]) => void;
  isRoomVisible?: (roomId: string) => boolean;
  /** The room on screen fetches its own new messages and reports them through `advance`. */
  isRoomFollowed?: (roomId: string) => boolean;
  onSessionExpired?: () => void;
  createClient?: RealtimeClientFactory;
  roomsRefreshMs?: number;
  backstopMs?: number;
  maxRooms?: number;
}

export interface InboxWatcher {
  start(): void;
  stop(): void;
  advance(roomId: string, seq: number): void;
}

interface WatchedRoom {
  topic: string;
  lastSeq: number;
  channel: RealtimeChannelLike | null;
  draining: boolean;
  pending: boolean;
  silent: boolean;
}

export const inboxRoomsRefreshMs = 60_000;
export const inboxBackstopMs = 120_000;
export const inboxMaxRooms = 50;
export const tokenUnavailableRetryMs = 300_000;

export function createInboxWatcher(options: InboxWatcherOptions): InboxWatcher {
  const roomsRefreshMs = options.roomsRefreshMs ?? inboxRoomsRefreshMs;
  const backstopMs = options.backstopMs ?? inboxBackstopMs;
  const maxRooms = options.maxRooms ?? inboxMaxRooms;

  const rooms = new Map<string, WatchedRoom>();
  let stopped = true;
  let refreshTimer: ReturnType<typeof setInterval> | null = null;
  let backstopTimer: ReturnType<typeof setInterval> | null = null;

  const connection = createRealtimeConnection({
    fetchToken: options.fetchToken,
    createClient: options.createClient,
    tokenFailure: (error) => {
      const status = failureStatus(error);
      if (status === 401 || status === 403) return 'expired';
      return status === 503 ? tokenUnavailableRetryMs : undefined;
    },
    onOpen: async (_client: RealtimeClientLike, info: RealtimeTokenInfo, live: () => boolean) => {
      if (rooms.size === 0) await refreshRooms();
      if (!live()) return;
      if (rooms.size === 0) {
        connection.reconnect();
        return;
      }
      const current = connection.current();
      for (const [roomId, room] of rooms) subscribeRoom(roomId, room, current);
      connection.renewBefore(info.expiresIn);
    },
    takeChannels: () => {
      const channels: RealtimeChannelLike[] = [];
      for (const room of rooms.values()) {
        if (room.channel) channels.push(room.channel);
        room.channel = null;
      }
      return channels;
    },
    onExpired: () => sessionExpired(),
  });

  function sessionExpired(): void {
    if (stopped) return;
    stop();
    options.onSessionExpired?.();
  }

  function subscribeRoom(roomId: string, room: WatchedRoom, connected: () => boolean): void {
    const client = connection.client;
    if (!client || room.channel) return;
    const channel = client.channel(room.topic, realtimeChannelOptions);
    room.channel = channel;
    const live = () => connected() && !stopped && rooms.get(roomId) === room;
    channel.on('broadcast', { event: 'new_message' }, () => {
      if (!connected() || stopped) return;
      if (options.isRoomVisible?.(roomId)) {
        if (options.isRoomFollowed?.(roomId)) return;
        room.silent = true;
      }
      void drainRoom(roomId);
    });
    channel.subscribe((status) => {
      if (!live()) return;
      if (status === 'SUBSCRIBED') {
        connection.joined();
        void drainRoom(roomId);
      } else if (isChannelFailure(status)) {
        if (roomKindOf(roomId) === 'group') {
          if (room.channel === channel) {
            room.channel = null;
            const owner = connection.client;
            if (owner) quietly(() => owner.removeChannel(channel));
          }
        } else {
          connection.reconnect();
        }
      }
    });
  }

  async function drainRoom(roomId: string): Promise<void> {
    const room = rooms.get(roomId);
    if (!room || stopped) return;
    if (room.draining) {
      room.pending = true;
      return;
    }
    room.draining = true;
    try {
      const messages = await options.drainAfter(roomId, room.lastSeq);
      if (!stopped && rooms.get(roomId) === room) {
        const fresh = (Array.isArray(messages) ? messages : [])
          .filter((m) => typeof m?.seq === 'number' && m.seq > room.lastSeq)
          .sort((a, b) => a.seq - b.seq);
        const silent = room.silent;
        room.silent = false;
        if (fresh.length > 0) {
          room.lastSeq = fresh[fresh.length - 1].seq;
          if (!silent) options.onMessages(roomId, fresh);
        }
      }
    } catch (error) {
      if (failureStatus(error) === 401) sessionExpired();
    } finally {
      room.draining = false;
      if (room.pending) {
        room.pending = false;
        void drainRoom(roomId);
      }
    }
  }

  async function refreshRooms(): Promise<void> {
    if (stopped) return;
    let list: InboxRoom[];
    try {
      list = await options.listRooms();
    } catch (error) {
      const status = failureStatus(error);
      if (status === 401 || status === 403) sessionExpired();
      return;
    }
    if (stopped || !Array.isArray(list)) return;
    const firstFill = rooms.size === 0;
    const seen = new Set<string>();
    for (const entry of list.slice(0, maxRooms)) {
      if (!entry || typeof entry.roomId !== 'string' || seen.has(entry.roomId)) continue;
      seen.add(entry.roomId);
      const known = rooms.get(entry.roomId);
      if (known) {
        if (!known.channel && connection.client) subscribeRoom(entry.roomId, known, connection.current());
        continue;
      }
      const lastSeq = typeof entry.lastSeq === 'number' ? entry.lastSeq : 0;
      const unread = typeof entry.unreadCount === 'number' ? entry.unreadCount : 0;
      const room: WatchedRoom = {
        topic: entry.topic,
        lastSeq: !firstFill && unread > 0 && lastSeq > 0 ? lastSeq - 1 : lastSeq,
        channel: null,
        draining: false,
        pending: false,
        silent: false,
      };
      rooms.set(entry.roomId, room);
      if (connection.client) subscribeRoom(entry.roomId, room, connection.current());
    }
    for (const [roomId, room] of rooms) {
      if (seen.has(roomId)) continue;
      rooms.delete(roomId);
      const channel = room.channel;
      room.channel = null;
      const owner = connection.client;
      if (channel && owner) quietly(() => owner.removeChannel(channel));
    }
  }

  function start(): void {
    if (!stopped) return;
    stopped = false;
    connection.start();
    refreshTimer = setInterval(() => void refreshRooms(), roomsRefreshMs);
    backstopTimer = setInterval(() => {
      for (const roomId of [...rooms.keys()]) void drainRoom(roomId);
    }, backstopMs);
  }

  function stop(): void {
    if (stopped) return;
    stopped = true;
    connection.stop();
    if (refreshTimer !== null) clearInterval(refreshTimer);
    if (backstopTimer !== null) clearInterval(backstopTimer);
    refreshTimer = null;
    backstopTimer = null;
    rooms.clear();
  }

  function advance(roomId: string, seq: number): void {
    const room = rooms.get(roomId);
    if (room && typeof seq === 'number' && seq > room.lastSeq) room.lastSeq = seq;
  }

  return { start, stop, advance };
}
