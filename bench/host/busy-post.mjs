// The posts of bench/host-busy, paced the same for both sides: COUNT messages at RATE a second.
//   busy-post.mjs standin CONTROL_URL COUNT RATE   posts to the global room as another member
//   busy-post.mjs feed COUNT RATE                  the same rows over a WebSocket on loopback
//                                                  (prints "port N", starts on the first connection)
// Prints "first <unix ns>" at the first post and "done <unix ns>" after the last. The feed then
// sends one more row, the member's own, 4 s later, and prints "last <unix ns>" as it does.
import { createRequire } from 'node:module';

const require = createRequire(new URL('../../standin/package.json', import.meta.url));
const [mode, ...rest] = process.argv.slice(2);
const nowNs = () => (BigInt(Date.now()) * 1_000_000n + process.hrtime.bigint() % 1_000_000n).toString();
const text = (i) => `부하 시험 메시지 ${i}번: 오늘 저녁 모임은 일곱 시에 시작해요. 늦지 않게 와 주세요!`;

async function paced(count, rate, send) {
  const start = performance.now();
  console.log(`first ${nowNs()}`);
  for (let i = 1; i <= count; i++) {
    const due = start + ((i - 1) * 1000) / rate;
    const wait = due - performance.now();
    if (wait > 0) await new Promise((resolve) => setTimeout(resolve, wait));
    await send(i);
  }
  console.log(`done ${nowNs()}`);
}

if (mode === 'standin') {
  const [control, count, rate] = rest;
  await paced(Number(count), Number(rate), async (i) => {
    const answer = await fetch(`${control}/control/messages`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ room_id: 'global', sender: '바람개비', content: text(i) }),
    });
    if (!answer.ok) throw new Error(`post ${i}: ${answer.status}`);
  });
} else if (mode === 'feed') {
  const [count, rate] = rest;
  const { WebSocketServer } = require('ws');
  const server = new WebSocketServer({ host: '127.0.0.1', port: 0 });
  server.on('listening', () => console.log(`port ${server.address().port}`));
  server.once('connection', async (socket) => {
    await paced(Number(count), Number(rate), async (i) => {
      socket.send(JSON.stringify({ seq: i, sender: '바람개비', content: text(i), at: new Date().toISOString() }));
    });
    await new Promise((resolve) => setTimeout(resolve, 4000));
    console.log(`last ${nowNs()}`);
    socket.send(JSON.stringify({ seq: Number(count) + 1, sender: '나', content: '끝', at: new Date().toISOString(), mine: true }));
    await new Promise((resolve) => setTimeout(resolve, 1000));
    server.close();
    socket.close();
  });
} else {
  console.error('usage: busy-post.mjs standin CONTROL_URL COUNT RATE | feed COUNT RATE');
  process.exit(2);
}
