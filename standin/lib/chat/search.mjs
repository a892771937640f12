// Message search: case-insensitive substring, newest first, with an opaque "created_at|room|seq" cursor.
import { fail } from '../httpUtil.mjs';
import { authenticate } from '../auth.mjs';
import { roomForUser, visibleMessages, isMember, mediaKindOf } from './rooms.mjs';
import { queryInt, clamp } from './validate.mjs';

export const QUERY_MIN = 2;
export const QUERY_MAX = 50;

// Newest first: later time, then room id, then higher seq.
function newerFirst(a, b) {
  if (a.created_at !== b.created_at) return a.created_at < b.created_at ? 1 : -1;
  if (a.room_id !== b.room_id) return a.room_id < b.room_id ? 1 : -1;
  return b.seq - a.seq;
}

function parseCursor(raw) {
  if (raw === null || raw === '') return null;
  const parts = raw.split('|');
  if (parts.length < 3) fail(400, 'invalid_before');
  const seq = Number(parts[parts.length - 1]);
  if (!Number.isInteger(seq)) fail(400, 'invalid_before');
  return { created_at: parts[0], room_id: parts.slice(1, -1).join('|'), seq };
}

function search(svc, req, _params, url) {
  const { user } = authenticate(svc, req);
  const q = (url.searchParams.get('q') ?? '').trim();
  if (q.length < QUERY_MIN || q.length > QUERY_MAX) fail(400, 'invalid_query');
  const limit = clamp(queryInt(url, 'limit') ?? 20, 1, 50);
  const roomParam = url.searchParams.get('room_id');
  let rooms;
  if (roomParam !== null && roomParam !== '') {
    rooms = [roomForUser(svc, user, roomParam)];
  } else {
    const groups = url.searchParams.get('include_group_rooms') === '1';
    rooms = [...svc.state.rooms.values()].filter((r) => isMember(r, user.id) && (r.kind !== 'group' || groups));
  }
  const before = parseCursor(url.searchParams.get('before'));
  const needle = q.toLowerCase();
  const hits = [];
  for (const room of rooms) {
    for (const m of visibleMessages(room)) {
      if (!m.content.toLowerCase().includes(needle)) continue;
      if (before && newerFirst(m, before) <= 0) continue;
      hits.push(m);
    }
  }
  hits.sort(newerFirst);
  const page = hits.slice(0, limit);
  const last = page[page.length - 1];
  return {
    items: page.map((m) => ({
      id: m.id,
      room_id: m.room_id,
      seq: m.seq,
      content: m.content,
      sender_nickname: m.sender_nickname,
      created_at: m.created_at,
      has_media: m.media.length > 0,
      media_kind: mediaKindOf(m),
    })),
    nextCursor: hits.length > limit ? `${last.created_at}|${last.room_id}|${last.seq}` : null,
  };
}

export const searchRoutes = [['GET', '/api/chat/search', search]];
