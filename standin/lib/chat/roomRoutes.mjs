// Room operations: the room list, unread totals, one-to-one rooms, group leave, mutes,
// mention suggestions, presence, the realtime token and the support contact.
import { fail, readJson } from '../httpUtil.mjs';
import { authenticate } from '../auth.mjs';
import { randomText } from '../secrets.mjs';
import {
  GLOBAL_ROOM, UNREAD_CAP, makeRoom, roomKind, isMember, listedRooms, roomRow, dmListRow, unreadIn,
  mutedSet, dmEnabledFor, lastReadOf,
} from './rooms.mjs';
import { isText } from './validate.mjs';
import { hitRate } from './rateLimit.mjs';
import { dmRoomId } from '../seed.mjs';

function rooms(svc, req) {
  const { user } = authenticate(svc, req);
  if (svc.state.switches.rooms_404) fail(404, 'not_found');
  const enabled = dmEnabledFor(svc, user);
  const listed = listedRooms(svc, user);
  const items = [roomRow(svc, listed.global, user)];
  if (enabled) for (const r of listed.dms) items.push(roomRow(svc, r, user));
  return { items, groupRooms: listed.groups.map((r) => roomRow(svc, r, user)), dmEnabled: enabled };
}

function dmRooms(svc, req) {
  const { user } = authenticate(svc, req);
  if (svc.state.switches.dm_rooms_503 || !dmEnabledFor(svc, user)) fail(503, 'feature_disabled');
  return { items: listedRooms(svc, user).dms.map((r) => dmListRow(svc, r, user)) };
}

function unread(svc, req) {
  const { user } = authenticate(svc, req);
  let capped = false;
  const cap = (n) => {
    if (n > UNREAD_CAP) capped = true;
    return Math.min(n, UNREAD_CAP);
  };
  const listed = listedRooms(svc, user);
  const global = cap(unreadIn(svc, listed.global, user.id));
  const dm = cap(dmEnabledFor(svc, user) ? listed.dms.reduce((n, r) => n + unreadIn(svc, r, user.id), 0) : 0);
  const group = cap(listed.groups.reduce((n, r) => n + unreadIn(svc, r, user.id), 0));
  return {
    total_unread_count: cap(global + dm),
    unread_count: global,
    group_unread_count: group,
    dm_unread_count: dm,
    unread_capped: capped,
    last_read_seq: lastReadOf(svc, GLOBAL_ROOM, user.id),
  };
}

function dayKey(svc) {
  return new Date(svc.now()).toISOString().slice(0, 10);
}

async function openDm(svc, req) {
  const { user } = authenticate(svc, req);
  const body = await readJson(req);
  if (!dmEnabledFor(svc, user)) fail(503, 'feature_disabled');
  if (!user.nickname || user.reason === 'onboarding_incomplete') fail(400, 'nickname_not_set');
  if (!isText(body.targetUserId) || body.targetUserId === '') fail(404, 'target_not_found');
  if (body.targetUserId === user.id) fail(400, 'self_dm_not_allowed');
  const target = svc.state.users.get(body.targetUserId);
  if (!target || target.reason) fail(404, 'target_not_found');
  if (target.blocks.has(user.id) || user.blocks.has(target.id)) fail(403, 'blocked');
  const id = dmRoomId(user.id, target.id);
  let room = svc.state.rooms.get(id);
  if (!room) {
    const key = `${user.id}|${dayKey(svc)}`;
    const opened = svc.state.rate.dmOpens.get(key) ?? 0;
    if (opened >= svc.state.switches.dm_daily_limit) fail(429, 'dm_daily_limit_exceeded', { limit: svc.state.switches.dm_daily_limit });
    svc.state.rate.dmOpens.set(key, opened + 1);
    room = makeRoom(id, 'dm', { members: [user.id, target.id], slug: `dm${++svc.state.dmSlugCounter}`, createdAt: new Date(svc.now()).toISOString() });
    svc.state.rooms.set(id, room);
  }
  room.left.delete(user.id);
  room.hidden.delete(user.id);
  return { roomId: id, peer: { nickname: target.nickname } };
}

// The one-to-one room named by `roomId` for a member of it.
function ownDm(svc, user, roomId) {
  if (!isText(roomId) || roomKind(roomId) !== 'dm') fail(400, 'invalid_room');
  const room = svc.state.rooms.get(roomId);
  if (!room || !isMember(room, user.id)) fail(403, 'not_room_member');
  return room;
}

async function hideDm(svc, req) {
  const { user } = authenticate(svc, req);
  const room = ownDm(svc, user, (await readJson(req)).roomId);
  room.hidden.add(user.id);
  return { ok: true };
}

async function leaveDm(svc, req) {
  const { user } = authenticate(svc, req);
  const room = ownDm(svc, user, (await readJson(req)).roomId);
  room.left.add(user.id);
  room.hidden.add(user.id);
  mutedSet(svc, user.id).delete(room.id);
  return { ok: true };
}

async function leaveGroup(svc, req) {
  const { user } = authenticate(svc, req);
  const roomId = (await readJson(req)).room_id;
  if (!isText(roomId) || roomKind(roomId) !== 'group') fail(400, 'invalid_room');
  const room = svc.state.rooms.get(roomId);
  if (!room || !isMember(room, user.id)) fail(403, 'not_room_member');
  room.left.add(user.id);
  mutedSet(svc, user.id).delete(room.id);
  return { ok: true };
}

async function mute(svc, req) {
  const { user } = authenticate(svc, req);
  const body = await readJson(req);
  const kind = isText(body.roomId) ? roomKind(body.roomId) : null;
  if (kind !== 'dm' && kind !== 'group') fail(400, 'invalid_room');
  if (typeof body.muted !== 'boolean') fail(400, 'invalid_muted');
  const room = svc.state.rooms.get(body.roomId);
  if (!room) fail(404, 'room_not_found');
  if (!isMember(room, user.id)) fail(403, 'not_room_member');
  const set = mutedSet(svc, user.id);
  const limit = svc.state.switches.mute_limit;
  if (body.muted && !set.has(room.id) && set.size >= limit) fail(409, 'mute_limit', { limit });
  if (body.muted) set.add(room.id);
  else set.delete(room.id);
  return { muted: body.muted };
}

function suggestions(svc, req, _params, url) {
  const { user } = authenticate(svc, req);
  const q = (url.searchParams.get('q') ?? '').trim().toLowerCase();
  if (!q) return { users: [] };
  const roomId = url.searchParams.get('room_id');
  let pool;
  if (roomId) {
    const room = svc.state.rooms.get(roomId);
    if (!room || !isMember(room, user.id)) fail(403, 'not_room_member');
    pool = room.kind === 'global' ? [...svc.state.users.keys()] : [...room.members].filter((id) => !room.left.has(id));
  } else {
    pool = [...svc.state.users.keys()];
  }
  const found = pool
    .map((id) => svc.state.users.get(id))
    .filter((u) => u && u.id !== user.id && !u.reason && u.nickname && u.nickname.toLowerCase().includes(q));
  found.sort((a, b) => Number(!a.nickname.toLowerCase().startsWith(q)) - Number(!b.nickname.toLowerCase().startsWith(q)));
  return { users: found.slice(0, 10).map((u) => ({ userId: u.id, nickname: u.nickname })) };
}

async function presence(svc, req) {
  const { user } = authenticate(svc, req);
  const body = await readJson(req);
  if (body.state !== 'active' && body.state !== 'idle') fail(400, 'invalid_state');
  const prev = svc.state.presence.get(user.id);
  svc.state.presence.set(user.id, {
    state: body.state,
    at: new Date(svc.now()).toISOString(),
    reports: (prev?.reports ?? 0) + 1,
    history: [...(prev?.history ?? []), { state: body.state, at: new Date(svc.now()).toISOString() }].slice(-20),
  });
  return { ok: true };
}

function realtimeToken(svc, req) {
  const { user } = authenticate(svc, req);
  const status = svc.state.switches.realtime_token_status;
  if (status === 503) fail(503, 'realtime_unavailable');
  if (status === 403) fail(403, 'forbidden');
  const token = 'rt_' + randomText(32);
  const expiresIn = svc.state.switches.realtime_token_ttl_s;
  svc.state.realtimeTokens.set(token, { userId: user.id, issuedAt: svc.now(), expiresAt: svc.now() + expiresIn * 1000 });
  return { token, expiresIn };
}

async function supportContact(svc, req) {
  const { user } = authenticate(svc, req);
  const body = await readJson(req);
  if (!isText(body.category) || !body.category || !isText(body.message) || !body.message.trim()) fail(400, 'invalid_contact');
  if (body.message.length > 2000) fail(400, 'content_too_long', { limit: 2000 });
  const wait = hitRate(svc, svc.state.rate.reports, `contact|${user.id}`, 5, 60000);
  if (wait > 0) fail(429, 'rate_limited', { retryAfter: wait });
  svc.state.supportContacts.push({ user_id: user.id, category: body.category, message: body.message, at: new Date(svc.now()).toISOString() });
  return { ok: true };
}

export const roomRoutes = [
  ['GET', '/api/chat/rooms', rooms],
  ['GET', '/api/chat/dm/rooms', dmRooms],
  ['GET', '/api/chat/unread', unread],
  ['POST', '/api/chat/dm/open', openDm],
  ['POST', '/api/chat/dm/hide', hideDm],
  ['POST', '/api/chat/dm/leave', leaveDm],
  ['POST', '/api/chat/group/leave', leaveGroup],
  ['POST', '/api/chat/rooms/mute', mute],
  ['GET', '/api/chat/mention-suggestions', suggestions],
  ['POST', '/api/chat/presence', presence],
  ['POST', '/api/chat/realtime-token', realtimeToken],
  ['POST', '/api/chat/support-contact', supportContact],
];
