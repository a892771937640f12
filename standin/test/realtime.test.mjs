import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import WebSocket from 'ws';
import { launch } from './helpers.mjs';

let s;
before(async () => (s = await launch()));
after(() => s.close());
beforeEach(() => s.control('/control/reset', {}));

const KEY = JSON.parse(readFileSync(new URL('../../config/settings.json', import.meta.url))).realtime_publishable_key;

// A bare channel client speaking vsn 2.0.0 frames, so each frame can be checked.
async function connect(apikey = KEY) {
  const ws = new WebSocket(`${s.ready.realtime}/websocket?apikey=${encodeURIComponent(apikey)}&eventsPerSecond=5&vsn=2.0.0`, {
    ca: readFileSync(s.ready.ca),
  });
  const frames = [];
  const waiters = [];
  ws.on('message', (d) => {
    const f = JSON.parse(d.toString());
    frames.push(f);
    for (const w of [...waiters]) if (w.match(f)) {
      waiters.splice(waiters.indexOf(w), 1);
      w.resolve(f);
    }
  });
  await new Promise((resolve, reject) => {
    ws.once('open', resolve);
    ws.once('error', reject);
  });
  let ref = 0;
  const next = (match, ms = 2000) =>
    new Promise((resolve, reject) => {
      const found = frames.find(match);
      if (found) return resolve(found);
      const w = { match, resolve };
      waiters.push(w);
      setTimeout(() => reject(new Error('no such frame')), ms).unref();
    });
  const push = (topic, event, payload, { noJoinRef = false } = {}) => {
    const r = String(++ref);
    ws.send(JSON.stringify([noJoinRef ? null : r, r, topic, event, payload]));
    return r;
  };
  const join = async (room, token, config = { broadcast: { self: false }, presence: { key: '', enabled: false }, postgres_changes: [], private: true }) => {
    const r = push(`realtime:chat:${room}`, 'phx_join', { config, access_token: token });
    return (await next((f) => f[1] === r && f[3] === 'phx_reply')).at(4);
  };
  return { ws, frames, next, push, join };
}

async function realtimeToken(nickname) {
  const token = await s.signIn(nickname);
  return (await s.api('POST', '/chat/realtime-token', { token })).json.token;
}

test('joins need a private channel, a valid realtime token and membership of the room', async () => {
  const c = await connect();
  const rt = await realtimeToken('하늘별');
  const cases = [
    ['global', rt, undefined, 'ok'],
    ['group:study', rt, undefined, 'ok'],
    ['group:staff', rt, undefined, 'error'],
    ['global', 'rt_forged', undefined, 'error'],
    ['global', rt, { broadcast: { self: false }, private: false }, 'error'],
    ['dm:65f1a0000000000000000002_65f1a0000000000000000003', rt, undefined, 'error'],
  ];
  for (const [room, token, config, status] of cases) {
    const reply = await c.join(room, token, config);
    assert.equal(reply.status, status, `${room} ${status}`);
    if (status === 'error') assert.deepEqual(reply.response, { reason: 'Unauthorized' });
  }
  c.ws.close();
});

test('heartbeats are answered and stored messages, reactions and moderations reach joined channels only', async () => {
  const c = await connect();
  const rt = await realtimeToken('하늘별');
  await c.join('group:study', rt);
  const hb = c.push('phoenix', 'heartbeat', {}, { noJoinRef: true });
  const reply = await c.next((f) => f[1] === hb);
  assert.deepEqual(reply, [null, hb, 'phoenix', 'phx_reply', { status: 'ok', response: {} }]);

  await s.control('/control/messages', { room_id: 'global', sender: '바람개비', content: '전체방' });
  const posted = (await s.control('/control/messages', { room_id: 'group:study', sender: '바람개비', content: '스터디' })).json;
  await s.control('/control/reactions', { message_id: posted.id, user: '초록나무' });
  await s.control('/control/moderate', { room_id: 'group:study', seq: posted.seq, reason: 'spam' });
  const events = [];
  for (const name of ['new_message', 'reaction', 'message_moderated']) {
    events.push((await c.next((f) => f[3] === 'broadcast' && f[4].event === name)).at(4));
  }
  assert.deepEqual(events, [
    { type: 'broadcast', event: 'new_message', payload: {} },
    { type: 'broadcast', event: 'reaction', payload: { message_id: posted.id, count: 1 } },
    { type: 'broadcast', event: 'message_moderated', payload: { seq: posted.seq, id: posted.id, reason: 'spam' } },
  ]);
  assert.ok(!c.frames.some((f) => f[2] === 'realtime:chat:global'), 'nothing from a room not joined');
  c.ws.close();
});

test('a channel whose token expires is closed; an outage refuses connections for its length', async () => {
  const c = await connect();
  await c.join('global', await realtimeToken('하늘별'));
  await s.control('/control/tokens/expire', { user: '하늘별' });
  const closed = await c.next((f) => f[3] === 'phx_close');
  assert.equal(closed[2], 'realtime:chat:global');

  // Long enough that a busy machine still tries within it.
  await s.control('/control/realtime', { down_ms: 2000 });
  await new Promise((r) => c.ws.once('close', r));
  await assert.rejects(connect());
  await new Promise((r) => setTimeout(r, 2100));
  (await connect()).ws.close();
  await assert.rejects(connect('wrong key'));
});
