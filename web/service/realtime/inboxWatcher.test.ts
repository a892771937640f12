import type { ChatMessage } from '../chatRecords';
import { realtimeTopicFor } from '../rooms';
import { fakeClientFactory } from '../../testing/fakeRealtimeClient';
import { createInboxWatcher, inboxRoomsRefreshMs } from './inboxWatcher';
import type { InboxRoom, InboxWatcherOptions } from './inboxWatcher';
import type { RealtimeTokenInfo } from './realtimeClient';
import { deferred } from '../../testing/deferred';
import { apiError } from '../../testing/apiError';

const msg = (seq: number) => ({ id: `m${seq}`, seq }) as ChatMessage;
const room = (roomId: string, lastSeq = 0, unreadCount?: number): InboxRoom => ({
  roomId,
  topic: realtimeTopicFor(roomId),
  lastSeq,
  unreadCount,
});

const tokenInfo = (expiresIn = 3600): RealtimeTokenInfo => ({
  token: 'rt',
  expiresIn,
  realtimeUrl: 'https://rt.example',
  realtimeKey: 'pk',
});

function setup(rooms: InboxRoom[], overrides: Partial<InboxWatcherOptions> = {}) {
  const factory = fakeClientFactory();
  const reports: [string, number[]][] = [];
  let list = rooms;
  const fetchToken = vi.fn(async () => tokenInfo());
  const listRooms = vi.fn(async () => list);
  const drainAfter = vi.fn(async (_roomId: string, _after: number): Promise<ChatMessage[]> => []);
  const onSessionExpired = vi.fn();
  const watcher = createInboxWatcher({
    fetchToken,
    listRooms,
    drainAfter,
    onMessages: (roomId, messages) => reports.push([roomId, messages.map((m) => m.seq)]),
    onSessionExpired,
    createClient: factory.create,
    ...overrides,
  });
  const channel = (roomId: string) => factory.last.channelFor(realtimeTopicFor(roomId))!;
  const subscribeAll = () => {
    for (const c of factory.last.openChannels) c.status('SUBSCRIBED');
  };
  return {
    watcher,
    factory,
    reports,
    fetchToken,
    listRooms,
    drainAfter,
    onSessionExpired,
    channel,
    subscribeAll,
    setRooms: (next: InboxRoom[]) => (list = next),
  };
}

const flush = () => vi.advanceTimersByTimeAsync(0);
/** Runs up to and through the next periodic refresh of the room list. */
const nextRefresh = () => vi.advanceTimersByTimeAsync(inboxRoomsRefreshMs);
const drainsOf = (t: { drainAfter: ReturnType<typeof vi.fn> }, roomId: string) =>
  t.drainAfter.mock.calls.filter((c) => c[0] === roomId).map((c) => c[1]);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('inbox watcher', () => {
  it('watches only the first 50 rooms, one channel each, and drains each on SUBSCRIBED', async () => {
    const rooms = Array.from({ length: 60 }, (_, i) => room(`dm:${i}`, 5));
    const t = setup(rooms);
    t.watcher.start();
    await flush();
    expect(t.factory.last.channels.map((c) => c.topic)).toEqual(rooms.slice(0, 50).map((r) => r.topic));
    expect(t.factory.last.token).toBe('rt');
    t.subscribeAll();
    await flush();
    expect(t.drainAfter).toHaveBeenCalledTimes(50);
    expect(drainsOf(t, 'dm:55')).toEqual([]);
    t.watcher.stop();
  });

  it('collapses announcements during a drain into one more drain', async () => {
    const t = setup([room('global', 10)]);
    t.watcher.start();
    await flush();
    const running = deferred<ChatMessage[]>();
    t.drainAfter.mockReturnValueOnce(running.promise).mockResolvedValueOnce([msg(13)]);
    t.channel('global').broadcast('new_message');
    t.channel('global').broadcast('new_message');
    t.channel('global').broadcast('new_message');
    t.channel('global').broadcast('new_message');
    running.resolve([msg(12), msg(11), msg(9)]);
    await flush();
    expect(drainsOf(t, 'global')).toEqual([10, 12]);
    expect(t.reports).toEqual([
      ['global', [11, 12]],
      ['global', [13]],
    ]);
    t.watcher.stop();
  });

  it('passes over the messages of the room on screen', async () => {
    let visible = true;
    const t = setup([room('dm:a', 3)], { isRoomVisible: (id) => visible && id === 'dm:a' });
    t.watcher.start();
    await flush();
    t.drainAfter.mockResolvedValueOnce([msg(4), msg(5)]);
    t.channel('dm:a').broadcast('new_message');
    await flush();
    expect(t.reports).toEqual([]);
    visible = false;
    t.drainAfter.mockImplementation(async (_id, after) => [msg(4), msg(5), msg(6)].filter((m) => m.seq > after));
    await vi.advanceTimersByTimeAsync(120_000);
    expect(drainsOf(t, 'dm:a').at(-1)).toBe(5);
    expect(t.reports).toEqual([['dm:a', [6]]]);
    t.watcher.stop();
  });

  it('leaves the room on screen to the open room while it follows, and moves on by what that room saw', async () => {
    let following = true;
    const t = setup([room('dm:a', 3)], {
      isRoomVisible: (id) => id === 'dm:a',
      isRoomFollowed: (id) => following && id === 'dm:a',
    });
    t.watcher.start();
    await flush();
    const before = drainsOf(t, 'dm:a').length;
    t.channel('dm:a').broadcast('new_message');
    await flush();
    expect(drainsOf(t, 'dm:a')).toHaveLength(before);
    t.watcher.advance('dm:a', 5);
    // an anchored room fetches nothing itself: the watcher passes over what comes meanwhile
    following = false;
    t.drainAfter.mockResolvedValueOnce([msg(6)]);
    t.channel('dm:a').broadcast('new_message');
    await flush();
    expect(drainsOf(t, 'dm:a').at(-1)).toBe(5);
    expect(t.reports).toEqual([]);
    t.watcher.stop();
  });

  it('reports nothing for seqs at or below the last one, or without a numeric seq', async () => {
    const t = setup([room('global', 10)]);
    t.watcher.start();
    await flush();
    t.drainAfter.mockResolvedValueOnce([msg(9), msg(10), { id: 'x', seq: '11' } as unknown as ChatMessage]);
    t.channel('global').broadcast('new_message');
    await flush();
    t.drainAfter.mockResolvedValueOnce([]);
    t.channel('global').broadcast('new_message');
    await flush();
    expect(t.reports).toEqual([]);
    expect(drainsOf(t, 'global')).toEqual([10, 10]);
    t.watcher.stop();
  });

  it('reports the newest message of a room that appears later with unread messages', async () => {
    const t = setup([room('global', 10), room('dm:old', 40, 3)]);
    t.watcher.start();
    await flush();
    t.setRooms([room('global', 10), room('dm:old', 40, 3), room('dm:new', 40, 3), room('dm:quiet', 40, 0)]);
    await nextRefresh();
    t.subscribeAll();
    await flush();
    expect(drainsOf(t, 'dm:old')).toEqual([40]);
    expect(drainsOf(t, 'dm:new')).toEqual([39]);
    expect(drainsOf(t, 'dm:quiet')).toEqual([40]);
    t.watcher.stop();
  });

  it('drops rooms that leave the list, and advances a room only upwards', async () => {
    const t = setup([room('global', 1), room('group:g', 1)]);
    t.watcher.start();
    await flush();
    const groupChannel = t.channel('group:g');
    t.setRooms([room('global', 1)]);
    await nextRefresh();
    expect(t.factory.last.removed).toContain(groupChannel);
    t.watcher.advance('global', 8);
    t.watcher.advance('global', 4);
    t.watcher.advance('group:g', 99);
    t.channel('global').broadcast('new_message');
    await flush();
    expect(drainsOf(t, 'global')).toEqual([8]);
    expect(drainsOf(t, 'group:g')).toEqual([]);
    t.watcher.stop();
  });

  it('drops only a failing group channel; the next refresh subscribes it again', async () => {
    const t = setup([room('global'), room('group:g'), room('dm:d')]);
    t.watcher.start();
    await flush();
    const client = t.factory.last;
    const failing = t.channel('group:g');
    failing.status('CHANNEL_ERROR');
    expect(client.removed).toEqual([failing]);
    expect(client.openChannels.map((c) => c.topic)).toEqual(['chat:global', 'chat:dm:d']);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(t.factory.clients).toHaveLength(1);
    expect(client.openChannels.map((c) => c.topic)).toEqual(['chat:global', 'chat:dm:d', 'chat:group:g']);
    t.watcher.stop();
  });

  it.each(['global', 'dm:d'])('an error on %s rebuilds the whole client after the back-off', async (failingRoom) => {
    const t = setup([room('global'), room('group:g'), room('dm:d')]);
    t.watcher.start();
    await flush();
    const first = t.factory.last;
    t.channel(failingRoom).status('TIMED_OUT');
    t.channel('global').status('CLOSED');
    expect(first.disconnected).toBe(true);
    expect(first.openChannels).toEqual([]);
    await vi.advanceTimersByTimeAsync(999);
    expect(t.factory.clients).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(t.factory.clients).toHaveLength(2);
    expect(t.factory.last.channels.map((c) => c.topic)).toEqual(['chat:global', 'chat:group:g', 'chat:dm:d']);
    t.watcher.stop();
  });

  it('a failing channel reconnects after the back-off, and SUBSCRIBED starts it from 1 s again', async () => {
    const t = setup([room('global')]);
    t.watcher.start();
    await flush();
    for (const wait of [1000, 2000]) {
      const count = t.factory.clients.length;
      t.channel('global').status('CHANNEL_ERROR');
      await vi.advanceTimersByTimeAsync(wait - 1);
      expect(t.factory.clients).toHaveLength(count);
      await vi.advanceTimersByTimeAsync(1);
      expect(t.factory.clients).toHaveLength(count + 1);
    }
    t.channel('global').status('SUBSCRIBED');
    t.channel('global').status('CHANNEL_ERROR');
    await vi.advanceTimersByTimeAsync(1000);
    expect(t.factory.clients).toHaveLength(4);
    t.watcher.stop();
  });

  it('retries a token request answered 503 every five minutes without growing the back-off', async () => {
    const t = setup([room('global')]);
    t.fetchToken.mockRejectedValue(apiError(503));
    t.watcher.start();
    await flush();
    for (let i = 2; i <= 4; i += 1) {
      await vi.advanceTimersByTimeAsync(299_999);
      expect(t.fetchToken).toHaveBeenCalledTimes(i - 1);
      await vi.advanceTimersByTimeAsync(1);
      expect(t.fetchToken).toHaveBeenCalledTimes(i);
    }
    t.fetchToken.mockRejectedValueOnce(new TypeError('network'));
    await vi.advanceTimersByTimeAsync(300_000);
    expect(t.fetchToken).toHaveBeenCalledTimes(5);
    await vi.advanceTimersByTimeAsync(1000);
    expect(t.fetchToken).toHaveBeenCalledTimes(6);
    t.watcher.stop();
  });

  it('renews its token a minute before it expires, through a reconnect', async () => {
    const t = setup([room('global')]);
    t.watcher.start();
    await flush();
    await vi.advanceTimersByTimeAsync(3_540_000 - 1);
    expect(t.factory.clients).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(t.factory.clients[0].disconnected).toBe(true);
    await vi.advanceTimersByTimeAsync(1000);
    expect(t.factory.clients).toHaveLength(2);
    expect(t.fetchToken).toHaveBeenCalledTimes(2);
    t.watcher.stop();
  });

  it.each([
    ['token 401', (t: ReturnType<typeof setup>) => t.fetchToken.mockRejectedValueOnce(apiError(401))],
    ['token 403', (t: ReturnType<typeof setup>) => t.fetchToken.mockRejectedValueOnce(apiError(403))],
    ['room list 403', (t: ReturnType<typeof setup>) => t.listRooms.mockRejectedValueOnce(apiError(403))],
  ])('%s expires the session', async (_name, arrange) => {
    const t = setup([room('global')]);
    arrange(t);
    t.watcher.start();
    await flush();
    expect(t.onSessionExpired).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(600_000);
    expect(t.fetchToken).toHaveBeenCalledTimes(1);
    expect(t.factory.clients.every((c) => c.disconnected)).toBe(true);
  });

  it('a drain answered 401 stops the watcher and expires the session once', async () => {
    const t = setup([room('global'), room('dm:d')]);
    t.drainAfter.mockRejectedValue(apiError(401));
    t.watcher.start();
    await flush();
    t.subscribeAll();
    await flush();
    expect(t.onSessionExpired).toHaveBeenCalledTimes(1);
    const calls = t.drainAfter.mock.calls.length;
    await vi.advanceTimersByTimeAsync(600_000);
    expect(t.drainAfter.mock.calls.length).toBe(calls);
    expect(t.factory.last.disconnected).toBe(true);
  });

  it('other room list failures keep the rooms; during a connect with no rooms they reconnect', async () => {
    const t = setup([room('global')]);
    t.listRooms.mockRejectedValueOnce(new Error('500'));
    t.watcher.start();
    await flush();
    expect(t.factory.clients[0].disconnected).toBe(true);
    await vi.advanceTimersByTimeAsync(1000);
    expect(t.factory.last.channels.map((c) => c.topic)).toEqual(['chat:global']);
    t.listRooms.mockRejectedValueOnce(new Error('500'));
    await nextRefresh();
    expect(t.factory.last.openChannels).toHaveLength(1);
    t.watcher.stop();
  });

  it('stop then start while a connect waits keeps one client', async () => {
    const first = deferred<RealtimeTokenInfo>();
    const t = setup([room('global')]);
    t.fetchToken.mockReturnValueOnce(first.promise);
    t.watcher.start();
    t.watcher.stop();
    t.watcher.start();
    await flush();
    first.resolve(tokenInfo());
    await flush();
    expect(t.factory.clients).toHaveLength(1);
    expect(t.factory.last.disconnected).toBe(false);
    t.watcher.stop();
    expect(t.factory.last.disconnected).toBe(true);
  });

  it('ignores announcements and statuses of a client it tore down', async () => {
    const t = setup([room('global', 1)]);
    t.watcher.start();
    await flush();
    const old = t.channel('global');
    old.status('CHANNEL_ERROR');
    await vi.advanceTimersByTimeAsync(1000);
    t.drainAfter.mockClear();
    old.broadcast('new_message');
    old.status('CHANNEL_ERROR');
    await vi.advanceTimersByTimeAsync(5000);
    expect(t.drainAfter).not.toHaveBeenCalled();
    expect(t.factory.clients).toHaveLength(2);
    t.watcher.stop();
  });

  it('backstop drains every room in map order while waiting for a reconnect', async () => {
    const t = setup([room('global', 1), room('dm:d', 2)]);
    t.watcher.start();
    await flush();
    t.channel('global').status('CHANNEL_ERROR');
    t.fetchToken.mockRejectedValue(new Error('down'));
    t.drainAfter.mockClear();
    await vi.advanceTimersByTimeAsync(120_000);
    expect(t.drainAfter.mock.calls).toEqual([
      ['global', 1],
      ['dm:d', 2],
    ]);
    t.watcher.stop();
  });
});
