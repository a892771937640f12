import { ApiError } from './apiClient';
import { ChatApiClient, normalizeSendErrorCode } from './chatApi';
import { serviceOrigin } from '../testing/serviceAddresses';

const base = `${serviceOrigin}/api/chat`;

interface Sent {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: unknown;
}

let fetchMock: ReturnType<typeof vi.fn>;

function answer(status: number, body: string | object = {}): void {
  const text = typeof body === 'string' ? body : JSON.stringify(body);
  fetchMock.mockImplementation(async () => new Response(status === 204 ? null : text, { status }));
}

function sent(index = 0): Sent {
  const [url, init] = fetchMock.mock.calls[index] as [string, RequestInit];
  return {
    url,
    method: init.method ?? 'GET',
    headers: init.headers as Record<string, string>,
    body: typeof init.body === 'string' ? JSON.parse(init.body) : init.body,
  };
}

let api: ChatApiClient;

beforeEach(() => {
  fetchMock = vi.fn();
  vi.stubGlobal('fetch', fetchMock);
  api = new ChatApiClient();
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('requests', () => {
  const cases: [string, (c: ChatApiClient) => Promise<unknown>, string, string, unknown][] = [
    ['messages without options', (c) => c.getChatMessages('t'), 'GET', '/messages?', undefined],
    [
      'messages in query order',
      (c) => c.getChatMessages('t', { room_id: 'group:a b', limit: 50, before: 120 }),
      'GET',
      '/messages?before=120&limit=50&room_id=group%3Aa+b',
      undefined,
    ],
    [
      'send leaves out force false and reply_to null, keeps empty content',
      (c) => c.sendChatMessage('t', { client_msg_id: 'c1', content: '', force: false, reply_to: null }),
      'POST',
      '/messages',
      { client_msg_id: 'c1', content: '' },
    ],
    [
      'send with everything, keys in order',
      (c) =>
        c.sendChatMessage('t', {
          room_id: 'dm:x',
          reply_to: { seq: 3, sender_id: 'u', sender_nickname: 'n', excerpt: 'e', has_media: false, media_kind: null },
          force: true,
          mentions: [{ userId: 'u2', nickname: '하늘' }],
          media: [{ path: 'p.jpg', width: 1, height: 2, blur: '' }],
          content: 'hi',
          client_msg_id: 'c2',
        }),
      'POST',
      '/messages',
      {
        client_msg_id: 'c2',
        content: 'hi',
        media: [{ path: 'p.jpg', width: 1, height: 2, blur: '' }],
        mentions: [{ userId: 'u2', nickname: '하늘' }],
        force: true,
        reply_to: { seq: 3, sender_id: 'u', sender_nickname: 'n', excerpt: 'e', has_media: false, media_kind: null },
        room_id: 'dm:x',
      },
    ],
    ['last read, global', (c) => c.setChatLastRead('t', 7), 'PATCH', '/last-read', { last_read_seq: 7 }],
    [
      'last read, room',
      (c) => c.setChatLastRead('t', 0, 'group:g'),
      'PATCH',
      '/last-read',
      { last_read_seq: 0, room_id: 'group:g' },
    ],
    ['upload slots default mime', (c) => c.getChatUploadUrls('t', 2), 'POST', '/media/upload-url', { count: 2, mime: 'image/jpeg' }],
    ['mention suggestions trimmed', (c) => c.getChatMentionSuggestions('t', '  하 늘 ', 'group:g'), 'GET', '/mention-suggestions?q=%ED%95%98+%EB%8A%98&room_id=group%3Ag', undefined],
    ['read counts commas', (c) => c.getChatReadCounts('t', [3, 4, 5]), 'GET', '/read-counts?seqs=3%2C4%2C5', undefined],
    ['reactors defaults', (c) => c.getChatReactors('t', 'm1', { cursor: '' }), 'GET', '/messages/m1/reactions?limit=30', undefined],
    ['reactors cursor', (c) => c.getChatReactors('t', 'm1', { limit: 5, cursor: 'c*-._~' }), 'GET', '/messages/m1/reactions?limit=5&cursor=c*-._%7E', undefined],
    ['search across rooms', (c) => c.searchChatMessages('t', { q: 'ab', before: null }), 'GET', '/search?q=ab&limit=20&include_group_rooms=1', undefined],
    ['search in the global room', (c) => c.searchChatMessages('t', { q: 'ab', limit: 50, room_id: 'global', before: 'x|y' }), 'GET', '/search?q=ab&limit=50&room_id=global&before=x%7Cy', undefined],
    ['mentions always send the room', (c) => c.getChatMentions('t', 'global'), 'GET', '/mentions?room_id=global', undefined],
    ['realtime token has no body', (c) => c.getChatRealtimeToken('t'), 'POST', '/realtime-token', undefined],
    ['reaction toggle has no body', (c) => c.toggleChatReaction('t', 'm1'), 'POST', '/messages/m1/reaction', undefined],
    ['delete', (c) => c.deleteChatMessage('t', 'm1'), 'DELETE', '/messages/m1', undefined],
    ['report', (c) => c.reportChatMessage('t', 'm1', 'spam'), 'POST', '/messages/m1/report', { reason: 'spam' }],
    ['dm open', (c) => c.openDmRoom('t', 'u9'), 'POST', '/dm/open', { targetUserId: 'u9' }],
    ['dm hide', (c) => c.hideDmRoom('t', 'dm:1'), 'POST', '/dm/hide', { roomId: 'dm:1' }],
    ['dm leave', (c) => c.leaveDmRoom('t', 'dm:1'), 'POST', '/dm/leave', { roomId: 'dm:1' }],
    ['group leave uses room_id', (c) => c.leaveGroupRoom('t', 'group:1'), 'POST', '/group/leave', { room_id: 'group:1' }],
    ['mute', (c) => c.setChatRoomMuted('t', 'dm:1', true), 'POST', '/rooms/mute', { roomId: 'dm:1', muted: true }],
    ['support', (c) => c.sendChatSupportContact('t', { category: 'bug', message: 'm' }), 'POST', '/support-contact', { category: 'bug', message: 'm' }],
    ['sign', (c) => c.signChatMedia('t', ['a', 'b'], 'group:1'), 'POST', '/media/sign', { paths: ['a', 'b'], room_id: 'group:1' }],
    ['unread', (c) => c.getChatUnread('t'), 'GET', '/unread', undefined],
    ['rooms', (c) => c.getChatRooms('t'), 'GET', '/rooms', undefined],
    ['dm rooms', (c) => c.getDmRooms('t'), 'GET', '/dm/rooms', undefined],
  ];

  it.each(cases)('%s', async (_name, call, method, path, body) => {
    answer(200, {});
    await call(api);
    expect(fetchMock).toHaveBeenCalledTimes(1);
    const request = sent();
    expect(request.method).toBe(method);
    expect(request.url).toBe(base + path);
    if (body === undefined) expect(request.body).toBeUndefined();
    else expect(JSON.stringify(request.body)).toBe(JSON.stringify(body));
  });

  it('sends the chat headers on every request, the token only when there is one', async () => {
    answer(200, {});
    await api.getChatUnread('tok');
    await api.getChatUnread('');
    expect(sent(0).headers).toEqual({
      'Content-Type': 'application/json',
      'X-Sorvane-Client': 'desktop',
      'X-Sorvane-Client-Version': '0.3.18',
      Authorization: 'Bearer tok',
    });
    expect(Object.keys(sent(1).headers)).not.toContain('Authorization');
  });

  it('answers at once, without a request, when there is nothing to ask', async () => {
    await expect(api.signChatMedia('t', [])).resolves.toEqual({ urls: [], thumbUrls: [] });
    await expect(api.getChatMentionSuggestions('t', '   ')).resolves.toEqual({ users: [] });
    await expect(api.getChatMentionSuggestions('t', undefined)).resolves.toEqual({ users: [] });
    await expect(api.getChatReadCounts('t', [])).resolves.toEqual({ counts: {} });
    expect(fetchMock).not.toHaveBeenCalled();
  });
});

describe('identifiers in paths', () => {
  it.each([
    ['a/b', '/messages/a%2Fb'],
    ['../rooms', '/messages/..%2Frooms'],
    ['x?y#z', '/messages/x%3Fy%23z'],
    ['..a', '/messages/..a'],
  ])('%s stays one segment', async (id, path) => {
    answer(200, { seq: 1 });
    await api.deleteChatMessage('t', id);
    expect(sent().url).toBe(base + path);
    expect(new URL(sent().url).pathname).toBe('/api/chat' + path);
  });

  it.each(['', '.', '..'])('%j is refused before any request', async (id) => {
    await expect(api.toggleChatReaction('t', id)).rejects.toThrow('반응 처리 실패');
    await expect(api.reportChatMessage('t', id, 'spam')).rejects.toThrow('신고 실패');
    await expect(api.getChatReactors('t', id)).rejects.not.toBeInstanceOf(ApiError);
    expect(fetchMock).not.toHaveBeenCalled();
  });
});

describe('failures', () => {
  const cases: [string, number, string | object, Partial<Record<'message' | 'code' | 'retryAfter' | 'limit' | 'hint', unknown>>, string[]][] = [
    ['429 rate limited', 429, { error: 'rate_limited', retryAfter: 12 }, { message: 'rate_limited', code: 'rate_limited', retryAfter: 12 }, ['limit', 'hint']],
    ['error before message', 403, { error: 'not_room_member', message: '참여자가 아닙니다' }, { message: 'not_room_member', code: 'not_room_member' }, []],
    ['message without error', 400, { message: '잘못된 요청' }, { message: '잘못된 요청' }, ['code']],
    ['empty body', 500, '', { message: '메시지 전송 실패 (500)' }, ['code', 'retryAfter', 'limit', 'hint']],
    ['body not JSON', 502, '<html>', { message: '메시지 전송 실패 (502)' }, ['code']],
    ['JSON that is not an object', 500, '"oops"', { message: '메시지 전송 실패 (500)' }, ['code']],
    ['limit and hint copied, null included', 409, { error: 'mute_limit', limit: 20, hint: null }, { code: 'mute_limit', limit: 20, hint: null }, ['retryAfter']],
    ['error that is not text', 400, { error: 7 }, { message: '메시지 전송 실패 (400)' }, ['code']],
  ];

  it.each(cases)('%s', async (_name, status, body, expected, absent) => {
    answer(status, body);
    const error = await api.sendChatMessage('t', { client_msg_id: 'c' }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ status, ...expected });
    for (const key of absent) expect(key in (error as object)).toBe(false);
  });

  it('uses each operation its own fallback text', async () => {
    answer(500, '');
    await expect(api.getChatRooms('t')).rejects.toMatchObject({ message: '채팅 목록 조회 실패 (500)', status: 500 });
    await expect(api.getChatReactors('t', 'm')).rejects.toMatchObject({ message: '좋아요 목록 조회 실패 (500)' });
  });

  it('a 401 signs the sending token out without reading the body', async () => {
    const json = vi.fn();
    fetchMock.mockResolvedValue({ status: 401, ok: false, json, text: json });
    const expired = vi.fn();
    api.setUnauthorizedCallback(expired);
    const error = await api.getChatUnread('tok-A').catch((e: unknown) => e);
    expect(error).toMatchObject({ status: 401, message: '로그인이 만료되었습니다. 다시 로그인해주세요.' });
    expect((error as ApiError).code).toBeUndefined();
    expect(json).not.toHaveBeenCalled();
    expect(expired).toHaveBeenCalledExactlyOnceWith('tok-A');
  });

  it('a 2xx body that is not JSON fails with the parse error', async () => {
    answer(200, 'not json');
    const error = await api.getChatUnread('t').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(SyntaxError);
  });

  const unreadAnswers: [string, (c: ChatApiClient) => Promise<unknown>][] = [
    ['report', (c) => c.reportChatMessage('t', 'm1', 'spam')],
    ['dm hide', (c) => c.hideDmRoom('t', 'dm:1')],
    ['dm leave', (c) => c.leaveDmRoom('t', 'dm:1')],
    ['group leave', (c) => c.leaveGroupRoom('t', 'group:1')],
    ['support', (c) => c.sendChatSupportContact('t', { category: 'bug', message: 'm' })],
  ];
  it.each(unreadAnswers.flatMap(([name, call]) => [
    [name, 204, '', call] as const,
    [name, 200, '', call] as const,
    [name, 202, 'accepted', call] as const,
  ]))('%s succeeds on %i with the body %j: its answer is not read', async (_name, status, body, call) => {
    answer(status, body);
    await expect(call(api)).resolves.toBeNull();
  });

  it('transport failures pass through unchanged', async () => {
    const failure = new TypeError('Failed to fetch');
    fetchMock.mockRejectedValue(failure);
    await expect(api.getChatRooms('t')).rejects.toBe(failure);
  });

  it('normalizes only the send rate limit code', () => {
    expect(normalizeSendErrorCode('rate_limited')).toBe('chat_rate_limited');
    expect(normalizeSendErrorCode('blocked')).toBe('blocked');
    expect(normalizeSendErrorCode(undefined)).toBeUndefined();
  });
});

describe('normalised answers', () => {
  it('reactors: masked entries lose their identity, bad fields get defaults', async () => {
    answer(200, {
      items: [
        { masked: true, userId: 'u1', nickname: '익명', avatarThumbUrl: 'a.jpg', reactedAt: 't1', isMe: true },
        { masked: 'yes', userId: 5, nickname: null, avatarThumbUrl: 'b.jpg', isMe: 'true' },
        null,
      ],
      nextCursor: '',
    });
    const page = await api.getChatReactors('t', 'm1');
    expect(page).toEqual({
      items: [
        { masked: true, userId: null, nickname: '익명', avatarThumbUrl: null, reactedAt: 't1', isMe: true },
        { masked: false, userId: null, nickname: '', avatarThumbUrl: 'b.jpg', reactedAt: '', isMe: false },
        { masked: false, userId: null, nickname: '', avatarThumbUrl: null, reactedAt: '', isMe: false },
      ],
      nextCursor: null,
      count: 3,
    });
  });

  it('reactors: items that are not a list, count from the answer', async () => {
    answer(200, { items: 'x', nextCursor: 'n2', count: 41 });
    expect(await api.getChatReactors('t', 'm1')).toEqual({ items: [], nextCursor: 'n2', count: 41 });
  });

  it('mentions keep only positive whole seqs', async () => {
    answer(200, {
      items: [
        { messageId: 'm1', seq: 4, actorId: 'a', actorNickname: '별', createdAt: 'c' },
        { messageId: 'm2', seq: 0 },
        { messageId: 'm3', seq: 2.5 },
        { messageId: 'm4', seq: '5' },
        { seq: 9, actorId: 3 },
      ],
    });
    expect(await api.getChatMentions('t', 'global')).toEqual({
      items: [
        { messageId: 'm1', seq: 4, actorId: 'a', actorNickname: '별', createdAt: 'c' },
        { messageId: '', seq: 9, actorId: '', actorNickname: '', createdAt: '' },
      ],
      count: 2,
    });
  });
});
