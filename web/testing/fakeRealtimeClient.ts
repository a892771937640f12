// An in-memory stand-in for the realtime client library, for unit tests of the realtime code.
import type { BroadcastMessage, RealtimeChannelLike, RealtimeClientLike } from '../service/realtime/realtimeClient';

export class FakeChannel implements RealtimeChannelLike {
  readonly handlers = new Map<string, ((message: BroadcastMessage) => void)[]>();
  statusCallback: ((status: string, error?: Error) => void) | null = null;
  left = false;

  constructor(
    readonly client: FakeClient,
    readonly topic: string,
    readonly options: unknown,
  ) {}

  on(_type: 'broadcast', filter: { event: string }, handler: (message: BroadcastMessage) => void): this {
    const list = this.handlers.get(filter.event) ?? [];
    list.push(handler);
    this.handlers.set(filter.event, list);
    return this;
  }

  subscribe(callback: (status: string, error?: Error) => void): this {
    this.statusCallback = callback;
    return this;
  }

  unsubscribe(): Promise<string> {
    this.left = true;
    return Promise.resolve('ok');
  }

  /** The library reporting a subscription status. */
  status(status: string): void {
    this.statusCallback?.(status);
  }

  /** The service broadcasting on this channel's topic. */
  broadcast(event: string, payload: unknown = {}): void {
    for (const handler of this.handlers.get(event) ?? []) handler({ payload });
  }
}

export class FakeClient implements RealtimeClientLike {
  readonly channels: FakeChannel[] = [];
  readonly removed: FakeChannel[] = [];
  token: string | null = null;
  disconnected = false;

  constructor(
    readonly url: string,
    readonly key: string,
  ) {}

  setAuth(token: string): Promise<void> {
    this.token = token;
    return Promise.resolve();
  }

  channel(topic: string, options: unknown): FakeChannel {
    const channel = new FakeChannel(this, topic, options);
    this.channels.push(channel);
    return channel;
  }

  removeChannel(channel: RealtimeChannelLike): Promise<string> {
    this.removed.push(channel as FakeChannel);
    void channel.unsubscribe();
    // Leaving reports CLOSED, as the library does.
    (channel as FakeChannel).status('CLOSED');
    return Promise.resolve('ok');
  }

  disconnect(): Promise<string> {
    this.disconnected = true;
    return Promise.resolve('ok');
  }

  /** Channels neither removed nor left. */
  get openChannels(): FakeChannel[] {
    return this.channels.filter((c) => !this.removed.includes(c) && !c.left);
  }

  channelFor(topic: string): FakeChannel | undefined {
    return [...this.channels].reverse().find((c) => c.topic === topic);
  }
}

export function fakeClientFactory() {
  const clients: FakeClient[] = [];
  const create = vi.fn((url: string, key: string) => {
    const client = new FakeClient(url, key);
    clients.push(client);
    return client;
  });
  return {
    clients,
    create,
    get last(): FakeClient {
      return clients[clients.length - 1];
    },
  };
}
