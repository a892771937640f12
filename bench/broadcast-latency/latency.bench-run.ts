import { createInboxWatcher } from '../../web/service/realtime/inboxWatcher';
import { makeDrainAfter, makeRoomTokenFetcher } from '../../web/service/realtime/roomBindings';
import { control, inboxRooms, nodeRealtimeClient, signIn, waitFor } from '../../web/integration/standin';

const count = Number(process.env.BENCH_MESSAGES ?? 200);

function percentile(sorted: number[], p: number): number {
  const index = Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1);
  return sorted[Math.max(0, index)];
}

it(`broadcast latency over ${count} messages`, async () => {
  await control('/control/reset');
  const token = await signIn();
  const rooms = await inboxRooms(token);
  const received = new Map<string, number>();
  const drained = new Set<string>();
  const fetchToken = makeRoomTokenFetcher(token, 'global');
  const watcher = createInboxWatcher({
    fetchToken: async () => {
      const { channel: _channel, ...info } = await fetchToken();
      return info;
    },
    listRooms: async () => rooms,
    drainAfter: (roomId, after) => {
      drained.add(roomId);
      return makeDrainAfter(token, roomId)(after);
    },
    onMessages: (_roomId, messages) => {
      const now = performance.now();
      for (const m of messages) received.set(m.content, now);
    },
    createClient: nodeRealtimeClient,
  });
  watcher.start();
  try {
    await waitFor(() => rooms.every((r) => drained.has(r.roomId)), 'every room subscribed');
    const latencies: number[] = [];
    for (let i = 0; i < count; i += 1) {
      const content = `latency ${i}`;
      const sent = performance.now();
      await control('/control/messages', { room_id: 'global', sender: '바람개비', content });
      await waitFor(() => received.has(content), content, 10_000);
      latencies.push(received.get(content)! - sent);
    }
    latencies.sort((a, b) => a - b);
    const median = percentile(latencies, 50);
    const p95 = percentile(latencies, 95);
    process.stdout.write(
      `broadcast-latency: ${count} messages, median ${median.toFixed(1)} ms, p95 ${p95.toFixed(1)} ms, ` +
        `max ${latencies[latencies.length - 1].toFixed(1)} ms (goal: median <= 30 ms)\n`,
    );
    expect(latencies).toHaveLength(count);
  } finally {
    watcher.stop();
  }
});
