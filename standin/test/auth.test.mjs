import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from './helpers.mjs';

let s;
before(async () => (s = await launch()));
after(() => s.close());
beforeEach(() => s.control('/control/reset', {}));

const exchange = (ticket) => s.api('POST', '/auth/desktop/exchange', { body: { ticket } });
const ticketFor = async (user) => (await s.control('/control/ticket', { user })).json.ticket;

test('a ticket signs in once; used, unknown, malformed and expired tickets answer invalid_ticket', async () => {
  const ticket = await ticketFor('하늘별');
  const first = await exchange(`  ${ticket}\n`);
  assert.equal(first.status, 200);
  assert.match(first.json.desktop_jwt, /^qbd_/);
  for (const [label, t] of [['used', ticket], ['unknown', 'x'.repeat(32)], ['too short', 'x'.repeat(15)], ['too long', 'x'.repeat(129)]]) {
    const res = await exchange(t);
    assert.ok(res.status === 400 || res.status === 401, label);
    assert.equal(res.json.error, 'invalid_ticket', label);
  }
  await s.control('/control/switches', { ticket_ttl_s: 0 });
  const expired = await exchange(await ticketFor('하늘별'));
  assert.equal(expired.json.error, 'invalid_ticket');
});

test('the session check tells eligible members from ineligible ones', async () => {
  for (const [nickname, eligible, reason] of [
    ['하늘별', true, undefined],
    ['새싹손님', false, 'onboarding_incomplete'],
    ['쉬는계정', false, 'account_inactive'],
  ]) {
    const token = await s.signIn(nickname);
    const res = await s.api('GET', '/auth/desktop/session', { token });
    assert.equal(res.status, 200);
    assert.equal(res.json.eligible, eligible, nickname);
    assert.equal(res.json.reason, reason, nickname);
    assert.equal(res.json.profile.nickname, nickname);
  }
  const token = await s.signIn('바람개비');
  await s.control('/control/members', { user: '바람개비', reason: 'account_inactive' });
  const refresh = await s.api('POST', '/auth/desktop/refresh', { token });
  assert.deepEqual([refresh.status, refresh.json.error], [403, 'account_inactive']);

  await s.control('/control/switches', { ineligible_at_exchange: true });
  const refused = await exchange(await ticketFor('쉬는계정'));
  assert.equal(refused.status, 403);
  assert.equal(refused.json.error, 'account_inactive');
});

test('refresh keeps the old token valid; expiring a member turns every token of it into 401', async () => {
  const old = await s.signIn('하늘별');
  const refreshed = await s.api('POST', '/auth/desktop/refresh', { token: old });
  assert.equal(refreshed.status, 200);
  const fresh = refreshed.json.desktop_jwt;
  assert.notEqual(fresh, old);
  for (const token of [old, fresh]) assert.equal((await s.api('GET', '/chat/unread', { token })).status, 200);

  const other = await s.signIn('바람개비');
  await s.control('/control/tokens/expire', { user: '하늘별' });
  for (const token of [old, fresh]) {
    assert.equal((await s.api('GET', '/chat/rooms', { token })).status, 401);
    assert.equal((await s.api('GET', '/auth/desktop/session', { token })).status, 401);
    assert.equal((await s.api('POST', '/auth/desktop/refresh', { token })).status, 401);
  }
  assert.equal((await s.api('GET', '/chat/rooms', { token: other })).status, 200, 'other members keep their tokens');
  await s.control('/control/tokens/revoke', { user: '바람개비' });
  assert.equal((await s.api('GET', '/chat/rooms', { token: other })).status, 401, 'revoked');
  assert.equal((await s.api('GET', '/chat/rooms')).status, 401, 'no token at all');
  const state = (await s.control('/control/state')).json;
  assert.ok(state.tokens.every((t) => !('token' in t)), 'the state view never shows token values');
});

test('faults answer the chosen status for the next requests, or close the connection', async () => {
  const token = await s.signIn('하늘별');
  await s.control('/control/faults', { method: 'GET', path: '/api/chat/rooms', status: 503, count: 2, body: { error: 'maintenance' } });
  for (let i = 0; i < 2; i++) {
    const res = await s.api('GET', '/chat/rooms', { token });
    assert.equal(res.status, 503);
    assert.equal(res.json.error, 'maintenance');
  }
  assert.equal((await s.api('GET', '/chat/rooms', { token })).status, 200);
  await s.control('/control/faults', { method: 'GET', path: '/api/auth/desktop/session', status: 0, count: 1 });
  await assert.rejects(s.api('GET', '/auth/desktop/session', { token }));
  assert.equal((await s.api('GET', '/auth/desktop/session', { token })).status, 200);
});

test('a delay holds the next answers, as usual without a status or faulted with one', async () => {
  const token = await s.signIn('하늘별');
  const timed = async (request) => {
    const started = Date.now();
    const res = await request;
    return { status: res.status, held: Date.now() - started >= 400, nickname: res.json?.profile?.nickname };
  };
  const session = () => s.api('GET', '/auth/desktop/session', { token });
  await s.control('/control/faults', { method: 'GET', path: '/api/auth/desktop/session', delay_ms: 400 });
  assert.deepEqual(await timed(session()), { status: 200, held: true, nickname: '하늘별' });
  await s.control('/control/faults', { method: 'GET', path: '/api/auth/desktop/session', delay_ms: 400, status: 503 });
  assert.deepEqual(await timed(session()), { status: 503, held: true, nickname: undefined });
  assert.equal((await session()).status, 200, 'the fault is used up');
  for (const wrong of [{ delay_ms: -1 }, { delay_ms: 0 }, { delay_ms: 1.5 }, { delay_ms: 'soon' }]) {
    const res = await s.control('/control/faults', { path: '/api/chat/rooms', ...wrong });
    assert.equal(res.status, 400, JSON.stringify(wrong));
  }
});

test('answers carry CORS headers and the client headers of each path are recorded', async () => {
  const pre = await s.request(s.ready.api + '/chat/messages', {
    method: 'OPTIONS',
    headers: { Origin: 'http://127.0.0.1:47444', 'Access-Control-Request-Method': 'PATCH', 'Access-Control-Request-Headers': 'authorization,x-sorvane-client' },
  });
  assert.equal(pre.headers['access-control-allow-origin'], 'http://127.0.0.1:47444');
  assert.match(pre.headers['access-control-allow-methods'], /PATCH/);
  assert.match(pre.headers['access-control-allow-headers'], /X-Sorvane-Client-Version/);
  const token = await s.signIn('하늘별');
  await s.api('GET', '/chat/unread', { token });
  const seen = (await s.control('/control/state')).json.last_headers['/api/chat/unread'];
  assert.deepEqual([seen.method, seen.x_sorvane_client, seen.x_sorvane_client_version, seen.authorization], ['GET', 'desktop', '0.3.18', true]);
});
