// The posts of bench/host-busy and the bare page's feed in the host's rhythm.
//   busy-post.mjs standin CONTROL_URL COUNT RATE   posts COUNT messages at RATE a second to the
//                                                  global room as another member; prints
//                                                  "first <unix ns>" at the first post and
//                                                  "done <unix ns>" after the last
//   busy-post.mjs drains CONTROL_URL POST_OUT SEQ0 COUNT
//                                                  the host's room drains during those posts, from
//                                                  the stand-in's page log: the messages seq
//                                                  SEQ0+1 … SEQ0+COUNT as each drain first answered
//                                                  them, with the answer's time since the first
//                                                  post (JSON on stdout)
//   busy-post.mjs replay DRAINS_FILE               the same rows over a WebSocket on loopback,
//                                                  one message per drain at the same times (prints
//                                                  "port N", starts on the first connection)
// The replay prints "first" as it starts and "done" where the last post was. It then sends one
// more row, the member's own, 4 s later, and prints "last <unix ns>" as it does.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(new URL('../../standin/package.json', import.meta.url));
const [mode, ...rest] = process.argv.slice(2);
const nowNs = () => (BigInt(Date.now()) * 1_000_000n + process.hrtime.bigint() % 1_000_000n).toString();
const text = (i) => `부하 시험 메시지 ${i}번: 오늘 저녁 모임은 일곱 시에 시작해요. 늦지 않게 와 주세요!`;
const sleepUntil = async (due) => {
  const wait = due - performance.now();
  if (wait > 0) await new Promise((resolve) => setTimeout(resolve, wait));
};

if (mode === 'standin') {
  const [control, count, rate] = rest;
  const start = performance.now();
  console.log(`first ${nowNs()}`);
  for (let i = 1; i <= Number(count); i++) {
    await sleepUntil(start + ((i - 1) * 1000) / Number(rate));
    const answer = await fetch(`${control}/control/messages`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ room_id: 'global', sender: '바람개비', content: text(i) }),
    });
    if (!answer.ok) throw new Error(`post ${i}: ${answer.status}`);
  }
  console.log(`done ${nowNs()}`);
} else if (mode === 'drains') {
  const [control, postOut, seq0, count] = rest;
  const lines = readFileSync(postOut, 'utf8');
  const atMs = (word) => Number(BigInt(new RegExp(`^${word} (\\d+)$`, 'm').exec(lines)[1]) / 1_000_000n);
  const first = atMs('first');
  const last = Number(seq0) + Number(count);
  const answer = await fetch(`${control}/control/message-pages`);
  if (!answer.ok) throw new Error(`message pages: ${answer.status}`);
  const { pages } = await answer.json();
  // A drain asks for what follows the newest row shown; rows a later drain answers again were
  // appended already.
  const seen = new Set();
  const drains = [];
  for (const page of pages) {
    if (page.room_id !== 'global' || page.after === undefined) continue;
    const fresh = page.seqs.filter((seq) => seq > Number(seq0) && seq <= last && !seen.has(seq));
    if (fresh.length === 0) continue;
    for (const seq of fresh) seen.add(seq);
    drains.push({ at_ms: Date.parse(page.at) - first, rows: fresh.map((seq) => seq - Number(seq0)) });
  }
  console.log(JSON.stringify({ end_ms: atMs('done') - first, count: Number(count), drains }));
} else if (mode === 'replay') {
  const { end_ms: endMs, count, drains } = JSON.parse(readFileSync(rest[0], 'utf8'));
  const { WebSocketServer } = require('ws');
  const server = new WebSocketServer({ host: '127.0.0.1', port: 0 });
  server.on('listening', () => console.log(`port ${server.address().port}`));
  server.once('connection', async (socket) => {
    const start = performance.now();
    console.log(`first ${nowNs()}`);
    for (const drain of drains) {
      await sleepUntil(start + drain.at_ms);
      const at = new Date().toISOString();
      socket.send(JSON.stringify(drain.rows.map((i) => ({ seq: i, sender: '바람개비', content: text(i), at }))));
    }
    await sleepUntil(start + endMs);
    console.log(`done ${nowNs()}`);
    await sleepUntil(performance.now() + 4000);
    console.log(`last ${nowNs()}`);
    socket.send(JSON.stringify([{ seq: count + 1, sender: '나', content: '끝', at: new Date().toISOString(), mine: true }]));
    await sleepUntil(performance.now() + 1000);
    server.close();
    socket.close();
  });
} else {
  console.error('usage: busy-post.mjs standin CONTROL_URL COUNT RATE | drains CONTROL_URL POST_OUT SEQ0 COUNT | replay DRAINS_FILE');
  process.exit(2);
}
