// Control interface requests that act on rooms, messages and the realtime service.
import { HttpError } from '../httpUtil.mjs';
import { appendMessage, publishNewMessage, toggleReaction, moderateMessage } from './store.mjs';
import { findMessage, messageRecord, mediaKindOf } from './rooms.mjs';
import { applySwitches } from '../switches.mjs';

function bad(code, extra = {}) {
  throw new HttpError(400, code, extra);
}

function roomNamed(svc, roomId) {
  const room = svc.state.rooms.get(roomId ?? 'global');
  if (!room) throw new HttpError(404, 'unknown_room', { room_id: roomId });
  return room;
}

function mentionList(svc, raw, memberNamed) {
  if (raw === undefined || raw === null) return [];
  if (!Array.isArray(raw)) bad('invalid_mentions');
  return raw.map((m) => {
    if (typeof m === 'string') {
      const u = memberNamed(svc, m);
      return { userId: u.id, nickname: u.nickname };
    }
    if (m && typeof m.userId === 'string' && typeof m.nickname === 'string') return { userId: m.userId, nickname: m.nickname };
    return bad('invalid_mentions');
  });
}

function replyRef(room, raw) {
  if (raw === undefined || raw === null) return null;
  if (typeof raw === 'number') {
    const target = room.messages[raw - 1];
    if (!target) bad('unknown_reply_seq');
    return {
      seq: target.seq,
      sender_id: target.sender_id,
      sender_nickname: target.sender_nickname,
      excerpt: target.content.slice(0, 80),
      has_media: target.media.length > 0,
      media_kind: mediaKindOf(target),
    };
  }
  if (typeof raw === 'object' && Number.isInteger(raw.seq)) return raw;
  return bad('invalid_reply_to');
}

function postMessage(svc, body, memberNamed) {
  const room = roomNamed(svc, body.room_id);
  const sender = body.sender === null || body.sender === 'system' ? null : memberNamed(svc, body.sender);
  if (body.content !== undefined && typeof body.content !== 'string') bad('invalid_content');
  if (body.media !== undefined && !Array.isArray(body.media)) bad('invalid_media');
  const msg = appendMessage(svc, room, sender, {
    content: body.content ?? '',
    media: body.media ?? [],
    mentions: mentionList(svc, body.mentions, memberNamed),
    reply_to: replyRef(room, body.reply_to),
    client_msg_id: typeof body.client_msg_id === 'string' ? body.client_msg_id : `control-${room.slug}-${room.lastSeq + 1}`,
  });
  // Stored objects named by the message may be signed in its room, as for a sent one.
  for (const item of msg.media) {
    for (const path of [item?.path, item?.poster_path]) svc.state.mediaObjects.get(path)?.rooms.add(room.id);
  }
  publishNewMessage(svc, room, msg);
  return messageRecord(msg, sender?.id ?? null);
}

function react(svc, body, memberNamed) {
  const user = memberNamed(svc, body.user);
  const found = findMessage(svc, String(body.message_id ?? ''));
  if (!found) throw new HttpError(404, 'unknown_message');
  return toggleReaction(svc, found.room, found.msg, user.id);
}

function moderate(svc, body) {
  const room = roomNamed(svc, body.room_id);
  const msg = Number.isInteger(body.seq) ? room.messages[body.seq - 1] : undefined;
  if (!msg) throw new HttpError(404, 'unknown_message');
  moderateMessage(svc, room, msg, typeof body.reason === 'string' ? body.reason : 'moderated');
  return { ok: true, id: msg.id, seq: msg.seq };
}

function member(svc, body, memberNamed) {
  const user = memberNamed(svc, body.user);
  if (body.suspended !== undefined) user.suspended = body.suspended === true;
  if (body.reason !== undefined) {
    if (body.reason !== null && (typeof body.reason !== 'string' || !body.reason)) bad('invalid_reason');
    user.reason = body.reason;
  }
  return { user_id: user.id, nickname: user.nickname, suspended: user.suspended, reason: user.reason };
}

const topicRoom = (body) => {
  if (typeof body.topic !== 'string' || !body.topic) bad('invalid_topic', { hint: 'a room id, e.g. "global" or "group:study"' });
  return body.topic.replace(/^(realtime:)?chat:/, '');
};

export const chatControlRoutes = {
  'POST /control/messages': postMessage,
  'POST /control/reactions': react,
  'POST /control/moderate': moderate,
  'POST /control/members': member,
  'POST /control/realtime': (svc, body) => {
    if (!Number.isInteger(body.down_ms) || body.down_ms < 0) bad('invalid_down_ms');
    svc.realtime.goDown(body.down_ms);
    return { ok: true, down_until: new Date(svc.now() + body.down_ms).toISOString() };
  },
  'POST /control/realtime-token': (svc, body) => {
    if (typeof body.expires_in !== 'number' || !(body.expires_in > 0)) bad('invalid_expires_in');
    applySwitches(svc.state.switches, { realtime_token_ttl_s: body.expires_in });
    return { ok: true, expires_in: body.expires_in };
  },
  'POST /control/realtime/broadcast': (svc, body) => {
    if (typeof body.event !== 'string' || !body.event) bad('invalid_event');
    return { delivered: svc.realtime.broadcast(topicRoom(body), body.event, body.payload ?? {}) };
  },
  'POST /control/realtime/close': (svc, body) => ({ closed: svc.realtime.signalTopic(topicRoom(body), 'phx_close') }),
  'POST /control/realtime/error': (svc, body) => ({ errored: svc.realtime.signalTopic(topicRoom(body), 'phx_error') }),
  'POST /control/realtime/drop': (svc) => {
    svc.realtime.dropAll();
    return { ok: true };
  },
  'POST /control/realtime/silent': (svc, body) => {
    svc.realtime.silent = body.silent !== false;
    return { silent_joins: svc.realtime.silent };
  },
};
