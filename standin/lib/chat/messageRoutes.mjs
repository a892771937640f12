// Message operations: send, pages, read state, read counts, reactions, reports, delete, mentions.
import { fail, readJson } from '../httpUtil.mjs';
import { authenticate } from '../auth.mjs';
import { roomForUser, visibleMessages, findMessage, setLastRead, isMember, messageRecord, dmPeer, dmEnabledFor } from './rooms.mjs';
import { appendMessage, publishNewMessage, toggleReaction, deleteMessage } from './store.mjs';
import { pageMessages } from './paging.mjs';
import { queryInt, isInt, isText, clamp } from './validate.mjs';
import { hitRate } from './rateLimit.mjs';

export const CONTENT_MAX = 1000;
export const MENTIONS_MAX = 5;
export const MEDIA_MAX = 5;
export const REPORT_REASONS = ['nsfw', 'spam', 'fraud', 'copyright', 'harassment', 'illegal'];
const CLIENT_MSG_ID = /^[A-Za-z0-9_-]{1,64}$/;
export const SOFT_WARN_HINT = '다른 사람이 불쾌하게 느낄 수 있는 표현이 있어요. 그래도 보낼까요?';

function readMentions(raw) {
  if (raw === undefined || raw === null) return [];
  if (!Array.isArray(raw)) fail(400, 'invalid_mentions');
  if (raw.length > MENTIONS_MAX) fail(400, 'mentions_limit_exceeded', { limit: MENTIONS_MAX });
  return raw.map((m) => {
    if (!m || !isText(m.userId) || !isText(m.nickname)) fail(400, 'invalid_mentions');
    return { userId: m.userId, nickname: m.nickname };
  });
}

function readMedia(svc, user, raw) {
  if (raw === undefined || raw === null) return [];
  if (!Array.isArray(raw) || raw.length > MEDIA_MAX) fail(400, 'invalid_media', { limit: MEDIA_MAX });
  return raw.map((m) => {
    if (!m || !isText(m.path) || !isInt(m.width) || !isInt(m.height) || m.width <= 0 || m.height <= 0) fail(400, 'invalid_media');
    const obj = svc.state.mediaObjects.get(m.path);
    // Only what this member uploaded (or seeded media) may be attached.
    if (!obj || (obj.owner !== null && obj.owner !== user.id)) fail(400, 'invalid_media');
    if (obj.mime === 'video/mp4') fail(400, 'video_too_large');
    return { path: m.path, width: m.width, height: m.height, blur: isText(m.blur) ? m.blur : '' };
  });
}

function readReply(raw) {
  if (raw === undefined || raw === null) return null;
  if (typeof raw !== 'object' || !isInt(raw.seq) || raw.seq < 1) fail(400, 'invalid_reply_to');
  const kind = raw.media_kind === 'video' || raw.media_kind === 'image' ? raw.media_kind : null;
  return {
    seq: raw.seq,
    sender_id: isText(raw.sender_id) ? raw.sender_id : '',
    sender_nickname: isText(raw.sender_nickname) ? raw.sender_nickname : '',
    excerpt: isText(raw.excerpt) ? raw.excerpt.slice(0, 80) : '',
    has_media: raw.has_media === true,
    media_kind: kind,
  };
}

// Checks shared by every send; the control interface skips them.
function senderMayPost(svc, user, room) {
  if (user.suspended || user.reason === 'account_inactive') fail(403, 'user_suspended');
  if (!user.nickname || user.reason === 'onboarding_incomplete') fail(400, 'nickname_not_set');
  if (room.kind === 'dm') {
    if (!dmEnabledFor(svc, user)) fail(503, 'feature_disabled');
    const peer = dmPeer(svc, room, user.id);
    if (!peer || peer.blocks.has(user.id) || user.blocks.has(peer.id)) fail(403, 'blocked');
  }
}

async function send(svc, req) {
  const { user } = authenticate(svc, req);
  const body = await readJson(req);
  const room = roomForUser(svc, user, body.room_id);
  if (!isText(body.client_msg_id) || !CLIENT_MSG_ID.test(body.client_msg_id)) fail(400, 'invalid_client_msg_id');
  const earlier = room.byClientId.get(`${user.id}|${body.client_msg_id}`);
  if (earlier) return messageRecord(earlier, user.id);
  senderMayPost(svc, user, room);
  if (body.content !== undefined && !isText(body.content)) fail(400, 'invalid_content');
  const content = body.content ?? '';
  if (content.length > CONTENT_MAX) fail(400, 'content_too_long', { limit: CONTENT_MAX });
  const mentions = readMentions(body.mentions);
  const media = readMedia(svc, user, body.media);
  const reply_to = readReply(body.reply_to);
  if (content.trim() === '' && media.length === 0) fail(400, 'content_or_media_required');
  const word = svc.state.switches.soft_warn_word;
  if (word && content.includes(word) && body.force !== true) {
    return { soft_warn: true, hint: SOFT_WARN_HINT, client_msg_id: body.client_msg_id };
  }
  const s = svc.state.switches;
  const wait = hitRate(svc, svc.state.rate.sends, user.id, s.send_rate_count, s.send_rate_window_s * 1000);
  if (wait > 0) fail(429, 'rate_limited', { retryAfter: wait });
  const msg = appendMessage(svc, room, user, { content, media, mentions, reply_to, client_msg_id: body.client_msg_id });
  publishNewMessage(svc, room, msg);
  return messageRecord(msg, user.id);
}

// The pages answered since the last reset, newest last: which seqs a client got and when, so a
// tool can replay what a client appended. Kept per state (a reset forgets them), the newest 10,000.
const pageLogs = new WeakMap();
export const PAGE_LOG_MAX = 10000;

function logPage(svc, room, query, items) {
  let log = pageLogs.get(svc.state);
  if (!log) pageLogs.set(svc.state, (log = []));
  log.push({ room_id: room.id, ...query, seqs: items.map((m) => m.seq), at: new Date(svc.now()).toISOString() });
  if (log.length > PAGE_LOG_MAX) log.splice(0, log.length - PAGE_LOG_MAX);
}

export function messagePages(svc) {
  return pageLogs.get(svc.state) ?? [];
}

function list(svc, req, _params, url) {
  const { user } = authenticate(svc, req);
  const room = roomForUser(svc, user, url.searchParams.get('room_id'));
  const limit = clamp(queryInt(url, 'limit') ?? 50, 1, 100);
  const query = { before: queryInt(url, 'before'), after: queryInt(url, 'after'), around: queryInt(url, 'around'), limit };
  const page = pageMessages(visibleMessages(room), query);
  logPage(svc, room, query, page.items);
  return { items: page.items.map((m) => messageRecord(m, user.id)), nextCursor: page.nextCursor };
}

async function lastRead(svc, req) {
  const { user } = authenticate(svc, req);
  const body = await readJson(req);
  const room = roomForUser(svc, user, body.room_id);
  if (!isInt(body.last_read_seq) || body.last_read_seq < 0) fail(400, 'invalid_last_read_seq');
  // Never past the newest message: a read marker cannot run ahead of the room.
  return { last_read_seq: setLastRead(svc, room.id, user.id, Math.min(body.last_read_seq, room.lastSeq)) };
}

function readCounts(svc, req, _params, url) {
  const { user } = authenticate(svc, req);
  const room = roomForUser(svc, user, url.searchParams.get('room_id'));
  const raw = url.searchParams.get('seqs') ?? '';
  const seqs = raw.split(',').filter((s) => s !== '');
  if (seqs.length < 1 || seqs.length > 50 || !seqs.every((s) => /^\d+$/.test(s))) fail(400, 'invalid_seqs', { limit: 50 });
  const readers = room.kind === 'global' ? [...svc.state.users.keys()] : [...room.members];
  const counts = {};
  for (const s of seqs) {
    const seq = Number(s);
    const msg = room.messages[seq - 1];
    if (!msg || msg.seq !== seq) {
      counts[s] = 0;
      continue;
    }
    counts[s] = readers.filter((id) => id !== msg.sender_id && (svc.state.lastRead.get(`${room.id}|${id}`) ?? 0) >= seq).length;
  }
  return { counts };
}

// The message named in the path, for a member of its room; deleted and moderated ones are gone.
function messageFor(svc, user, id) {
  const found = findMessage(svc, id);
  if (!found || found.msg.deleted) fail(404, 'message_not_found');
  if (!isMember(found.room, user.id)) fail(403, 'not_room_member');
  if (found.msg.moderated) fail(404, 'message_not_found');
  return found;
}

function remove(svc, req, { id }) {
  const { user } = authenticate(svc, req);
  const { room, msg } = messageFor(svc, user, id);
  if (msg.sender_id !== user.id) fail(403, 'not_message_owner');
  deleteMessage(svc, room, msg);
  return { seq: msg.seq };
}

function react(svc, req, { id }) {
  const { user } = authenticate(svc, req);
  const { room, msg } = messageFor(svc, user, id);
  if (msg.system) fail(409, 'message_not_available');
  const wait = hitRate(svc, svc.state.rate.reactions, user.id, svc.state.switches.reaction_rate_per_s, 1000);
  if (wait > 0) fail(429, 'rate_limited', { retryAfter: wait });
  return toggleReaction(svc, room, msg, user.id);
}

function reactors(svc, req, { id }, url) {
  const { user } = authenticate(svc, req);
  const { msg } = messageFor(svc, user, id);
  const limit = clamp(queryInt(url, 'limit') ?? 30, 1, 100);
  const cursor = url.searchParams.get('cursor');
  const offset = cursor && /^\d+$/.test(cursor) ? Number(cursor) : 0;
  const all = [...msg.reactions.entries()];
  const items = all.slice(offset, offset + limit).map(([userId, at]) => {
    const u = svc.state.users.get(userId);
    return { masked: false, userId, nickname: u?.nickname ?? '', avatarThumbUrl: u?.avatar_url ?? null, reactedAt: new Date(at).toISOString(), isMe: userId === user.id };
  });
  const next = offset + limit < all.length ? String(offset + limit) : null;
  return { items, nextCursor: next, count: all.length };
}

async function report(svc, req, { id }) {
  const { user } = authenticate(svc, req);
  const body = await readJson(req);
  if (!REPORT_REASONS.includes(body.reason)) fail(400, 'invalid_reason');
  const { room, msg } = messageFor(svc, user, id);
  if (svc.state.reports.some((r) => r.user_id === user.id && r.message_id === msg.id)) fail(409, 'already_reported');
  const wait = hitRate(svc, svc.state.rate.reports, user.id, 1, 60000);
  if (wait > 0) fail(429, 'rate_limited', { retryAfter: wait });
  svc.state.reports.push({ user_id: user.id, message_id: msg.id, room_id: room.id, seq: msg.seq, reason: body.reason, at: new Date(svc.now()).toISOString() });
  return { ok: true };
}

function mentions(svc, req, _params, url) {
  const { user } = authenticate(svc, req);
  const room = roomForUser(svc, user, url.searchParams.get('room_id'));
  const items = visibleMessages(room)
    .filter((m) => m.mentions.some((x) => x.userId === user.id))
    .reverse()
    .map((m) => ({ messageId: m.id, seq: m.seq, actorId: m.sender_id, actorNickname: m.sender_nickname, createdAt: m.created_at }));
  return { items, count: items.length };
}

export const messageRoutes = [
  ['POST', '/api/chat/messages', send],
  ['GET', '/api/chat/messages', list],
  ['PATCH', '/api/chat/last-read', lastRead],
  ['GET', '/api/chat/read-counts', readCounts],
  ['DELETE', '/api/chat/messages/:id', remove],
  ['POST', '/api/chat/messages/:id/reaction', react],
  ['GET', '/api/chat/messages/:id/reactions', reactors],
  ['POST', '/api/chat/messages/:id/report', report],
  ['GET', '/api/chat/mentions', mentions],
];
