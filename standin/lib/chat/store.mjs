// Changes to messages that both the API and the control interface make, with their broadcasts.
import { SYSTEM_SENDER_ID } from '../users.mjs';
import { isMember } from './rooms.mjs';

export const SYSTEM_NICKNAME = '소르바네홀드';

export function appendMessage(svc, room, sender, fields, createdAt = svc.now()) {
  const seq = ++room.lastSeq;
  const system = sender === null;
  const msg = {
    id: `m_${room.slug}_${seq}`,
    seq,
    room_id: room.id,
    sender_id: system ? SYSTEM_SENDER_ID : sender.id,
    sender_nickname: system ? SYSTEM_NICKNAME : sender.nickname,
    sender_avatar_url: system ? null : sender.avatar_url ?? null,
    content: fields.content ?? '',
    media: fields.media ?? [],
    media_expired: fields.media_expired ?? false,
    mentions: fields.mentions ?? [],
    reply_to: fields.reply_to ?? null,
    created_at: new Date(createdAt).toISOString(),
    client_msg_id: fields.client_msg_id ?? `seed-${room.slug}-${seq}`,
    sender_level: system ? null : fields.sender_level ?? null,
    sender_title: system ? null : fields.sender_title ?? null,
    sender_weekly_badge: system ? null : fields.sender_weekly_badge ?? null,
    system,
    reactions: new Map(), // user id -> reacted at (ms)
    deleted: false,
    moderated: null,
  };
  room.messages.push(msg);
  room.byClientId.set(`${msg.sender_id}|${msg.client_msg_id}`, msg);
  svc.state.messageIndex.set(msg.id, { roomId: room.id });
  for (const m of msg.media) {
    for (const p of [m.path, m.poster_path]) {
      const obj = p && svc.state.mediaObjects.get(p);
      if (obj) obj.rooms.add(room.id);
    }
  }
  return msg;
}

// A stored message goes out as "new_message"; a one-to-one room hidden by the peer shows up again.
export function publishNewMessage(svc, room, msg) {
  if (room.kind === 'dm') {
    for (const id of room.members) if (id !== msg.sender_id) room.hidden.delete(id);
  }
  svc.realtime?.broadcast(room.id, 'new_message', {});
}

export function toggleReaction(svc, room, msg, userId) {
  let reacted;
  if (msg.reactions.has(userId)) {
    msg.reactions.delete(userId);
    reacted = false;
  } else {
    msg.reactions.set(userId, svc.now());
    reacted = true;
  }
  const count = msg.reactions.size;
  svc.realtime?.broadcast(room.id, 'reaction', { message_id: msg.id, count });
  return { count, reacted };
}

export function moderateMessage(svc, room, msg, reason) {
  msg.moderated = { reason, at: new Date(svc.now()).toISOString() };
  svc.realtime?.broadcast(room.id, 'message_moderated', { seq: msg.seq, id: msg.id, reason });
}

export function deleteMessage(svc, room, msg) {
  msg.deleted = true;
  svc.realtime?.broadcast(room.id, 'message_moderated', { seq: msg.seq, id: msg.id, reason: 'deleted' });
}

export { isMember };
