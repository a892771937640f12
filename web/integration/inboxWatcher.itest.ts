import type { ChatMessage } from '../service/chatRecords';
import { createInboxWatcher } from '../service/realtime/inboxWatcher';
import type { InboxWatcher } from '../service/realtime/inboxWatcher';
import { makeDrainAfter, makeRoomTokenFetcher } from '../service/realtime/roomBindings';
import { chatApi } from '../service/chatApi';
import { control, inboxRooms, nodeRealtimeClient, signIn, sleep, waitFor } from './standin';

interface Run {
  watcher: InboxWatcher;
  reported: Map<string, ChatMessage[]>;
  drains: string[];
  tokens: number;
  /** When each realtime token was asked for. */
  tokenAt: number[];
  expired: number;
}

function watch(token: string): Run {
  const run: Run = { watcher: null as unknown as InboxWatcher, reported: new Map(), drains: [], tokens: 0, tokenAt: [], expired: 0 };
  const fetchToken = makeRoomTokenFetcher(token, 'global');
  run.watcher = createInboxWatcher({
    fetchToken: async () => {
      run.tokens += 1;
      run.tokenAt.push(Date.now());
      const { channel: _channel, ...info } = await fetchToken();
      return info;
    },
    listRooms: () => inboxRooms(token),
    drainAfter: (roomId, after) => {
      run.drains.push(roomId);
      return makeDrainAfter(token, roomId)(after);
    },
    onMessages: (roomId, messages) => run.reported.set(roomId, [...(run.reported.get(roomId) ?? []), ...messages]),
    onSessionExpired: () => (run.expired += 1),
    createClient: nodeRealtimeClient,
  });
  return run;
}

const contents = (run: Run, roomId: string) => (run.reported.get(roomId) ?? []).map((m) => m.content);

/** Every watched room drains once on its first SUBSCRIBED; then the channels are live. */
async function started(run: Run, token: string): Promise<void> {
  const rooms = await inboxRooms(token);
  run.watcher.start();
  await waitFor(() => rooms.every((r) => run.drains.includes(r.roomId)), 'every room subscribed');
}

let run: Run | null = null;

beforeEach(async () => {
  await control('/control/reset');
});

afterEach(() => {
  run?.watcher.stop();
  run = null;
});

describe('inbox watcher against the stand-in', () => {
  it('reports a message posted by another member, in the global room and a group room', async () => {
    const token = await signIn();
    run = watch(token);
    await started(run, token);
    const rooms = await inboxRooms(token);
    const group = rooms.find((r) => r.roomId.startsWith('group:'))!;
    await control('/control/messages', { room_id: 'global', sender: '바람개비', content: '전체 방 새 글' });
    await control('/control/messages', { room_id: group.roomId, sender: '달빛소나타', content: '그룹 새 글' });
    await waitFor(() => contents(run!, 'global').length > 0 && contents(run!, group.roomId).length > 0, 'both reports');
    expect(contents(run, 'global')).toEqual(['전체 방 새 글']);
    expect(contents(run, group.roomId)).toEqual(['그룹 새 글']);
    expect(run.reported.get('global')![0].sender_nickname).toBe('바람개비');
  });

  it('reconnects after a realtime outage and drains what was posted meanwhile, losing nothing', async () => {
    const token = await signIn();
    run = watch(token);
    await started(run, token);
    const tokensBefore = run.tokens;
    await control('/control/realtime', { down_ms: 1500 });
    for (const n of [1, 2, 3]) {
      await control('/control/messages', { room_id: 'global', sender: '구름빵', content: `정전 중 ${n}` });
    }
    await waitFor(() => contents(run!, 'global').length >= 3, 'the outage messages', 20_000);
    await control('/control/messages', { room_id: 'global', sender: '구름빵', content: '복구 후' });
    await waitFor(() => contents(run!, 'global').length >= 4, 'the message after the outage');
    expect(contents(run, 'global')).toEqual(['정전 중 1', '정전 중 2', '정전 중 3', '복구 후']);
    expect(run.tokens).toBeGreaterThan(tokensBefore);
  });

  it('renews a short-lived realtime token before it expires and keeps delivering', async () => {
    await control('/control/realtime-token', { expires_in: 8 });
    const token = await signIn();
    run = watch(token);
    await started(run, token);
    await waitFor(() => run!.tokens >= 2, 'a renewed token', 10_000);
    // Renewal (after 5 s, then the 1 s back-off) comes well before the service would close the
    // channels at 8 s and the back-off that would follow.
    expect(run.tokenAt[1] - run.tokenAt[0]).toBeLessThan(7_500);
    // Past the first token's own expiry: only the renewed connection can still deliver.
    await sleep(2500);
    await control('/control/messages', { room_id: 'global', sender: '파도소리', content: '갱신 후' });
    await waitFor(() => contents(run!, 'global').includes('갱신 후'), 'the message after renewal');
  });

  it('expires the session once when the realtime token request answers 401', async () => {
    const token = await signIn();
    const refusals: (string | null)[] = [];
    chatApi.setUnauthorizedCallback((t) => refusals.push(t));
    try {
      run = watch(token);
      await control('/control/tokens/expire', { user: '하늘별' });
      run.watcher.start();
      await waitFor(() => run!.expired > 0, 'the session expiry');
      await sleep(1500);
      expect(run.expired).toBe(1);
      expect(run.tokens).toBe(1);
      expect(refusals).toEqual([token]);
    } finally {
      chatApi.setUnauthorizedCallback(null);
    }
  });
});
