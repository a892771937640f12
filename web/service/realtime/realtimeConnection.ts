// One realtime connection with its life around it: fetch a token, create and authorise a
// client, hand it to the owner to open its channels, renew the token before it expires, and
// come back after failures with back-off. The room live session and the inbox watcher each own
// one; what their channels carry is theirs.
import {
  armRenewal,
  backoffStartMs,
  createRealtimeClient,
  discardClient,
  nextBackoff,
  quietly,
  type RealtimeChannelLike,
  type RealtimeClientFactory,
  type RealtimeClientLike,
  type RealtimeTokenInfo,
} from './realtimeClient';

/** What a failed token request means: the session is over, wait this long, or back off. */
export type TokenFailure = 'expired' | number | undefined;

export interface ConnectionOwner {
  fetchToken: () => Promise<RealtimeTokenInfo>;
  createClient?: RealtimeClientFactory;
  tokenFailure: (error: unknown) => TokenFailure;
  /**
   * The client is up and authorised: open the channels. `live()` is false once this connection
   * is gone (reconnect, stop); handlers of its channels check it first.
   */
  onOpen: (client: RealtimeClientLike, info: RealtimeTokenInfo, live: () => boolean) => void | Promise<void>;
  /** The channels of the connection being dropped; the owner forgets them. */
  takeChannels: () => RealtimeChannelLike[];
  /** A reconnect was scheduled. */
  onReconnecting?: () => void;
  onExpired: () => void;
}

export interface RealtimeConnection {
  start(): void;
  /** Drops the connection and every timer; no callback runs after it. */
  stop(): void;
  /** Drops the connection and tries again after the back-off, or after `waitMs`; nothing while one is due. */
  reconnect(waitMs?: number): void;
  /** A channel joined: the next failure backs off from the start again. */
  joined(): void;
  /** Reconnects with a fresh token before this one expires (replacing an armed renewal). */
  renewBefore(expiresIn: unknown): void;
  /** The client of the connection now up, if any. */
  readonly client: RealtimeClientLike | null;
  /** The liveness check of the connection now up (false at once when there is none). */
  current(): () => boolean;
  /** Connecting, connected or waiting to reconnect. */
  readonly busy: boolean;
}

type Timer = ReturnType<typeof setTimeout>;

export function createRealtimeConnection(owner: ConnectionOwner): RealtimeConnection {
  const createClient = owner.createClient ?? createRealtimeClient;
  let running = false;
  let connecting = false;
  let client: RealtimeClientLike | null = null;
  // Any stop, reconnect or newer connection moves the generation; older work then gives up.
  let generation = 0;
  let backoff = backoffStartMs;
  let reconnectTimer: Timer | null = null;
  let renewalTimer: Timer | null = null;

  function clearRenewal(): void {
    if (renewalTimer !== null) clearTimeout(renewalTimer);
    renewalTimer = null;
  }

  function tearDown(): void {
    generation += 1;
    connecting = false;
    const channels = owner.takeChannels();
    if (client) discardClient(client, channels);
    client = null;
  }

  function reconnect(waitMs?: number): void {
    if (!running || reconnectTimer !== null) return;
    let delay: number;
    if (waitMs !== undefined) {
      delay = waitMs;
    } else {
      delay = backoff;
      backoff = nextBackoff(backoff);
    }
    owner.onReconnecting?.();
    clearRenewal();
    tearDown();
    reconnectTimer = setTimeout(() => {
      reconnectTimer = null;
      void connect();
    }, delay);
  }

  async function connect(): Promise<void> {
    if (!running) return;
    connecting = true;
    const attempt = generation;
    const superseded = () => !running || generation !== attempt;

    let info: RealtimeTokenInfo;
    try {
      info = await owner.fetchToken();
    } catch (error) {
      if (superseded()) return;
      connecting = false;
      const failure = owner.tokenFailure(error);
      if (failure === 'expired') owner.onExpired();
      else reconnect(failure);
      return;
    }
    if (superseded()) return;

    let created: RealtimeClientLike;
    try {
      created = await createClient(info.realtimeUrl, info.realtimeKey);
    } catch {
      if (superseded()) return;
      connecting = false;
      reconnect();
      return;
    }
    if (superseded()) {
      quietly(() => created.disconnect());
      return;
    }

    connecting = false;
    generation += 1;
    const mine = generation;
    client = created;
    quietly(() => created.setAuth(info.token));
    await owner.onOpen(created, info, () => running && generation === mine);
  }

  return {
    start() {
      if (running) return;
      running = true;
      backoff = backoffStartMs;
      void connect();
    },
    stop() {
      if (!running) return;
      running = false;
      if (reconnectTimer !== null) clearTimeout(reconnectTimer);
      reconnectTimer = null;
      clearRenewal();
      tearDown();
    },
    reconnect,
    joined() {
      backoff = backoffStartMs;
    },
    renewBefore(expiresIn) {
      clearRenewal();
      renewalTimer = armRenewal(expiresIn, () => {
        renewalTimer = null;
        if (running) reconnect();
      });
    },
    get client() {
      return client;
    },
    current() {
      const mine = generation;
      return () => running && client !== null && generation === mine;
    },
    get busy() {
      return client !== null || connecting || reconnectTimer !== null;
    },
  };
}
