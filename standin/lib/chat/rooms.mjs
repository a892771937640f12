// Rooms: who may see them, their rows in the room list, unread arithmetic and message records.
import { fail } from '../httpUtil.mjs';

export const GLOBAL_ROOM = 'global';
export const UNREAD_CAP = 999;

export function roomKind(roomId) {
  if (roomId === GLOBAL_ROOM) return 'global';
  if (roomId.startsWith('dm:')) return 'dm';
  if (roomId.startsWith('group:')) return 'group';
  return null;
}

export function makeRoom(id, kind, { name = '', members = [], slug, createdAt }) {
  return {
    id,
    kind,
    name,
    slug,
    createdAt,
    members: new Set(members), // everyone who ever belonged (read counts never drop)
    left: new Set(),
    hidden: new Set(),
    messages: [], // ascending seq; deleted and moderated ones stay, flagged
    byClientId: new Map(),
    lastSeq: 0,
  };
}

export function isMember(room, userId) {
  if (room.kind === 'global') return true;
  return room.members.has(userId) && !room.left.has(userId);
}

// The room named by a request's room parameter (absent: the global room), or 403 not_room_member.
export function roomForUser(svc, user, roomIdParam) {
  const roomId = roomIdParam === undefined || roomIdParam === null || roomIdParam === '' ? GLOBAL_ROOM : String(roomIdParam);
  const room = svc.state.rooms.get(roomId);
  if (!room || !isMember(room, user.id)) fail(403, 'not_room_member');
  return room;
}

export function visibleMessages(room) {
  return room.messages.filter((m) => !m.deleted && !m.moderated);
}

export function findMessage(svc, messageId) {
  const ref = svc.state.messageIndex.get(messageId);
  if (!ref) return null;
  const room = svc.state.rooms.get(ref.roomId);
  const msg = room?.messages.find((m) => m.id === messageId);
  return msg ? { room, msg } : null;
}

export function lastReadOf(svc, roomId, userId) {
  return svc.state.lastRead.get(`${roomId}|${userId}`) ?? 0;
}

export function setLastRead(svc, roomId, userId, seq) {
  const key = `${roomId}|${userId}`;
  const held = Math.max(svc.state.lastRead.get(key) ?? 0, seq);
  svc.state.lastRead.set(key, held);
  return held;
}

export function unreadIn(svc, room, userId) {
  const from = lastReadOf(svc, room.id, userId);
  let n = 0;
  for (let i = room.messages.length - 1; i >= 0; i--) {
    const m = room.messages[i];
    if (m.seq <= from) break;
    if (!m.deleted && !m.moderated && m.sender_id !== userId) n++;
  }
  return n;
}

export function mutedSet(svc, userId) {
  let set = svc.state.mutes.get(userId);
  if (!set) {
    set = new Set();
    svc.state.mutes.set(userId, set);
  }
  return set;
}

export function dmPeer(svc, room, userId) {
  for (const id of room.members) if (id !== userId) return svc.state.users.get(id) ?? null;
  return null;
}

export function mediaKindOf(msg) {
  if (!msg.media || msg.media.length === 0) return null;
  return msg.media.some((m) => m.type === 'video') ? 'video' : 'image';
}

function excerptOf(msg) {
  if (msg.content) return msg.content.slice(0, 80);
  const kind = mediaKindOf(msg);
  return kind === 'video' ? '동영상' : kind === 'image' ? '사진' : '';
}

export function lastMessageOf(room) {
  for (let i = room.messages.length - 1; i >= 0; i--) {
    const m = room.messages[i];
    if (m.deleted || m.moderated) continue;
    return { seq: m.seq, excerpt: excerptOf(m), created_at: m.created_at, sender_nickname: m.sender_nickname ?? null };
  }
  return null;
}

export function dmEnabledFor(svc, user) {
  const s = svc.state.switches;
  return s.dm_enabled === true && !s.dm_disabled_users.includes(user.nickname);
}

// Rooms listed for a member: dm rooms neither left nor hidden.
export function listedRooms(svc, user) {
  const out = { global: svc.state.rooms.get(GLOBAL_ROOM), groups: [], dms: [] };
  for (const room of svc.state.rooms.values()) {
    if (!isMember(room, user.id)) continue;
    if (room.kind === 'group') out.groups.push(room);
    else if (room.kind === 'dm' && !room.hidden.has(user.id)) out.dms.push(room);
  }
  const recency = (r) => lastMessageOf(r)?.created_at ?? r.createdAt;
  out.dms.sort((a, b) => (recency(a) < recency(b) ? 1 : recency(a) > recency(b) ? -1 : 0));
  return out;
}

export function roomRow(svc, room, user) {
  const raw = unreadIn(svc, room, user.id);
  const row = { kind: room.kind, roomId: room.id };
  if (room.kind === 'group') row.name = room.name;
  if (room.kind === 'dm') {
    const peer = dmPeer(svc, room, user.id);
    row.peer = { nickname: peer?.nickname ?? '', profileImage: peer?.avatar_url ?? null };
  }
  row.lastMessage = lastMessageOf(room);
  row.unreadCount = Math.min(raw, UNREAD_CAP);
  if (room.kind !== 'dm') row.unreadCapped = raw > UNREAD_CAP;
  if (room.kind !== 'global') row.muted = mutedSet(svc, user.id).has(room.id);
  return row;
}

export function dmListRow(svc, room, user) {
  const { kind: _kind, unreadCapped: _c, ...rest } = roomRow(svc, room, user);
  return rest;
}

// A message as the given member sees it.
export function messageRecord(msg, viewerId) {
  const out = {
    id: msg.id,
    seq: msg.seq,
    room_id: msg.room_id,
    sender_id: msg.sender_id,
    sender_nickname: msg.sender_nickname,
    sender_avatar_url: msg.sender_avatar_url,
    content: msg.content,
    media_expired: msg.media_expired,
    mentions: msg.mentions,
    reply_to: msg.reply_to,
    created_at: msg.created_at,
    client_msg_id: msg.client_msg_id,
    sender_level: msg.sender_level,
    sender_title: msg.sender_title,
    sender_weekly_badge: msg.sender_weekly_badge,
  };
  if (msg.media && msg.media.length) out.media = msg.media;
  if (!msg.system) {
    out.reaction_count = msg.reactions.size;
    out.reacted = msg.reactions.has(viewerId);
  }
  return out;
}
