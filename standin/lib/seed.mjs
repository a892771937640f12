// The seeded rooms and messages: deterministic (one PRNG seed), with times placed before the anchor.
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { makePrng } from './prng.mjs';
import { SEED_USERS, DESKTOP_USER_ID } from './users.mjs';
import { makeRoom, GLOBAL_ROOM } from './chat/rooms.mjs';
import { appendMessage } from './chat/store.mjs';

const fixtures = join(dirname(fileURLToPath(import.meta.url)), '..', 'fixtures');

export const SEED_MEDIA = [
  { path: 'seed/photo-1.jpg', file: 'photo-1.jpg', mime: 'image/jpeg', width: 640, height: 480 },
  { path: 'seed/photo-2.jpg', file: 'photo-2.jpg', mime: 'image/jpeg', width: 480, height: 640 },
  { path: 'seed/photo-3.jpg', file: 'photo-3.jpg', mime: 'image/jpeg', width: 800, height: 450 },
  { path: 'seed/photo-4.jpg', file: 'photo-4.jpg', mime: 'image/jpeg', width: 320, height: 320 },
  { path: 'seed/image-1.png', file: 'image-1.png', mime: 'image/png', width: 400, height: 300 },
  { path: 'seed/image-2.png', file: 'image-2.png', mime: 'image/png', width: 256, height: 256 },
  { path: 'seed/clip-1.mp4', file: 'clip-1.mp4', mime: 'video/mp4', width: 320, height: 240 },
  { path: 'seed/clip-1-poster.jpg', file: 'clip-1-poster.jpg', mime: 'image/jpeg', width: 320, height: 240 },
  // In no seeded message; journeys post it to play a format every browser engine decodes.
  { path: 'seed/clip-2.webm', file: 'clip-2.webm', mime: 'video/webm', width: 160, height: 120 },
];
// Where a seeded object's bytes are (null: not a seeded path).
export function seedMediaFile(path) {
  const m = SEED_MEDIA.find((x) => x.path === path);
  return m ? join(fixtures, m.file) : null;
}
const IMAGES = SEED_MEDIA.filter((m) => m.mime.startsWith('image/') && !m.path.includes('poster'));

const U = Object.fromEntries(SEED_USERS.map((u, i) => [i + 1, u.id]));
const ME = DESKTOP_USER_ID;
// Members who talk in the seeded rooms (the ineligible ones stay silent).
const TALKERS = [U[1], U[2], U[3], U[4], U[5], U[6], U[7]];

export const SEED_GROUPS = [
  { id: 'group:study', slug: 'study', name: '스터디 모임', members: [U[1], U[2], U[3], U[4]], count: 60, read: 50 },
  { id: 'group:hiking', slug: 'hiking', name: '주말 등산', members: [U[1], U[5], U[6], U[7]], count: 40, read: 34, muted: true },
  { id: 'group:music', slug: 'music', name: '음악 감상실', members: [U[1], U[2], U[6]], count: 25, read: 25 },
  // A room the desktop member does not belong to.
  { id: 'group:staff', slug: 'staff', name: '운영진', members: [U[2], U[3]], count: 10, read: 0 },
];

export const SEED_DMS = [
  { slug: 'dm1', peer: U[2], count: 30, read: 27 },
  { slug: 'dm2', peer: U[3], count: 12, read: 12 },
  { slug: 'dm3', peer: U[4], count: 8, read: 6, muted: true },
  { slug: 'dm4', peer: U[5], count: 5, read: 5, hidden: true },
];

export function dmRoomId(a, b) {
  return 'dm:' + [a, b].sort().join('_');
}

export const GLOBAL_COUNT = 1200;
export const GLOBAL_READ = 1170; // the desktop member's last read seq in the global room
export const SEARCH_WORD = '커피'; // in every 5th global message (240 hits)
export const MODERATED_SEQ = 1150;

const PHRASES = [
  '안녕하세요 다들 잘 지내시죠?', '오늘 날씨 정말 좋네요', '점심 뭐 드셨어요?', '주말에 뭐 하세요?',
  '이 노래 진짜 좋아요', '어제 본 영화 추천해요', '퇴근하고 싶다…', '다음 모임은 언제인가요?',
  '좋은 아침입니다!', '사진 잘 봤어요', 'ㅋㅋㅋ 그거 너무 웃기네요', '저도 같은 생각이에요',
  '혹시 이 책 읽어보셨나요?', '오늘도 수고 많으셨어요', '비 온다는데 우산 챙기세요', '맛집 정보 공유합니다',
  '링크 남겨요 https://example.com/notice', '새로 나온 게임 해보신 분?', '운동 다녀왔어요', '벌써 금요일이네요',
];
const COFFEE = ['커피 한 잔 하실 분?', '아이스 커피가 최고예요', '오늘 세 번째 커피…', '커피 원두 추천 받아요', '카페에서 커피 마시는 중'];

function dayOffsetTimes(anchor, count, days, prng) {
  const span = days * 24 * 3600 * 1000;
  const start = anchor - span;
  const step = span / count;
  const out = [];
  for (let i = 0; i < count; i++) {
    out.push(Math.round(start + i * step + prng.next() * step * 0.8));
  }
  out[count - 1] = Math.min(out[count - 1], anchor - 60 * 1000);
  return out;
}

function mention(users, id) {
  return { userId: id, nickname: users.get(id).nickname };
}

function replyRef(msg) {
  const kind = msg.media.length ? (msg.media.some((m) => m.type === 'video') ? 'video' : 'image') : null;
  return {
    seq: msg.seq,
    sender_id: msg.sender_id,
    sender_nickname: msg.sender_nickname,
    excerpt: msg.content.slice(0, 80),
    has_media: msg.media.length > 0,
    media_kind: kind,
  };
}

function imageItem(img) {
  return { path: img.path, width: img.width, height: img.height, blur: '' };
}

function fillRoom(svc, room, count, days, prng, talkers, opts = {}) {
  const times = dayOffsetTimes(svc.anchor, count, days, prng);
  for (let i = 1; i <= count; i++) {
    const at = times[i - 1];
    if (opts.systemEvery && i % opts.systemEvery === 0) {
      appendMessage(svc, room, null, { content: `공지: 즐겁고 안전한 대화를 위해 운영 정책을 지켜 주세요. (${i / opts.systemEvery})` }, at);
      continue;
    }
    const sender = svc.state.users.get(talkers[prng.int(0, talkers.length - 1)]);
    const fields = { content: i % 5 === 0 && opts.coffee ? prng.pick(COFFEE) : prng.pick(PHRASES) };
    if (sender.id === U[2]) fields.sender_weekly_badge = '이번 주 활동왕';
    if (i % 97 === 0) {
      fields.media = [imageItem(IMAGES[(i / 97) % IMAGES.length])];
      if (prng.chance(0.5)) fields.content = '';
    }
    if (i % 37 === 0) {
      const target = i % 74 === 0 ? ME : talkers[prng.int(0, talkers.length - 1)];
      if (target !== sender.id) {
        const m = mention(svc.state.users, target);
        fields.content = `@${m.nickname} ${fields.content}`;
        fields.mentions = [m];
      }
    }
    if (i % 23 === 0 && room.messages.length > 3) {
      const target = room.messages[room.messages.length - 3];
      if (!target.system) fields.reply_to = replyRef(target);
    }
    const msg = appendMessage(svc, room, sender, fields, at);
    if (prng.chance(0.12)) {
      const n = prng.int(1, Math.min(4, room.members.size || TALKERS.length));
      for (let k = 0; k < n; k++) msg.reactions.set(talkers[prng.int(0, talkers.length - 1)], at + 60000);
    }
  }
}

export function seedChat(anchor, users) {
  const svc = {
    anchor,
    now: () => anchor,
    state: {
      users,
      rooms: new Map(),
      lastRead: new Map(),
      mutes: new Map(),
      messageIndex: new Map(),
      mediaObjects: new Map(),
    },
  };
  const { state } = svc;
  for (const m of SEED_MEDIA) {
    state.mediaObjects.set(m.path, { mime: m.mime, owner: null, rooms: new Set() });
  }
  const prng = makePrng(20261216);

  const global = makeRoom(GLOBAL_ROOM, 'global', { slug: 'global', createdAt: new Date(anchor - 30 * 86400000).toISOString() });
  state.rooms.set(GLOBAL_ROOM, global);
  fillRoom(svc, global, GLOBAL_COUNT, 5, prng, TALKERS, { coffee: true, systemEvery: 200 });
  // A short video, a message whose media are past retention, a moderated message.
  const video = global.messages[1099];
  video.content = '짧은 영상 올려요';
  video.media = [{ type: 'video', path: 'seed/clip-1.mp4', poster_path: 'seed/clip-1-poster.jpg', width: 320, height: 240, duration: 3, blur: '' }];
  for (const p of ['seed/clip-1.mp4', 'seed/clip-1-poster.jpg']) state.mediaObjects.get(p).rooms.add(GLOBAL_ROOM);
  global.messages[193].media_expired = true; // seq 194 carries an image (97 * 2)
  global.messages[MODERATED_SEQ - 1].moderated = { reason: 'spam', at: global.messages[MODERATED_SEQ - 1].created_at };
  for (const [i, id] of TALKERS.entries()) {
    state.lastRead.set(`${GLOBAL_ROOM}|${id}`, id === ME ? GLOBAL_READ : GLOBAL_COUNT - 5 - i * 13);
  }
  state.lastRead.set(`${GLOBAL_ROOM}|${U[8]}`, 0); // far behind: its unread count is capped

  for (const g of SEED_GROUPS) {
    const room = makeRoom(g.id, 'group', { name: g.name, members: g.members, slug: g.slug, createdAt: new Date(anchor - 20 * 86400000).toISOString() });
    state.rooms.set(g.id, room);
    fillRoom(svc, room, g.count, 4, prng, g.members);
    // The messages after the desktop member's read mark come from the others.
    const others = g.members.filter((id) => id !== ME);
    room.messages.slice(g.read).forEach((m, k) => {
      if (m.sender_id !== ME) return;
      const u = users.get(others[k % others.length]);
      Object.assign(m, { sender_id: u.id, sender_nickname: u.nickname });
    });
    for (const id of g.members) state.lastRead.set(`${g.id}|${id}`, id === ME ? g.read : Math.max(state.lastRead.get(`${g.id}|${id}`) ?? 0, g.count - 2));
    if (g.muted) mutedOf(state, ME).add(g.id);
  }

  for (const d of SEED_DMS) {
    const id = dmRoomId(ME, d.peer);
    const room = makeRoom(id, 'dm', { members: [ME, d.peer], slug: d.slug, createdAt: new Date(anchor - 10 * 86400000).toISOString() });
    state.rooms.set(id, room);
    fillRoom(svc, room, d.count, 3, prng, [ME, d.peer]);
    // Keep the newest messages from the peer, so the unread ones are really unread.
    const peer = users.get(d.peer);
    for (const m of room.messages.slice(d.read)) Object.assign(m, { sender_id: peer.id, sender_nickname: peer.nickname });
    state.lastRead.set(`${id}|${ME}`, d.read);
    state.lastRead.set(`${id}|${d.peer}`, d.count);
    if (d.muted) mutedOf(state, ME).add(id);
    if (d.hidden) room.hidden.add(ME);
  }
  // Pictures in a group room and in a one-to-one room too.
  attachImage(state, state.rooms.get('group:study'), 55, IMAGES[2], '오늘 스터디 자료 사진');
  attachImage(state, state.rooms.get(dmRoomId(ME, U[2])), 29, IMAGES[4], '');

  // One conversation between two other members.
  const other = makeRoom(dmRoomId(U[2], U[3]), 'dm', { members: [U[2], U[3]], slug: 'dm5', createdAt: new Date(anchor - 10 * 86400000).toISOString() });
  state.rooms.set(other.id, other);
  fillRoom(svc, other, 6, 2, prng, [U[2], U[3]]);

  return {
    rooms: state.rooms,
    lastRead: state.lastRead,
    mutes: state.mutes,
    messageIndex: state.messageIndex,
    mediaObjects: state.mediaObjects,
    dmSlugCounter: 5,
  };
}

function attachImage(state, room, seq, img, content) {
  const msg = room.messages[seq - 1];
  msg.media = [imageItem(img)];
  msg.content = content;
  state.mediaObjects.get(img.path).rooms.add(room.id);
}

function mutedOf(state, userId) {
  let s = state.mutes.get(userId);
  if (!s) state.mutes.set(userId, (s = new Set()));
  return s;
}
