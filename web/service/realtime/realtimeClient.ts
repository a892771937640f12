// The one way the app opens a realtime client. The client library is loaded on demand (its own
// chunk), so a page that never signs in never loads it.

/** What a token fetcher hands to the realtime code. */
export interface RealtimeTokenInfo {
  token: string;
  /** Seconds. */
  expiresIn: number;
  /** The topic of a room live session's one room; absent for the inbox watcher. */
  channel?: string;
  realtimeUrl: string;
  realtimeKey: string;
}

export interface BroadcastMessage {
  payload?: unknown;
}

/** The channel operations the app uses. */
export interface RealtimeChannelLike {
  on(type: 'broadcast', filter: { event: string }, handler: (message: BroadcastMessage) => void): RealtimeChannelLike;
  subscribe(callback: (status: string, error?: Error) => void): unknown;
  unsubscribe(): unknown;
}

/** The client operations the app uses. */
export interface RealtimeClientLike {
  setAuth(token: string): unknown;
  channel(topic: string, options: typeof realtimeChannelOptions): RealtimeChannelLike;
  removeChannel(channel: RealtimeChannelLike): unknown;
  disconnect(): unknown;
}

export type RealtimeClientFactory = (
  realtimeUrl: string,
  realtimeKey: string,
) => RealtimeClientLike | Promise<RealtimeClientLike>;

/** Private channels with self-echo off; nothing else is requested and nothing is ever sent. */
export const realtimeChannelOptions = {
  config: { private: true, broadcast: { self: false } },
};

export const isChannelFailure = (status: string): boolean =>
  status === 'CHANNEL_ERROR' || status === 'TIMED_OUT' || status === 'CLOSED';

export interface RealtimeClientTuning {
  /** A WebSocket constructor, for runtimes without a global one (Node tests). */
  transport?: unknown;
  /** Test clients only; the app keeps the library's defaults. */
  timeout?: number;
  heartbeatIntervalMs?: number;
}

/** "https://host" → "wss://host/realtime/v1"; the library appends "/websocket" itself. */
export function realtimeEndpoint(realtimeUrl: string): string {
  const url = new URL('realtime/v1', realtimeUrl.replace(/\/+$/, '') + '/');
  url.protocol = url.protocol.replace(/^http/, 'ws');
  return url.toString();
}

type RealtimeModule = typeof import('@supabase/realtime-js');

let libraryLoad: Promise<RealtimeModule> | null = null;

function loadRealtimeLibrary(): Promise<RealtimeModule> {
  if (!libraryLoad) {
    libraryLoad = import('@supabase/realtime-js').catch((error: unknown) => {
      libraryLoad = null; // a later attempt may load it
      throw error;
    });
  }
  return libraryLoad;
}

/**
 * Loads the library (the first time) and creates a client for the service at `realtimeUrl`.
 * Fails when the library cannot be loaded; callers treat that as a failed connection.
 * The library's logger is never set: it would log every push, join tokens included.
 */
export async function createRealtimeClient(
  realtimeUrl: string,
  realtimeKey: string,
  tuning: RealtimeClientTuning = {},
): Promise<RealtimeClientLike> {
  const { RealtimeClient } = await loadRealtimeLibrary();
  const options: Record<string, unknown> = {
    params: { apikey: realtimeKey, eventsPerSecond: 5 },
  };
  if (tuning.transport !== undefined) options.transport = tuning.transport;
  if (tuning.timeout !== undefined) options.timeout = tuning.timeout;
  if (tuning.heartbeatIntervalMs !== undefined) options.heartbeatIntervalMs = tuning.heartbeatIntervalMs;
  return new RealtimeClient(realtimeEndpoint(realtimeUrl), options) as unknown as RealtimeClientLike;
}

/** Runs a client call whose failure (thrown or rejected) must not escape. */
export function quietly(call: () => unknown): void {
  try {
    const result = call();
    if (result && typeof (result as Promise<unknown>).then === 'function') {
      (result as Promise<unknown>).then(undefined, () => undefined);
    }
  } catch {
    // a client that cannot be told anything more is simply dropped
  }
}

/** Drops a client for good: its channels leave and its socket closes now, not 50 s later. */
export function discardClient(client: RealtimeClientLike, channels: Iterable<RealtimeChannelLike>): void {
  for (const channel of channels) quietly(() => client.removeChannel(channel));
  quietly(() => client.disconnect());
}

/** The numeric HTTP status of a failure, when it has one. */
export function failureStatus(error: unknown): number | undefined {
  const status = (error as { status?: unknown } | null)?.status;
  return typeof status === 'number' ? status : undefined;
}

export const backoffStartMs = 1_000;
export const backoffMaxMs = 30_000;
export const renewBeforeExpiryMs = 60_000;
export const renewNoSoonerThanMs = 5_000;

export const nextBackoff = (current: number): number => Math.min(current * 2, backoffMaxMs);

/**
 * When to renew the token: 60 s before it expires, never sooner than 5 s. A lifetime that is not
 * a positive finite number arms no renewal: the connection lives until the service ends it.
 */
export function renewalDelayMs(expiresIn: unknown): number | null {
  if (typeof expiresIn !== 'number' || !Number.isFinite(expiresIn) || expiresIn <= 0) return null;
  return Math.max(expiresIn * 1000 - renewBeforeExpiryMs, renewNoSoonerThanMs);
}

/** Arms the renewal timer for a token's lifetime in seconds; none when the lifetime is unusable. */
export function armRenewal(expiresIn: unknown, onDue: () => void): ReturnType<typeof setTimeout> | null {
  const delay = renewalDelayMs(expiresIn);
  return delay === null ? null : setTimeout(onDue, delay);
}
