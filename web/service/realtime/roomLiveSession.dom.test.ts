import type { ChatMessage } from '../chatRecords';
import { fakeClientFactory } from './fakeRealtimeClient';
import type { RealtimeTokenInfo } from './realtimeClient';
import { createRoomLiveSession } from './roomLiveSession';
import type { DrainReason, LiveStatus, RoomLiveSessionOptions } from './roomLiveSession';

const topic = 'chat:dm:u1:u2';
const msg = (seq: number) => ({ id: `m${seq}`, seq }) as ChatMessage;
const statusError = (status: number) => Object.assign(new Error(`HTTP ${status}`), { status });

function tokenInfo(expiresIn = 3600): RealtimeTokenInfo {
  return { token: 'rt-token', expiresIn, channel: topic, realtimeUrl: 'https://rt.example', realtimeKey: 'pk' };
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function setup(overrides: Partial<RoomLiveSessionOptions> = {}) {
  const factory = fakeClientFactory();
  const statuses: LiveStatus[] = [];
  const batches: [number[], DrainReason][] = [];
  const { fetchToken: given, ...rest } = overrides;
  const fetchToken = vi.fn<() => Promise<RealtimeTokenInfo>>(given ?? (async () => tokenInfo()));
  const drainAfter = vi.fn(async (_after: number): Promise<ChatMessage[]> => []);
  const onSessionExpired = vi.fn();
  const onReaction = vi.fn();
  const onModerated = vi.fn();
  const session = createRoomLiveSession({
    fetchToken,
    drainAfter,
    onStatus: (s) => statuses.push(s),
    onMessages: (messages, reason) => batches.push([messages.map((m) => m.seq), reason]),
    onReaction,
    onModerated,
    onSessionExpired,
    createClient: factory.create,
    ...rest,
  });
  const channel = () => factory.last.channelFor(topic)!;
  return { session, factory, statuses, batches, fetchToken, drainAfter, onSessionExpired, onReaction, onModerated, channel };
}

const flush = () => vi.advanceTimersByTimeAsync(0);

let visibility: DocumentVisibilityState = 'visible';

beforeEach(() => {
  vi.useFakeTimers();
  visibility = 'visible';
  vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => visibility);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('room live session', () => {
  it('connects without a drain, and drains once after a reconnect', async () => {
    const t = setup();
    t.session.start();
    await flush();
    expect(t.factory.last.token).toBe('rt-token');
    expect(t.channel().options).toEqual({ config: { private: true, broadcast: { self: false } } });
    t.channel().status('SUBSCRIBED');
    expect(t.statuses).toEqual(['connecting', 'connected']);
    expect(t.drainAfter).not.toHaveBeenCalled();

    t.drainAfter.mockResolvedValueOnce([msg(4)]);
    const first = t.factory.last;
    t.channel().status('CHANNEL_ERROR');
    expect(t.statuses.at(-1)).toBe('reconnecting');
    expect(first.disconnected).toBe(true);
    expect(first.removed).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1000);
    expect(t.factory.clients).toHaveLength(2);
    t.channel().status('SUBSCRIBED');
    await flush();
    expect(t.statuses).toEqual(['connecting', 'connected', 'reconnecting', 'connected']);
    expect(t.batches).toEqual([[[4], 'reconnect_drain']]);
    t.session.stop();
  });

  it('backs off 1, 2, 4, 8, 16, 30 and 30 s while the channel keeps failing, and back to 1 s after SUBSCRIBED', async () => {
    const t = setup();
    t.session.start();
    await flush();
    const waits = [1000, 2000, 4000, 8000, 16000, 30000, 30000];
    for (const wait of waits) {
      const count = t.factory.clients.length;
      t.channel().status('TIMED_OUT');
      await vi.advanceTimersByTimeAsync(wait - 1);
      expect(t.factory.clients).toHaveLength(count);
      await vi.advanceTimersByTimeAsync(1);
      expect(t.factory.clients).toHaveLength(count + 1);
    }
    t.channel().status('SUBSCRIBED');
    t.channel().status('CLOSED');
    const count = t.factory.clients.length;
    await vi.advanceTimersByTimeAsync(1000);
    expect(t.factory.clients).toHaveLength(count + 1);
    t.session.stop();
  });

  it('renews the token 60 s before it expires, through a reconnect', async () => {
    const t = setup();
    t.session.start();
    await flush();
    t.channel().status('SUBSCRIBED');
    await vi.advanceTimersByTimeAsync(3_540_000 - 1);
    expect(t.fetchToken).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(t.statuses.at(-1)).toBe('reconnecting');
    await vi.advanceTimersByTimeAsync(1000);
    expect(t.fetchToken).toHaveBeenCalledTimes(2);
    t.channel().status('SUBSCRIBED');
    expect(t.statuses.slice(-2)).toEqual(['reconnecting', 'connected']);
    t.session.stop();
  });

  it.each([
    [30, 5000],
    [65, 5000],
    [120, 60_000],
  ])('a lifetime of %s s renews after %s ms', async (expiresIn, delay) => {
    const t = setup({ fetchToken: vi.fn(async () => tokenInfo(expiresIn)) });
    t.session.start();
    await flush();
    t.channel().status('SUBSCRIBED');
    await vi.advanceTimersByTimeAsync(delay - 1);
    expect(t.statuses.at(-1)).toBe('connected');
    await vi.advanceTimersByTimeAsync(1);
    expect(t.statuses.at(-1)).toBe('reconnecting');
    t.session.stop();
  });

  it.each([NaN, 0, -5, Infinity, undefined])('a lifetime of %s arms no renewal', async (expiresIn) => {
    const t = setup({ fetchToken: vi.fn(async () => ({ ...tokenInfo(), expiresIn: expiresIn as number })) });
    t.session.start();
    await flush();
    t.channel().status('SUBSCRIBED');
    await vi.advanceTimersByTimeAsync(10 * 3_600_000);
    expect(t.fetchToken).toHaveBeenCalledTimes(1);
    expect(t.factory.clients).toHaveLength(1);
    expect(t.statuses).toEqual(['connecting', 'connected']);
    t.session.stop();
  });

  it('polls and drains on visibility only while the page is visible; focus drains always', async () => {
    const t = setup({ backstopMs: 20_000 });
    t.session.start();
    await flush();
    t.channel().status('SUBSCRIBED');
    await vi.advanceTimersByTimeAsync(20_000);
    expect(t.drainAfter).toHaveBeenCalledTimes(1);
    visibility = 'hidden';
    await vi.advanceTimersByTimeAsync(40_000);
    document.dispatchEvent(new Event('visibilitychange'));
    await flush();
    expect(t.drainAfter).toHaveBeenCalledTimes(1);
    window.dispatchEvent(new Event('focus'));
    await flush();
    expect(t.drainAfter).toHaveBeenCalledTimes(2);
    visibility = 'visible';
    t.drainAfter.mockResolvedValueOnce([msg(1)]);
    document.dispatchEvent(new Event('visibilitychange'));
    await flush();
    expect(t.batches).toEqual([[[1], 'reconnect_drain']]);
    t.session.stop();
    window.dispatchEvent(new Event('focus'));
    await vi.advanceTimersByTimeAsync(60_000);
    expect(t.drainAfter).toHaveBeenCalledTimes(3);
  });

  it('collapses announcements during a drain into one more, with the running reason', async () => {
    const t = setup();
    t.session.start();
    await flush();
    t.channel().status('SUBSCRIBED');
    const running = deferred<ChatMessage[]>();
    t.drainAfter.mockReturnValueOnce(running.promise).mockResolvedValueOnce([msg(3)]);
    window.dispatchEvent(new Event('focus'));
    t.channel().broadcast('new_message');
    t.channel().broadcast('new_message');
    expect(t.drainAfter).toHaveBeenCalledTimes(1);
    running.resolve([msg(1), msg(2)]);
    await flush();
    expect(t.drainAfter).toHaveBeenCalledTimes(2);
    expect(t.drainAfter).toHaveBeenLastCalledWith(2);
    expect(t.batches).toEqual([
      [[1, 2], 'reconnect_drain'],
      [[3], 'reconnect_drain'],
    ]);
    t.session.stop();
  });

  it('reports by the seqs already seen, not by the last seq', async () => {
    const t = setup();
    t.session.start();
    await flush();
    t.channel().status('SUBSCRIBED');
    t.drainAfter.mockResolvedValueOnce([msg(11)]).mockResolvedValueOnce([msg(12), msg(10), msg(11), msg(12)]);
    t.channel().broadcast('new_message');
    await flush();
    t.channel().broadcast('new_message');
    await flush();
    expect(t.drainAfter.mock.calls.map((c) => c[0])).toEqual([0, 11]);
    expect(t.batches).toEqual([
      [[11], 'realtime'],
      [[10, 12], 'realtime'],
    ]);
    t.drainAfter.mockResolvedValueOnce({ items: [] } as never);
    t.channel().broadcast('new_message');
    await flush();
    expect(t.batches).toHaveLength(2);
    t.session.stop();
  });

  it('passes on well-formed reaction and moderation payloads only', async () => {
    const t = setup();
    t.session.start();
    await flush();
    t.channel().status('SUBSCRIBED');
    t.channel().broadcast('reaction', { message_id: 'm1', count: 3, extra: true });
    t.channel().broadcast('reaction', { message_id: 7, count: 3 });
    t.channel().broadcast('reaction', { message_id: 'm1', count: '3' });
    t.channel().broadcast('reaction', null);
    t.channel().broadcast('message_moderated', { seq: 7, id: 'm7', reason: 'spam' });
    t.channel().broadcast('message_moderated', { seq: 8, id: 8, reason: null });
    t.channel().broadcast('message_moderated', { seq: '9' });
    expect(t.onReaction.mock.calls).toEqual([[{ message_id: 'm1', count: 3 }]]);
    expect(t.onModerated.mock.calls).toEqual([[{ seq: 7, id: 'm7', reason: 'spam' }], [{ seq: 8 }]]);
    t.session.stop();
  });

  it('falls silent after stop and after a session expiry, reporting only offline', async () => {
    const t = setup();
    t.session.start();
    await flush();
    t.drainAfter.mockRejectedValueOnce(statusError(401));
    t.channel().broadcast('new_message');
    await flush();
    expect(t.statuses).toEqual(['connecting', 'offline']);
    expect(t.onSessionExpired).toHaveBeenCalledTimes(1);
    expect(t.factory.last.disconnected).toBe(true);
    t.channel().status('SUBSCRIBED');
    t.session.stop();
    t.session.stop();
    await vi.advanceTimersByTimeAsync(120_000);
    expect(t.statuses).toEqual(['connecting', 'offline', 'offline', 'offline']);
    expect(t.onSessionExpired).toHaveBeenCalledTimes(1);
  });

  it('expires once when a drain and the token request both answer 401', async () => {
    const token = deferred<RealtimeTokenInfo>();
    const t = setup({ fetchToken: vi.fn(() => token.promise) });
    t.drainAfter.mockRejectedValue(statusError(401));
    t.session.start();
    window.dispatchEvent(new Event('focus'));
    await flush();
    token.reject(statusError(401));
    await flush();
    expect(t.statuses).toEqual(['connecting', 'offline']);
    expect(t.onSessionExpired).toHaveBeenCalledTimes(1);
    expect(t.factory.clients).toHaveLength(0);
  });

  it('retries other token failures, 403 and 503 included, with back-off', async () => {
    const t = setup();
    t.fetchToken.mockRejectedValueOnce(statusError(403)).mockRejectedValueOnce(statusError(503));
    t.session.start();
    await flush();
    expect(t.statuses).toEqual(['connecting', 'reconnecting']);
    await vi.advanceTimersByTimeAsync(1000);
    expect(t.fetchToken).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(2000);
    expect(t.fetchToken).toHaveBeenCalledTimes(3);
    expect(t.factory.clients).toHaveLength(1);
    expect(t.onSessionExpired).not.toHaveBeenCalled();
    t.session.stop();
  });

  it('reports no messages from a drain that ends after stop', async () => {
    const t = setup();
    const running = deferred<ChatMessage[]>();
    t.drainAfter.mockReturnValueOnce(running.promise);
    t.session.start();
    await flush();
    t.channel().broadcast('new_message');
    t.session.stop();
    running.resolve([msg(1)]);
    await flush();
    expect(t.batches).toEqual([]);
  });

  it('a library that fails to load is retried with back-off', async () => {
    const t = setup();
    const create = t.factory.create;
    const failing = vi.fn().mockRejectedValueOnce(new Error('chunk failed')).mockImplementation(create);
    const s = createRoomLiveSession({
      fetchToken: t.fetchToken,
      drainAfter: t.drainAfter,
      onStatus: (x) => t.statuses.push(x),
      onMessages: () => undefined,
      createClient: failing,
    });
    s.start();
    await flush();
    expect(t.statuses).toEqual(['connecting', 'reconnecting']);
    await vi.advanceTimersByTimeAsync(1000);
    expect(t.factory.clients).toHaveLength(1);
    s.stop();
  });
});

describe('room live session never leaves a client behind', () => {
  it('start while waiting for the token does not start a second connect', async () => {
    const token = deferred<RealtimeTokenInfo>();
    const t = setup({ fetchToken: vi.fn(() => token.promise) });
    t.session.start();
    t.session.start();
    token.resolve(tokenInfo());
    await flush();
    t.session.start();
    expect(t.fetchToken).toHaveBeenCalledTimes(1);
    expect(t.factory.clients).toHaveLength(1);
    t.session.stop();
  });

  it('start while waiting for the library does not start a second connect', async () => {
    const library = deferred<void>();
    const t = setup();
    const slow = vi.fn(async (url: string, key: string) => {
      await library.promise;
      return t.factory.create(url, key);
    });
    const s = createRoomLiveSession({ fetchToken: t.fetchToken, drainAfter: t.drainAfter, onStatus: () => undefined, onMessages: () => undefined, createClient: slow });
    s.start();
    await flush();
    s.start();
    library.resolve();
    await flush();
    expect(slow).toHaveBeenCalledTimes(1);
    expect(t.factory.clients).toHaveLength(1);
    s.stop();
  });

  it('stop then start while a connect waits: the late client is disconnected, one client lives', async () => {
    const first = deferred<RealtimeTokenInfo>();
    const t = setup();
    t.fetchToken.mockReturnValueOnce(first.promise);
    t.session.start();
    await flush();
    t.session.stop();
    t.session.start();
    await flush();
    expect(t.factory.clients).toHaveLength(1);
    first.resolve(tokenInfo());
    await flush();
    expect(t.factory.clients).toHaveLength(1);
    const live = t.factory.last;
    live.channelFor(topic)!.status('SUBSCRIBED');
    expect(t.statuses.at(-1)).toBe('connected');
    t.session.stop();
    expect(live.disconnected).toBe(true);
    expect(live.removed).toHaveLength(1);
  });

  it('a stop while the library loads disconnects the client it made', async () => {
    const library = deferred<void>();
    const t = setup();
    const slow = vi.fn(async (url: string, key: string) => {
      await library.promise;
      return t.factory.create(url, key);
    });
    const s = createRoomLiveSession({ fetchToken: t.fetchToken, drainAfter: t.drainAfter, onStatus: () => undefined, onMessages: () => undefined, createClient: slow });
    s.start();
    await flush();
    s.stop();
    library.resolve();
    await flush();
    expect(t.factory.last.disconnected).toBe(true);
    expect(t.factory.last.channels).toHaveLength(0);
  });

  it('ignores the statuses of a torn-down client', async () => {
    const t = setup();
    t.session.start();
    await flush();
    const old = t.channel();
    old.status('CHANNEL_ERROR');
    await vi.advanceTimersByTimeAsync(1000);
    const fresh = t.channel();
    fresh.status('SUBSCRIBED');
    old.status('CHANNEL_ERROR');
    old.broadcast('new_message');
    old.broadcast('reaction', { message_id: 'm', count: 1 });
    await vi.advanceTimersByTimeAsync(5000);
    expect(t.factory.clients).toHaveLength(2);
    expect(t.onReaction).not.toHaveBeenCalled();
    expect(t.statuses.at(-1)).toBe('connected');
    t.session.stop();
  });
});
