import { deferred } from '../../testing/deferred';
import { fakeClientFactory, type FakeChannel, type FakeClient } from '../../testing/fakeRealtimeClient';
import type { RealtimeTokenInfo } from './realtimeClient';
import { createRealtimeConnection, type ConnectionOwner } from './realtimeConnection';

const tokenInfo = (token = 'rt', expiresIn = 3600): RealtimeTokenInfo => ({
  token,
  expiresIn,
  realtimeUrl: 'https://rt.example',
  realtimeKey: 'pk',
});

// An owner with one channel per connection, opened as the client comes up.
function setup(overrides: Partial<ConnectionOwner> = {}) {
  const factory = fakeClientFactory();
  let channel: FakeChannel | null = null;
  const lives: (() => boolean)[] = [];
  const owner: ConnectionOwner = {
    fetchToken: vi.fn(async () => tokenInfo()),
    createClient: factory.create,
    tokenFailure: vi.fn((): 'expired' | number | undefined => undefined),
    onOpen: vi.fn((client, _info, live) => {
      channel = (client as FakeClient).channel('chat:global', {});
      lives.push(live);
    }),
    takeChannels: vi.fn(() => {
      const dropped = channel;
      channel = null;
      return dropped ? [dropped] : [];
    }),
    onReconnecting: vi.fn(),
    onExpired: vi.fn(),
    ...overrides,
  };
  const connection = createRealtimeConnection(owner);
  return { connection, owner, fetchToken: vi.mocked(owner.fetchToken), factory, lives };
}

const flush = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('realtime connection', () => {
  it('fetches a token, makes and authorises a client, and hands it to the owner', async () => {
    const t = setup({ fetchToken: vi.fn(async () => tokenInfo('first')) });
    expect(t.connection.busy).toBe(false);
    t.connection.start();
    expect(t.connection.busy).toBe(true);
    await flush();
    const client = t.factory.last;
    expect([client.url, client.key, client.token]).toEqual(['https://rt.example', 'pk', 'first']);
    expect(t.owner.onOpen).toHaveBeenCalledTimes(1);
    expect(t.connection.client).toBe(client);
    expect(t.lives[0]()).toBe(true);
    expect(t.connection.current()()).toBe(true);
  });

  it('backs off 1, 2, 4, 8, 16, 30 and 30 s, and from 1 s again once a channel joined', async () => {
    const t = setup();
    t.connection.start();
    await flush();
    for (const wait of [1000, 2000, 4000, 8000, 16000, 30000, 30000]) {
      const count = t.factory.clients.length;
      t.connection.reconnect();
      await vi.advanceTimersByTimeAsync(wait - 1);
      expect(t.factory.clients).toHaveLength(count);
      await vi.advanceTimersByTimeAsync(1);
      expect(t.factory.clients).toHaveLength(count + 1);
    }
    t.connection.joined();
    t.connection.reconnect();
    await vi.advanceTimersByTimeAsync(1000);
    expect(t.factory.clients).toHaveLength(9);
    expect(t.owner.onReconnecting).toHaveBeenCalledTimes(8);
  });

  it('a reconnect drops the client and its channels, and the old connection is no longer live', async () => {
    const t = setup();
    t.connection.start();
    await flush();
    const old = t.factory.last;
    const oldChannel = old.channels[0];
    const oldCurrent = t.connection.current();
    t.connection.reconnect();
    expect(old.removed).toEqual([oldChannel]);
    expect(old.disconnected).toBe(true);
    expect(t.connection.client).toBeNull();
    expect([t.lives[0](), oldCurrent()]).toEqual([false, false]);
    expect(t.connection.busy).toBe(true);
    await vi.advanceTimersByTimeAsync(1000);
    expect(t.lives[1]()).toBe(true);
    expect(t.lives[0]()).toBe(false);
  });

  it('a reconnect while one is due changes nothing; one with a wait keeps that wait', async () => {
    const t = setup();
    t.connection.start();
    await flush();
    t.connection.reconnect(10_000);
    t.connection.reconnect();
    t.connection.reconnect(50);
    await vi.advanceTimersByTimeAsync(9_999);
    expect(t.factory.clients).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(t.factory.clients).toHaveLength(2);
    // The wait given did not use up a step of the back-off.
    t.connection.reconnect();
    await vi.advanceTimersByTimeAsync(1000);
    expect(t.factory.clients).toHaveLength(3);
  });

  it.each([
    ['a wait', 300_000, 300_000],
    ['nothing', undefined, 1000],
  ])('a failed token request that means %s retries after %s ms', async (_name, failure, wait) => {
    const t = setup({ tokenFailure: vi.fn(() => failure) });
    t.fetchToken.mockRejectedValueOnce(new Error('503')).mockRejectedValueOnce(new Error('503'));
    t.connection.start();
    await flush();
    await vi.advanceTimersByTimeAsync(wait - 1);
    expect(t.owner.fetchToken).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(t.owner.fetchToken).toHaveBeenCalledTimes(2);
    // A wait from the owner does not grow the back-off; the owner's own failures do.
    await vi.advanceTimersByTimeAsync(failure ?? 2000);
    expect(t.owner.fetchToken).toHaveBeenCalledTimes(3);
    expect(t.factory.clients).toHaveLength(1);
  });

  it('an expired session ends the tries: the owner hears it once and nothing is retried', async () => {
    const t = setup({ tokenFailure: vi.fn(() => 'expired' as const) });
    t.fetchToken.mockRejectedValue(new Error('401'));
    t.connection.start();
    await flush();
    await vi.advanceTimersByTimeAsync(600_000);
    expect(t.owner.onExpired).toHaveBeenCalledTimes(1);
    expect(t.owner.fetchToken).toHaveBeenCalledTimes(1);
    expect(t.connection.busy).toBe(false);
  });

  it('a library that fails to load is retried with back-off', async () => {
    const factory = fakeClientFactory();
    const createClient = vi.fn().mockRejectedValueOnce(new Error('chunk failed')).mockImplementation(factory.create);
    const t = setup({ createClient });
    t.connection.start();
    await flush();
    expect(factory.clients).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(999);
    expect(factory.clients).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(factory.clients).toHaveLength(1);
    expect(t.owner.onOpen).toHaveBeenCalledTimes(1);
  });

  it.each([
    [30, 5000],
    [65, 5000],
    [120, 60_000],
    [3600, 3_540_000],
  ])('renews a token of %s s after %s ms with a fresh token on a new client', async (expiresIn, delay) => {
    const t = setup();
    t.fetchToken.mockResolvedValueOnce(tokenInfo('old', expiresIn)).mockResolvedValue(tokenInfo('new'));
    t.connection.start();
    await flush();
    t.connection.renewBefore(expiresIn);
    await vi.advanceTimersByTimeAsync(delay - 1);
    expect(t.factory.clients).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(t.factory.clients[0].disconnected).toBe(true);
    await vi.advanceTimersByTimeAsync(1000);
    expect(t.factory.clients.map((c) => c.token)).toEqual(['old', 'new']);
  });

  it('a later renewal replaces the armed one', async () => {
    const t = setup();
    t.connection.start();
    await flush();
    t.connection.renewBefore(30);
    t.connection.renewBefore(3600);
    await vi.advanceTimersByTimeAsync(3_539_999);
    expect(t.factory.clients).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(t.factory.clients[0].disconnected).toBe(true);
  });

  it.each([NaN, 0, -5, Infinity, undefined, '3600'])('a lifetime of %s arms no renewal, and drops the armed one', async (expiresIn) => {
    const t = setup();
    t.connection.start();
    await flush();
    t.connection.renewBefore(30);
    t.connection.renewBefore(expiresIn);
    await vi.advanceTimersByTimeAsync(10 * 3_600_000);
    expect(t.factory.clients).toHaveLength(1);
    expect(t.fetchToken).toHaveBeenCalledTimes(1);
  });
});

describe('realtime connection stop and start', () => {
  it('stop drops the client, every timer and every callback', async () => {
    const t = setup();
    t.connection.start();
    await flush();
    const client = t.factory.last;
    t.connection.renewBefore(30);
    t.connection.stop();
    expect(vi.getTimerCount()).toBe(0);
    expect(client.disconnected).toBe(true);
    expect(t.connection.busy).toBe(false);
    expect(t.connection.current()()).toBe(false);
    t.connection.start();
    await flush();
    t.connection.reconnect();
    t.connection.stop();
    expect(vi.getTimerCount()).toBe(0);
    t.connection.reconnect();
    await vi.advanceTimersByTimeAsync(600_000);
    expect(t.factory.clients).toHaveLength(2);
    expect(t.fetchToken).toHaveBeenCalledTimes(2);
  });

  it('stop while the token request is out makes no client and calls the owner no more', async () => {
    const token = deferred<RealtimeTokenInfo>();
    const t = setup({ fetchToken: vi.fn(() => token.promise) });
    t.connection.start();
    t.connection.stop();
    token.resolve(tokenInfo());
    await vi.advanceTimersByTimeAsync(600_000);
    expect(t.factory.clients).toHaveLength(0);
    expect(t.owner.onOpen).not.toHaveBeenCalled();
  });

  it('stop while the library loads disconnects the client it made', async () => {
    const factory = fakeClientFactory();
    const made = deferred<FakeClient>();
    const t = setup({ createClient: vi.fn(() => made.promise) });
    t.connection.start();
    await flush();
    t.connection.stop();
    made.resolve(factory.create('https://rt.example', 'pk'));
    await flush();
    expect(factory.last.disconnected).toBe(true);
    expect(factory.last.token).toBeNull();
    expect(t.owner.onOpen).not.toHaveBeenCalled();
  });

  const waitingForToken = () => {
    const token = deferred<RealtimeTokenInfo>();
    return { overrides: { fetchToken: vi.fn(() => token.promise) }, arrive: () => token.resolve(tokenInfo()) };
  };
  const waitingForLibrary = () => {
    const made = deferred<FakeClient>();
    const factory = fakeClientFactory();
    return { overrides: { createClient: vi.fn(() => made.promise) }, arrive: () => made.resolve(factory.create('https://rt.example', 'pk')) };
  };
  it.each([
    ['the token', waitingForToken],
    ['the library', waitingForLibrary],
  ])('start while waiting for %s does not start a second connect', async (_name, waiting) => {
    const { overrides, arrive } = waiting();
    const t = setup(overrides);
    t.connection.start();
    await flush();
    t.connection.start();
    arrive();
    await flush();
    expect(t.owner.fetchToken).toHaveBeenCalledTimes(1);
    expect(t.owner.onOpen).toHaveBeenCalledTimes(1);
  });

  it('stop then start while a connect waits: one client lives, from the newer start', async () => {
    const first = deferred<RealtimeTokenInfo>();
    const t = setup();
    t.fetchToken.mockReturnValueOnce(first.promise).mockResolvedValue(tokenInfo('second'));
    t.connection.start();
    t.connection.stop();
    t.connection.start();
    await flush();
    first.resolve(tokenInfo('first'));
    await flush();
    expect(t.factory.clients.map((c) => c.token)).toEqual(['second']);
    expect(t.factory.last.disconnected).toBe(false);
    expect(t.connection.client).toBe(t.factory.last);
  });

  it('start after stop connects afresh with the back-off from its start', async () => {
    const t = setup();
    t.connection.start();
    await flush();
    t.connection.reconnect();
    await vi.advanceTimersByTimeAsync(1000);
    t.connection.reconnect();
    t.connection.stop();
    t.connection.start();
    await flush();
    expect(t.factory.clients).toHaveLength(3);
    t.connection.reconnect();
    await vi.advanceTimersByTimeAsync(1000);
    expect(t.factory.clients).toHaveLength(4);
  });
});
