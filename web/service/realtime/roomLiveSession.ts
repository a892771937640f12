// Keeps the room on screen up to date: one realtime client with one channel for the room,
// drains on announcements, focus, visibility and a backstop poll, reconnects with back-off and
// renews its token before it expires. A busy room's announcements are drained together: after one
// drain starts, the next announcement waits out a short spacing, so a burst costs a few fetches
// instead of one each.
import type { ChatMessage } from '../chatRecords';
import { failureStatus, isChannelFailure, realtimeChannelOptions } from './realtimeClient';
import type { RealtimeChannelLike, RealtimeClientFactory, RealtimeClientLike, RealtimeTokenInfo } from './realtimeClient';
import { createRealtimeConnection } from './realtimeConnection';

export type LiveStatus = 'connecting' | 'connected' | 'reconnecting' | 'offline';

export type DrainReason = 'realtime' | 'reconnect_drain' | 'polling';

export interface ReactionEvent {
  message_id: string;
  count: number;
}

export interface ModeratedEvent {
  id?: string;
  seq: number;
  reason?: string;
}

export interface RoomLiveSessionOptions {
  /** Its `channel` is the room's topic. */
  fetchToken: () => Promise<RealtimeTokenInfo>;
  drainAfter: (afterSeq: number) => Promise<ChatMessage[]>;
  onStatus: (status: LiveStatus) => void;
  onMessages: (messages: ChatMessage[], reason: DrainReason) => void;
  onReaction?: (event: ReactionEvent) => void;
  onModerated?: (event: ModeratedEvent) => void;
  onSessionExpired?: () => void;
  backstopMs?: number;
  /** Least time between the starts of two drains on announcements. */
  announceSpacingMs?: number;
  createClient?: RealtimeClientFactory;
}

export interface RoomLiveSession {
  start(): void;
  stop(): void;
}

export const liveBackstopMs = 20_000;
export const liveAnnounceSpacingMs = 200;

function payloadOf(message: unknown): Record<string, unknown> | null {
  const payload = (message as { payload?: unknown } | null)?.payload;
  return typeof payload === 'object' && payload !== null ? (payload as Record<string, unknown>) : null;
}

const pageHidden = () => typeof document !== 'undefined' && document.visibilityState === 'hidden';

export function createRoomLiveSession(options: RoomLiveSessionOptions): RoomLiveSession {
  const backstopMs = options.backstopMs ?? liveBackstopMs;
  const announceSpacingMs = options.announceSpacingMs ?? liveAnnounceSpacingMs;

  let stopped = false;
  let lastSeq = 0;
  const seenSeqs = new Set<number>();
  let draining = false;
  let pending = false;
  let heldAnnouncement = false;
  let subscribedBefore = false;
  let channel: RealtimeChannelLike | null = null;
  let backstopTimer: ReturnType<typeof setInterval> | null = null;
  let lastDrainStart = Number.NEGATIVE_INFINITY;
  let announceTimer: ReturnType<typeof setTimeout> | null = null;
  let listening = false;

  function report(status: LiveStatus): void {
    if (stopped && status !== 'offline') return;
    options.onStatus(status);
  }

  const onFocus = () => {
    if (!stopped) void drain('reconnect_drain');
  };
  const onVisibility = () => {
    if (!stopped && !pageHidden()) void drain('reconnect_drain');
  };

  function addListeners(): void {
    if (listening) return;
    listening = true;
    if (typeof window !== 'undefined') window.addEventListener('focus', onFocus);
    if (typeof document !== 'undefined') document.addEventListener('visibilitychange', onVisibility);
  }

  function removeListeners(): void {
    if (!listening) return;
    listening = false;
    if (typeof window !== 'undefined') window.removeEventListener('focus', onFocus);
    if (typeof document !== 'undefined') document.removeEventListener('visibilitychange', onVisibility);
  }

  function startBackstop(): void {
    if (backstopTimer !== null) return;
    backstopTimer = setInterval(() => {
      if (!stopped && !pageHidden()) void drain('polling');
    }, backstopMs);
  }

  function openChannel(client: RealtimeClientLike, info: RealtimeTokenInfo, live: () => boolean): void {
    const opened = client.channel(info.channel ?? '', realtimeChannelOptions);
    channel = opened;

    opened
      .on('broadcast', { event: 'new_message' }, () => {
        if (live()) announced();
      })
      .on('broadcast', { event: 'reaction' }, (message) => {
        if (!live()) return;
        const payload = payloadOf(message);
        if (payload && typeof payload.message_id === 'string' && typeof payload.count === 'number') {
          options.onReaction?.({ message_id: payload.message_id, count: payload.count });
        }
      })
      .on('broadcast', { event: 'message_moderated' }, (message) => {
        if (!live()) return;
        const payload = payloadOf(message);
        if (!payload || typeof payload.seq !== 'number') return;
        const event: ModeratedEvent = { seq: payload.seq };
        if (typeof payload.id === 'string') event.id = payload.id;
        if (typeof payload.reason === 'string') event.reason = payload.reason;
        options.onModerated?.(event);
      });

    opened.subscribe((status) => {
      if (!live()) return;
      if (status === 'SUBSCRIBED') {
        connection.joined();
        report('connected');
        if (subscribedBefore) void drain('reconnect_drain');
        subscribedBefore = true;
        startBackstop();
        connection.renewBefore(info.expiresIn);
      } else if (isChannelFailure(status)) {
        connection.reconnect();
      }
    });
  }

  const connection = createRealtimeConnection({
    fetchToken: options.fetchToken,
    createClient: options.createClient,
    tokenFailure: (error) => (failureStatus(error) === 401 ? 'expired' : undefined),
    onOpen: openChannel,
    takeChannels: () => {
      const dropped = channel;
      channel = null;
      return dropped ? [dropped] : [];
    },
    onReconnecting: () => report('reconnecting'),
    onExpired: () => sessionExpired(),
  });

  /** Ends the session: no timer, listener or connection is left. */
  function shutDown(): void {
    stopped = true;
    if (backstopTimer !== null) clearInterval(backstopTimer);
    backstopTimer = null;
    if (announceTimer !== null) clearTimeout(announceTimer);
    announceTimer = null;
    removeListeners();
    subscribedBefore = false;
    connection.stop();
    report('offline');
  }

  function sessionExpired(): void {
    if (stopped) return;
    shutDown();
    options.onSessionExpired?.();
  }

  // The drain for an announcement starts after it, so it fetches the announced message whether it
  // starts now, when the spacing is over or after the running drain.
  function announced(): void {
    if (draining) heldAnnouncement = true;
    else drainSpaced('realtime');
  }

  function drainSpaced(reason: DrainReason): void {
    if (announceTimer !== null) return;
    const wait = Math.min(lastDrainStart + announceSpacingMs - Date.now(), announceSpacingMs);
    if (wait <= 0) {
      void drain(reason);
      return;
    }
    announceTimer = setTimeout(() => {
      announceTimer = null;
      if (!stopped) void drain(reason);
    }, wait);
  }

  async function drain(reason: DrainReason): Promise<void> {
    if (stopped) return;
    if (draining) {
      pending = true;
      return;
    }
    draining = true;
    lastDrainStart = Date.now();
    try {
      const messages = await options.drainAfter(lastSeq);
      if (!stopped && Array.isArray(messages)) {
        const fresh = messages
          .filter((m) => typeof m?.seq === 'number' && !seenSeqs.has(m.seq))
          .sort((a, b) => a.seq - b.seq);
        // One answer may hold the same message twice; report it once.
        const unique = fresh.filter((m, i) => i === 0 || m.seq !== fresh[i - 1].seq);
        if (unique.length > 0) {
          for (const m of unique) seenSeqs.add(m.seq);
          lastSeq = Math.max(lastSeq, unique[unique.length - 1].seq);
          options.onMessages(unique, reason);
        }
      }
    } catch (error) {
      if (failureStatus(error) === 401) sessionExpired();
    } finally {
      draining = false;
      const announcedMeanwhile = heldAnnouncement;
      heldAnnouncement = false;
      if (pending) {
        pending = false;
        if (!stopped) void drain(reason);
      } else if (announcedMeanwhile && !stopped) {
        drainSpaced(reason);
      }
    }
  }

  function start(): void {
    if (connection.busy) return;
    stopped = false;
    addListeners();
    startBackstop();
    report('connecting');
    connection.start();
  }

  function stop(): void {
    shutDown();
  }

  return { start, stop };
}
