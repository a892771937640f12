// An in-memory chat service standing in for the chat client and the session: a room of
// generated messages, paging like the service, uploads that record what was put, and a request
// log. The client module's other exports are the real ones.
export * from '../../../web/service/chatApi';
import type { ChatMessage, MessagesQuery, SendMessageRequest } from '../../../web/service/chatRecords';

export const me = { user_id: 'me', nickname: '나', avatar_url: null };

const members = [
  { id: 'u1', nick: '달빛고양이' },
  { id: 'u2', nick: '별헤는밤' },
  { id: 'u3', nick: '바람' },
  { id: 'me', nick: '나' },
];

const texts = [
  '안녕하세요!',
  '오늘 저녁 뭐 먹을까요?',
  '방금 공지 봤어요 ㅎㅎ',
  '이번 주말에 모임 있는 거 맞죠? 장소가 어디였는지 다시 알려주실 수 있나요',
  '넵',
  '사진 잘 받았습니다. 색감이 정말 좋네요. 다음에도 부탁드려요!',
  '점심 맛있게 드세요',
];

const longText =
  '긴 메시지입니다. 여러 줄로 이어지는 내용이 목록에서 어떻게 보이는지 확인합니다.\n' +
  '둘째 줄에는 조금 더 긴 설명이 들어갑니다. 말풍선은 화면 폭의 일정 비율을 넘지 않아야 합니다.\n' +
  '셋째 줄.';

export interface HarnessConfig {
  count: number;
  /** Size of the newest page when the room opens (the service's own is 50). */
  firstPage: number | null;
  lastRead: number | null;
  latencyMs: number;
  baseTime: number;
}

export const config: HarnessConfig = {
  count: 1000,
  firstPage: null,
  lastRead: null,
  latencyMs: 0,
  baseTime: Date.UTC(2026, 11, 15, 1, 0, 0),
};

export function makeMessage(seq: number, extra: Partial<ChatMessage> = {}): ChatMessage {
  const who = members[seq % members.length];
  const m: ChatMessage = {
    id: `m${seq}`,
    seq,
    room_id: 'global',
    sender_id: who.id,
    sender_nickname: who.nick,
    sender_avatar_url: null,
    content: seq % 17 === 0 ? longText : `${texts[seq % texts.length]} (#${seq})`,
    media: [],
    media_expired: false,
    mentions: [],
    reply_to: null,
    created_at: new Date(config.baseTime + seq * 45_000).toISOString(),
    client_msg_id: `c${seq}`,
    sender_level: null,
    sender_title: null,
    sender_weekly_badge: null,
    reaction_count: seq % 9 === 0 ? 2 : 0,
    reacted: false,
  };
  if (seq % 11 === 0 && seq > 3) {
    const q = seq - 3;
    const qm = members[q % members.length];
    m.reply_to = { seq: q, sender_id: qm.id, sender_nickname: qm.nick, excerpt: `${texts[q % texts.length]} (#${q})`, has_media: false, media_kind: null };
  }
  if (seq % 13 === 0) {
    m.media = [{ path: `img/${seq}`, width: 800, height: 600, blur: '' }];
    if (seq % 26 === 0) m.content = '';
  }
  return { ...m, ...extra };
}

export const store = {
  messages: [] as ChatMessage[],
  requests: [] as { op: string; args: unknown }[],
  uploads: [] as { url: string; type: string; bytes: number }[],
  sent: [] as SendMessageRequest[],
};

export function resetStore(): void {
  store.messages = Array.from({ length: config.count }, (_, i) => makeMessage(i + 1));
  store.requests = [];
  store.uploads = [];
  store.sent = [];
}

const wait = () => new Promise<void>((r) => setTimeout(r, config.latencyMs));

function page(query: MessagesQuery): { items: ChatMessage[]; nextCursor: string | null } {
  const all = store.messages;
  let limit = query.limit ?? 50;
  if (query.after !== undefined) {
    const items = all.filter((m) => m.seq > query.after!).slice(0, limit);
    const more = all.some((m) => m.seq > (items.at(-1)?.seq ?? query.after!));
    return { items, nextCursor: more ? 'newer' : null };
  }
  if (query.around !== undefined) {
    const idx = all.findIndex((m) => m.seq >= query.around!);
    if (idx < 0) return { items: [], nextCursor: null };
    const from = Math.max(0, idx - Math.floor(limit / 2));
    const items = all.slice(from, from + limit);
    return { items, nextCursor: from > 0 ? 'older' : null };
  }
  const below = query.before !== undefined ? all.filter((m) => m.seq < query.before!) : all;
  if (query.before === undefined && config.firstPage) limit = config.firstPage;
  const items = below.slice(Math.max(0, below.length - limit));
  return { items, nextCursor: below.length > limit ? 'older' : null };
}

function drawPicture(seq: number): string {
  const c = document.createElement('canvas');
  c.width = 160;
  c.height = 120;
  const ctx = c.getContext('2d')!;
  const g = ctx.createLinearGradient(0, 0, 160, 120);
  g.addColorStop(0, `hsl(${(seq * 47) % 360} 70% 60%)`);
  g.addColorStop(1, `hsl(${(seq * 47 + 120) % 360} 70% 40%)`);
  ctx.fillStyle = g;
  ctx.fillRect(0, 0, 160, 120);
  return c.toDataURL('image/png');
}

const pictures = new Map<string, string>();

export const chatApi = {
  async getChatUnread(_token: string) {
    store.requests.push({ op: 'unread', args: null });
    await wait();
    return { last_read_seq: config.lastRead ?? undefined, dm_unread_count: 0 };
  },
  async setChatLastRead(_token: string, lastReadSeq: number, roomId?: string) {
    store.requests.push({ op: 'lastRead', args: { lastReadSeq, roomId } });
    await wait();
    return { last_read_seq: config.lastRead ?? 0 };
  },
  async getChatMessages(_token: string, query: MessagesQuery = {}) {
    store.requests.push({ op: 'messages', args: query });
    await wait();
    return page(query);
  },
  async signChatMedia(_token: string, paths: string[]) {
    await wait();
    const urls = paths.map((p) => {
      if (!pictures.has(p)) pictures.set(p, drawPicture(Number(p.split('/')[1]) || 1));
      return pictures.get(p)!;
    });
    return { urls, thumbUrls: urls };
  },
  async getChatRealtimeToken() {
    return { token: 'rt', expiresIn: 3600 };
  },
  async getChatUploadUrls(_token: string, count: number) {
    store.requests.push({ op: 'uploadUrls', args: count });
    return {
      uploads: Array.from({ length: count }, (_, i) => ({
        signedUrl: `http://room-harness.test/upload/${store.uploads.length + i}`,
        path: `up/${Date.now()}-${i}`,
      })),
    };
  },
  async getChatMentionSuggestions(_token: string, q: string) {
    const users = members
      .filter((m) => m.id !== 'me' && m.nick.includes(q.trim()))
      .map((m) => ({ userId: m.id, nickname: m.nick }));
    return { users };
  },
  async sendChatMessage(_token: string, req: SendMessageRequest) {
    store.sent.push(req);
    await wait();
    const seq = (store.messages.at(-1)?.seq ?? 0) + 1;
    const m = makeMessage(seq, {
      sender_id: me.user_id,
      sender_nickname: me.nickname,
      content: req.content ?? '',
      media: req.media ?? [],
      mentions: req.mentions ?? [],
      reply_to: req.reply_to ?? null,
      client_msg_id: req.client_msg_id,
      created_at: new Date().toISOString(),
      reaction_count: 0,
    });
    store.messages.push(m);
    return m;
  },
};

export function useAuth() {
  return {
    phase: 'ready',
    token: 'tok',
    profile: me,
    logout: async () => undefined,
    expireSession: async () => undefined,
  };
}
