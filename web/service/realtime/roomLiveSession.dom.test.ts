import type { ChatMessage } from '../chatRecords';
import { fakeClientFactory } from '../../testing/fakeRealtimeClient';
import type { RealtimeTokenInfo } from './realtimeClient';
import { createRoomLiveSession, liveAnnounceSpacingMs } from './roomLiveSession';
import type { DrainReason, LiveStatus, RoomLiveSessionOptions } from './roomLiveSession';
import { deferred } from '../../testing/deferred';
import { apiError } from '../../testing/apiError';

const topic = 'chat:dm:u1:u2';
const msg = (seq: number) => ({ id: `m${seq}`, seq }) as ChatMessage;

function tokenInfo(expiresIn = 3600): RealtimeTokenInfo {
  return { token: 'rt-token', expiresIn, channel: topic, realtimeUrl: 'https://rt.example', realtimeKey: 'pk' };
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

  it('a failing channel reconnects after the back-off, and SUBSCRIBED starts it from 1 s again', async () => {
    const t = setup();
    t.session.start();
    await flush();
    for (const [status, wait] of [
      ['TIMED_OUT', 1000],
      ['CHANNEL_ERROR', 2000],
    ] as const) {
      const count = t.factory.clients.length;
      t.channel().status(status);
      await vi.advanceTimersByTimeAsync(wait - 1);
      expect(t.factory.clients).toHaveLength(count);
      await vi.advanceTimersByTimeAsync(1);
      expect(t.factory.clients).toHaveLength(count + 1);
    }
    t.channel().status('SUBSCRIBED');
    t.channel().status('CLOSED');
    await vi.advanceTimersByTimeAsync(1000);
    expect(t.factory.clients).toHaveLength(4);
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
    await vi.advanceTimersByTimeAsync(liveAnnounceSpacingMs);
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
    await vi.advanceTimersByTimeAsync(liveAnnounceSpacingMs);
    expect(t.drainAfter.mock.calls.map((c) => c[0])).toEqual([0, 11]);
    expect(t.batches).toEqual([
      [[11], 'realtime'],
      [[10, 12], 'realtime'],
    ]);
    t.drainAfter.mockResolvedValueOnce({ items: [] } as never);
    t.channel().broadcast('new_message');
    await vi.advanceTimersByTimeAsync(liveAnnounceSpacingMs);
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
    t.drainAfter.mockRejectedValueOnce(apiError(401));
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
    t.drainAfter.mockRejectedValue(apiError(401));
    t.session.start();
    window.dispatchEvent(new Event('focus'));
    await flush();
    token.reject(apiError(401));
    await flush();
    expect(t.statuses).toEqual(['connecting', 'offline']);
    expect(t.onSessionExpired).toHaveBeenCalledTimes(1);
    expect(t.factory.clients).toHaveLength(0);
  });

  it('retries other token failures, 403 and 503 included, with back-off', async () => {
    const t = setup();
    t.fetchToken.mockRejectedValueOnce(apiError(403)).mockRejectedValueOnce(apiError(503));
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

});

describe('room live session in a busy room', () => {
  // The service: every post is stored before it is announced; a drain answers, after `latency`,
  // what was stored when it asked.
  function busyRoom(latency: number) {
    const t = setup();
    const stored: ChatMessage[] = [];
    t.drainAfter.mockImplementation((after: number) => {
      const answer = stored.filter((m) => m.seq > after);
      return new Promise((resolve) => setTimeout(() => resolve(answer), latency));
    });
    const post = () => {
      stored.push(msg(stored.length + 1));
      t.channel().broadcast('new_message');
    };
    const reported = () => t.batches.flatMap(([seqs]) => seqs);
    return { ...t, post, reported };
  }

  it.each([
    ['quick answers', 10],
    ['answers slower than the posts', 120],
    ['answers slower than the spacing', 450],
  ])('a burst of 40 posts at 20 a second is drained in a few fetches, each message once (%s)', async (_name, latency) => {
    const t = busyRoom(latency);
    t.session.start();
    await flush();
    t.channel().status('SUBSCRIBED');
    for (let i = 0; i < 40; i++) {
      t.post();
      await vi.advanceTimersByTimeAsync(50);
    }
    await vi.advanceTimersByTimeAsync(1000);
    expect(t.reported()).toEqual(Array.from({ length: 40 }, (_, i) => i + 1));
    // Two seconds of posts: at most five drains a second.
    expect(t.drainAfter.mock.calls.length).toBeLessThanOrEqual(11);
    expect(t.batches.every(([, reason]) => reason === 'realtime')).toBe(true);
    t.session.stop();
  });

  it('drains a lone announcement at once, and one right after a drain within the spacing', async () => {
    const t = busyRoom(0);
    t.session.start();
    await flush();
    t.channel().status('SUBSCRIBED');
    t.post();
    await flush();
    expect(t.reported()).toEqual([1]);
    t.post();
    t.post();
    await vi.advanceTimersByTimeAsync(liveAnnounceSpacingMs - 1);
    expect(t.reported()).toEqual([1]);
    await vi.advanceTimersByTimeAsync(2);
    expect(t.reported()).toEqual([1, 2, 3]);
    expect(t.drainAfter).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(5000);
    t.post();
    await flush();
    expect(t.reported()).toEqual([1, 2, 3, 4]);
    t.session.stop();
  });

  it('a post announced while a drain is out is fetched by the next drain', async () => {
    const t = setup();
    t.session.start();
    await flush();
    t.channel().status('SUBSCRIBED');
    const running = deferred<ChatMessage[]>();
    t.drainAfter.mockReturnValueOnce(running.promise).mockResolvedValueOnce([msg(2)]);
    t.channel().broadcast('new_message');
    await vi.advanceTimersByTimeAsync(liveAnnounceSpacingMs + 50);
    // Message 2 is announced after the running drain asked, so its answer lacks it.
    t.channel().broadcast('new_message');
    expect(t.drainAfter).toHaveBeenCalledTimes(1);
    running.resolve([msg(1)]);
    await flush();
    expect(t.drainAfter.mock.calls.map((c) => c[0])).toEqual([0, 1]);
    expect(t.batches).toEqual([
      [[1], 'realtime'],
      [[2], 'realtime'],
    ]);
    t.session.stop();
  });

  it('a drain held for the spacing does not run after stop', async () => {
    const t = busyRoom(0);
    t.session.start();
    await flush();
    t.channel().status('SUBSCRIBED');
    t.post();
    await flush();
    t.post();
    t.session.stop();
    await vi.advanceTimersByTimeAsync(liveAnnounceSpacingMs * 2);
    expect(t.drainAfter).toHaveBeenCalledTimes(1);
    expect(t.reported()).toEqual([1]);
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
