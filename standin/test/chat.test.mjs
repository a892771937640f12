import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from './helpers.mjs';

let s;
let token;
before(async () => (s = await launch()));
after(() => s.close());
beforeEach(async () => {
  await s.control('/control/reset', {});
  token = await s.signIn('하늘별');
});

const get = (path) => s.api('GET', path, { token });
const seqs = (res) => res.json.items.map((m) => m.seq);
const range = (a, b) => Array.from({ length: b - a + 1 }, (_, i) => a + i);

test('global paging: newest, before, after and around, with nextCursor only while more exist', async () => {
  // Seq 1150 is moderated and never listed.
  const cases = [
    ['', range(1151, 1200), 1151],
    ['limit=1', [1200], 1200],
    ['before=4&limit=50', [1, 2, 3], null],
    ['before=54&limit=50', range(4, 53), 4],
    ['before=1152&limit=3', [1148, 1149, 1151], 1148],
    ['after=1195&limit=100', range(1196, 1200), null],
    ['after=1200&limit=100', [], null],
    ['after=1100&limit=50', [...range(1101, 1149), 1151], 1151],
    ['around=600&limit=5', range(598, 602), 598],
    ['around=2&limit=6', range(1, 6), null],
    ['limit=500', range(1100, 1200).filter((n) => n !== 1150), 1100],
  ];
  for (const [query, want, cursor] of cases) {
    const res = await get(`/chat/messages?${query}`);
    assert.equal(res.status, 200, query);
    assert.deepEqual(seqs(res), want, query);
    assert.equal(res.json.nextCursor, cursor, query);
  }
});

test('the page log holds every answered page with its query, seqs and time, and a reset forgets it', async () => {
  const since = Date.now();
  await get('/chat/messages?after=1195&limit=100');
  await s.control('/control/messages', { room_id: 'group:study', sender: '바람개비', content: '새 글' });
  await get('/chat/messages?room_id=group%3Astudy&after=60');
  await get('/chat/messages?room_id=group%3Astaff');
  await get('/chat/messages?after=x');
  const { json } = await s.control('/control/message-pages');
  assert.deepEqual(
    json.pages.map(({ at: _at, ...page }) => page),
    [
      { room_id: 'global', after: 1195, limit: 100, seqs: range(1196, 1200) },
      { room_id: 'group:study', after: 60, limit: 50, seqs: [61] },
    ],
    'refused requests are not pages',
  );
  for (const page of json.pages) assert.ok(Date.parse(page.at) >= since - 1000, page.at);
  await s.control('/control/reset', {});
  assert.deepEqual((await s.control('/control/message-pages')).json.pages, []);
});

test('room access: a non-member gets 403 not_room_member, also after leaving a group', async () => {
  assert.equal((await get('/chat/messages?room_id=group%3Astaff')).json.error, 'not_room_member');
  assert.equal((await get('/chat/messages?room_id=group%3Astudy&limit=1')).status, 200);
  await s.api('POST', '/chat/group/leave', { token, body: { room_id: 'group:study' } });
  const after = await get('/chat/messages?room_id=group%3Astudy&limit=1');
  assert.equal(after.status, 403);
  assert.equal(after.json.error, 'not_room_member');
  const rooms = (await get('/chat/rooms')).json;
  assert.ok(!rooms.groupRooms.some((r) => r.roomId === 'group:study'));
});

test('last read is a monotonic maximum and 0 answers the held value; read counts never drop', async () => {
  const patch = (n) => s.api('PATCH', '/chat/last-read', { token, body: { last_read_seq: n } });
  assert.equal((await patch(0)).json.last_read_seq, 1170);
  assert.equal((await patch(1180)).json.last_read_seq, 1180);
  assert.equal((await patch(1175)).json.last_read_seq, 1180);
  assert.equal((await patch(99999)).json.last_read_seq, 1200, 'never past the newest message');
  assert.equal((await patch(-1)).status, 400);

  const counts = async () => (await get('/chat/read-counts?seqs=1190%2C1200')).json.counts;
  const before = await counts();
  const other = await s.signIn('구름빵');
  await s.api('PATCH', '/chat/last-read', { token: other, body: { last_read_seq: 1200 } });
  await s.api('PATCH', '/chat/last-read', { token: other, body: { last_read_seq: 1 } });
  const afterRead = await counts();
  for (const seq of ['1190', '1200']) assert.ok(afterRead[seq] >= before[seq], seq);
  assert.equal((await get('/chat/read-counts?seqs=' + Array(51).fill(1).join('%2C'))).status, 400);
});

test('unread: global and one-to-one rooms make the total, group rooms are counted apart', async () => {
  const u = (await get('/chat/unread')).json;
  const rooms = (await get('/chat/rooms')).json;
  const dmSum = rooms.items.filter((r) => r.kind === 'dm').reduce((n, r) => n + r.unreadCount, 0);
  const groupSum = rooms.groupRooms.reduce((n, r) => n + r.unreadCount, 0);
  assert.equal(u.unread_count, rooms.items[0].unreadCount);
  assert.equal(u.dm_unread_count, dmSum);
  assert.equal(u.group_unread_count, groupSum);
  assert.equal(u.total_unread_count, u.unread_count + u.dm_unread_count);
  await s.control('/control/messages', { room_id: 'group:music', sender: '바람개비', content: '새 곡 추천' });
  await s.control('/control/messages', { room_id: 'global', sender: '하늘별', content: '내 글은 안 읽은 글이 아님' });
  const next = (await get('/chat/unread')).json;
  assert.equal(next.group_unread_count, u.group_unread_count + 1);
  assert.equal(next.unread_count, u.unread_count);
  const far = (await s.api('GET', '/chat/unread', { token: await s.signIn('말없는곰') })).json;
  assert.equal(far.unread_capped, true);
  assert.equal(far.unread_count, 999);
});

test('sending: validation codes, soft warning, idempotent client_msg_id and the rate limit', async () => {
  const send = (body) => s.api('POST', '/chat/messages', { token, body });
  const refusals = [
    [{ content: 'x' }, 400, 'invalid_client_msg_id'],
    [{ client_msg_id: 'a/b', content: 'x' }, 400, 'invalid_client_msg_id'],
    [{ client_msg_id: 'c1', content: '  ' }, 400, 'content_or_media_required'],
    [{ client_msg_id: 'c2', content: 'x'.repeat(1001) }, 400, 'content_too_long'],
    [{ client_msg_id: 'c3', content: 'x', mentions: Array(6).fill({ userId: 'u', nickname: 'n' }) }, 400, 'mentions_limit_exceeded'],
    [{ client_msg_id: 'c4', content: 'x', media: [{ path: 'chat/someone/else.jpg', width: 1, height: 1, blur: '' }] }, 400, 'invalid_media'],
    [{ client_msg_id: 'c5', content: 'x', room_id: 'group:staff' }, 403, 'not_room_member'],
  ];
  for (const [body, status, code] of refusals) {
    const res = await send(body);
    assert.equal(res.status, status, code);
    assert.equal(res.json.error, code);
  }
  const long = await send({ client_msg_id: 'c1b', content: 'x'.repeat(1000) });
  assert.equal(long.status, 200, JSON.stringify(long.json));

  const held = await send({ client_msg_id: 'w1', content: '경고테스트 문장' });
  assert.deepEqual([held.json.soft_warn, held.json.client_msg_id], [true, 'w1']);
  const forced = await send({ client_msg_id: 'w1', content: '경고테스트 문장', force: true });
  assert.equal(forced.json.content, '경고테스트 문장');

  const first = await send({ client_msg_id: 'same', content: '한 번만' });
  const again = await send({ client_msg_id: 'same', content: '한 번만' });
  assert.equal(again.json.seq, first.json.seq);
  assert.equal((await get('/chat/messages?limit=1')).json.items[0].seq, first.json.seq);

  await s.control('/control/reset', {});
  token = await s.signIn('하늘별');
  await s.control('/control/switches', { send_rate_count: 1, send_rate_window_s: 30 });
  assert.equal((await send({ client_msg_id: 'r1', content: '하나' })).status, 200);
  const limited = await send({ client_msg_id: 'r2', content: '둘' });
  assert.equal(limited.status, 429);
  assert.equal(limited.json.error, 'rate_limited');
  assert.ok(limited.json.retryAfter > 0);
});

test('one-to-one rooms: open reuses the room, hide and leave take it off the list, refusals have codes', async () => {
  const open = (targetUserId) => s.api('POST', '/chat/dm/open', { token, body: { targetUserId } });
  const listed = async () => (await get('/chat/dm/rooms')).json.items.map((r) => r.roomId);
  const a = await open('65f1a0000000000000000002');
  assert.equal(a.json.roomId, 'dm:65f1a0000000000000000001_65f1a0000000000000000002');
  const fresh = await open('65f1a0000000000000000006');
  assert.match(fresh.json.roomId, /^dm:/);
  assert.equal((await open('65f1a0000000000000000006')).json.roomId, fresh.json.roomId);
  for (const [target, code] of [['65f1a0000000000000000001', 'self_dm_not_allowed'], ['nobody', 'target_not_found'], ['65f1a0000000000000000008', 'blocked']]) {
    assert.equal((await open(target)).json.error, code);
  }
  await s.api('POST', '/chat/dm/hide', { token, body: { roomId: a.json.roomId } });
  assert.ok(!(await listed()).includes(a.json.roomId));
  await s.control('/control/messages', { room_id: a.json.roomId, sender: '바람개비', content: '다시 보여요' });
  assert.ok((await listed()).includes(a.json.roomId), 'a new message from the peer brings a hidden room back');
  await s.api('POST', '/chat/dm/leave', { token, body: { roomId: a.json.roomId } });
  assert.equal((await get(`/chat/messages?room_id=${encodeURIComponent(a.json.roomId)}`)).status, 403);
  await s.control('/control/switches', { dm_disabled_users: ['하늘별'] });
  assert.equal((await get('/chat/dm/rooms')).json.error, 'feature_disabled');
  assert.equal((await get('/chat/rooms')).json.dmEnabled, false);
});

test('mutes hold per member up to the limit', async () => {
  const mute = (roomId, muted) => s.api('POST', '/chat/rooms/mute', { token, body: { roomId, muted } });
  await s.control('/control/switches', { mute_limit: 3 }); // two rooms are muted in the seed
  assert.deepEqual((await mute('group:music', true)).json, { muted: true });
  const over = await mute('group:study', true);
  assert.equal(over.status, 409);
  assert.equal(over.json.error, 'mute_limit');
  assert.equal((await mute('group:music', true)).status, 200, 'muting a muted room again is no new mute');
  assert.equal((await mute('global', true)).json.error, 'invalid_room');
  assert.equal((await mute('group:staff', true)).status, 403);
  const rows = (await get('/chat/rooms')).json.groupRooms;
  assert.equal(rows.find((r) => r.roomId === 'group:music').muted, true);
});

test('search: newest first across rooms, cursor pages without overlap, 2-50 characters', async () => {
  const seen = new Set();
  let before = null;
  let pages = 0;
  do {
    const res = await get(`/chat/search?q=${encodeURIComponent('커피')}&limit=50&room_id=global${before ? `&before=${encodeURIComponent(before)}` : ''}`);
    assert.equal(res.status, 200);
    const times = res.json.items.map((h) => h.created_at);
    assert.deepEqual(times, [...times].sort().reverse());
    for (const h of res.json.items) {
      assert.ok(!seen.has(h.id));
      seen.add(h.id);
    }
    before = res.json.nextCursor;
    pages++;
  } while (before && pages < 10);
  assert.ok(seen.size > 200, `${seen.size} hits`);
  assert.equal((await get('/chat/search?q=x&include_group_rooms=1')).json.error, 'invalid_query');
  const all = await get(`/chat/search?q=${encodeURIComponent('안녕하세요')}&limit=50&include_group_rooms=1`);
  assert.ok(all.json.items.some((h) => h.room_id.startsWith('group:')));
});

test('reactions toggle, reports refuse repeats, delete is for the sender only', async () => {
  const id = 'm_global_1199';
  const first = await s.api('POST', `/chat/messages/${id}/reaction`, { token });
  const second = await s.api('POST', `/chat/messages/${id}/reaction`, { token });
  assert.equal(first.json.reacted, true);
  assert.deepEqual(second.json, { count: first.json.count - 1, reacted: false });
  assert.equal((await s.api('POST', '/chat/messages/nope/reaction', { token })).json.error, 'message_not_found');

  const report = (mid) => s.api('POST', `/chat/messages/${mid}/report`, { token, body: { reason: 'spam' } });
  assert.equal((await report(id)).status, 200);
  assert.equal((await report(id)).json.error, 'already_reported');
  assert.equal((await report('m_global_1198')).status, 429, 'one report a minute');

  const mine = await s.api('POST', '/chat/messages', { token, body: { client_msg_id: 'del-1', content: '지울 글' } });
  const theirs = (await s.control('/control/messages', { room_id: 'global', sender: '바람개비', content: '남의 글' })).json;
  assert.equal((await s.api('DELETE', `/chat/messages/${theirs.id}`, { token })).json.error, 'not_message_owner');
  assert.deepEqual((await s.api('DELETE', `/chat/messages/${mine.json.id}`, { token })).json, { seq: mine.json.seq });
  assert.equal((await s.api('DELETE', `/chat/messages/${mine.json.id}`, { token })).json.error, 'message_not_found');
  assert.ok(!seqs(await get('/chat/messages?limit=5')).includes(mine.json.seq));
});
