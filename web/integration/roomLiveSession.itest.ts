import type { ChatMessage } from '../service/chatRecords';
import { makeDrainAfter, makeRoomTokenFetcher } from '../service/realtime/roomBindings';
import { createRoomLiveSession } from '../service/realtime/roomLiveSession';
import type { DrainReason, LiveStatus, ModeratedEvent, ReactionEvent, RoomLiveSession } from '../service/realtime/roomLiveSession';
import { chatApi } from '../service/chatApi';
import { control, inboxRooms, nodeRealtimeClient, signIn, sleep, waitFor } from './standin';

interface Run {
  session: RoomLiveSession;
  statuses: LiveStatus[];
  batches: [string[], DrainReason][];
  reactions: ReactionEvent[];
  moderated: ModeratedEvent[];
  tokens: number;
  /** When each realtime token was asked for. */
  tokenAt: number[];
  expired: number;
}

async function live(token: string, roomId: string): Promise<Run> {
  // The screen loads its first page itself; the session drains only after it.
  const first = await chatApi.getChatMessages(token, { limit: 1, ...(roomId === 'global' ? {} : { room_id: roomId }) });
  let latest = Math.max(0, ...first.items.map((m) => m.seq));
  const drain = makeDrainAfter(token, roomId);
  const fetchToken = makeRoomTokenFetcher(token, roomId);
  const run: Run = { session: null as unknown as RoomLiveSession, statuses: [], batches: [], reactions: [], moderated: [], tokens: 0, tokenAt: [], expired: 0 };
  run.session = createRoomLiveSession({
    fetchToken: () => {
      run.tokens += 1;
      run.tokenAt.push(Date.now());
      return fetchToken();
    },
    drainAfter: () => drain(latest),
    onStatus: (s) => run.statuses.push(s),
    onMessages: (messages: ChatMessage[], reason) => {
      latest = Math.max(latest, ...messages.map((m) => m.seq));
      run.batches.push([messages.map((m) => m.content), reason]);
    },
    onReaction: (e) => run.reactions.push(e),
    onModerated: (e) => run.moderated.push(e),
    onSessionExpired: () => (run.expired += 1),
    createClient: nodeRealtimeClient,
  });
  return run;
}

const delivered = (run: Run) => run.batches.flatMap(([contents]) => contents);

let run: Run | null = null;

beforeEach(async () => {
  await control('/control/reset');
});

afterEach(() => {
  run?.session.stop();
  run = null;
});

describe('room live session against the stand-in', () => {
  it('follows a one-to-one room: new messages, reactions and moderation', async () => {
    const token = await signIn();
    const dm = (await inboxRooms(token)).find((r) => r.roomId.startsWith('dm:'))!;
    run = await live(token, dm.roomId);
    run.session.start();
    await waitFor(() => run!.statuses.includes('connected'), 'connected');
    expect(run.statuses).toEqual(['connecting', 'connected']);

    const posted = await control<{ id: string; seq: number }>('/control/messages', {
      room_id: dm.roomId,
      sender: (await chatApi.getChatRooms(token)).items.find((r) => r.roomId === dm.roomId)!.peer!.nickname,
      content: '실시간 도착',
    });
    await waitFor(() => delivered(run!).includes('실시간 도착'), 'the new message');
    expect(run.batches).toEqual([[['실시간 도착'], 'realtime']]);

    await control('/control/reactions', { message_id: posted.id, user: '하늘별' });
    await waitFor(() => run!.reactions.length > 0, 'the reaction');
    expect(run.reactions[0]).toEqual({ message_id: posted.id, count: 1 });

    await control('/control/moderate', { room_id: dm.roomId, seq: posted.seq, reason: 'spam' });
    await waitFor(() => run!.moderated.length > 0, 'the moderation');
    expect(run.moderated[0]).toMatchObject({ seq: posted.seq });
  });

  it('reconnects after an outage and drains once what was posted during it', async () => {
    const token = await signIn();
    run = await live(token, 'global');
    run.session.start();
    await waitFor(() => run!.statuses.includes('connected'), 'connected');
    await control('/control/realtime', { down_ms: 1500 });
    await control('/control/messages', { room_id: 'global', sender: '초록나무', content: '끊긴 사이 1' });
    await control('/control/messages', { room_id: 'global', sender: '초록나무', content: '끊긴 사이 2' });
    await waitFor(() => delivered(run!).length >= 2, 'the drain after reconnecting', 20_000);
    expect(run.statuses).toContain('reconnecting');
    expect(run.statuses.at(-1)).toBe('connected');
    expect(run.batches).toEqual([[['끊긴 사이 1', '끊긴 사이 2'], 'reconnect_drain']]);
  });

  it('renews its token before expiry: reconnecting, then connected, then still live', async () => {
    await control('/control/realtime-token', { expires_in: 8 });
    const token = await signIn();
    run = await live(token, 'global');
    run.session.start();
    await waitFor(() => run!.tokens >= 2 && run!.statuses.filter((s) => s === 'connected').length >= 2, 'the renewal', 10_000);
    expect(run.statuses.slice(0, 4)).toEqual(['connecting', 'connected', 'reconnecting', 'connected']);
    // Renewal (after 5 s, then the 1 s back-off) comes well before the service would close the
    // channel at 8 s and the back-off that would follow.
    expect(run.tokenAt[1] - run.tokenAt[0]).toBeLessThan(7_500);
    await sleep(2500);
    await control('/control/messages', { room_id: 'global', sender: '별헤는밤', content: '갱신 뒤 도착' });
    await waitFor(() => delivered(run!).includes('갱신 뒤 도착'), 'the message after renewal');
  });

  it('a token that expires at the service (channel closed) is replaced with a fresh one', async () => {
    await control('/control/realtime-token', { expires_in: 2 });
    const token = await signIn();
    run = await live(token, 'global');
    run.session.start();
    await waitFor(() => run!.tokens >= 2 && run!.statuses.at(-1) === 'connected', 'a fresh token after the close', 10_000);
    expect(run.statuses.slice(0, 3)).toEqual(['connecting', 'connected', 'reconnecting']);
    await control('/control/messages', { room_id: 'global', sender: '별헤는밤', content: '만료 뒤 도착' });
    await waitFor(() => delivered(run!).includes('만료 뒤 도착'), 'the message after the expiry', 10_000);
    expect(delivered(run).filter((c) => c === '만료 뒤 도착')).toHaveLength(1);
  });

  it('a 401 on the token request reports offline and expires the session once', async () => {
    const token = await signIn();
    run = await live(token, 'global');
    await control('/control/faults', { method: 'POST', path: '/api/chat/realtime-token', status: 401, count: 3 });
    const log = vi.spyOn(console, 'log').mockImplementation(() => undefined);
    run.session.start();
    await waitFor(() => run!.expired > 0, 'the expiry');
    await sleep(1200);
    log.mockRestore();
    expect(run.statuses).toEqual(['connecting', 'offline']);
    expect(run.expired).toBe(1);
    expect(run.tokens).toBe(1);
  });
});
