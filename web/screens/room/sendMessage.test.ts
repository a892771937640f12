import { describe, expect, it, vi } from 'vitest';
import type { ChatMessage } from '../../service/chatRecords';
import {
  canSendMessage,
  classifySendError,
  completeSentMessage,
  newClientMsgId,
  replyPreviewText,
  retryOffered,
  sendMessage,
  toReplyRef,
  type SendRequest,
} from './sendMessage';

describe('classifySendError', () => {
  it.each([
    [{ code: 'chat_rate_limited', retryAfter: 12 }, 'rate_limited', '메시지를 너무 빠르게 보내고 있어요. 12초 후 다시 시도해주세요.'],
    [{ status: 429, retryAfter: 3 }, 'rate_limited', '메시지를 너무 빠르게 보내고 있어요. 3초 후 다시 시도해주세요.'],
    [{ status: 429, retryAfter: '12' }, 'rate_limited', '메시지를 너무 빠르게 보내고 있어요. 잠시 후 다시 시도해주세요.'],
    [{ code: 'nickname_not_set' }, 'nickname_not_set', '채팅을 이용하려면 먼저 닉네임을 설정해주세요.'],
    [{ code: 'NICKNAME_NOT_SET', status: 403 }, 'nickname_not_set', '채팅을 이용하려면 먼저 닉네임을 설정해주세요.'],
    [{ code: 'blocked', status: 403 }, 'validation', '차단 관계인 회원에게는 메시지를 보낼 수 없어요.'],
    [{ code: 'not_room_member', status: 403 }, 'validation', '참여할 수 없는 채팅방이에요.'],
    [{ status: 403 }, 'user_suspended', '채팅 이용이 제한된 계정이에요. 자세한 내용은 운영팀 문의를 이용해주세요.'],
    [{ code: 'user_suspended' }, 'user_suspended', '채팅 이용이 제한된 계정이에요. 자세한 내용은 운영팀 문의를 이용해주세요.'],
    [{ code: 'content_too_long' }, 'validation', '메시지는 최대 1000자까지 보낼 수 있어요.'],
    [{ code: 'mentions_limit_exceeded' }, 'validation', '멘션은 최대 5명까지 할 수 있어요.'],
    [{ code: 'content_or_media_required' }, 'validation', '내용이나 사진을 입력해주세요.'],
    [{ code: 'invalid_client_msg_id' }, 'validation', '메시지를 보낼 수 없어요. 다시 시도해주세요.'],
    [{ code: 'video_too_large' }, 'validation', '동영상이 너무 커요. 50MB 이하 동영상만 보낼 수 있어요. 더 짧게 잘라서 보내주세요.'],
    [{ status: 500, message: '메시지 전송 실패 (500)' }, 'generic', '메시지 전송 실패 (500)'],
    [{ code: 'toString' }, 'generic', '메시지를 보내지 못했어요. 잠시 후 다시 시도해주세요.'],
    [{ status: 500, code: 'injected_fault', message: 'injected_fault' }, 'generic', '메시지를 보내지 못했어요. 잠시 후 다시 시도해주세요.'],
    [{ status: 400, code: 'content_too_long', message: 'content_too_long' }, 'validation', '메시지는 최대 1000자까지 보낼 수 있어요.'],
    [{}, 'generic', '메시지를 보내지 못했어요. 잠시 후 다시 시도해주세요.'],
    [{ message: 'Failed to fetch' }, 'generic', '메시지를 보내지 못했어요. 잠시 후 다시 시도해주세요.'],
    [{ message: 'fetch_send: Could not connect to server' }, 'generic', '메시지를 보내지 못했어요. 잠시 후 다시 시도해주세요.'],
  ])('%j → %s', (input, kind, message) => {
    expect(classifySendError(input)).toMatchObject({ kind, message });
  });

  it.each([
    ['rate_limited', true],
    ['generic', true],
    ['validation', false],
    ['user_suspended', false],
    ['nickname_not_set', false],
  ] as const)('retry offered for %s: %s', (kind, offered) => {
    expect(retryOffered(kind)).toBe(offered);
  });
});

describe('canSendMessage', () => {
  const long = (n: number) => 'a'.repeat(n);
  it.each([
    ['1,000 characters', long(1000), 0, false, true],
    ['1,001 characters', long(1001), 0, false, false],
    ['surrounding blanks do not count', `  ${long(1000)}\n `, 0, false, true],
    ['only blanks', '   ', 0, false, false],
    ['only blanks with an image', '   ', 1, false, true],
    ['while sending', 'hi', 0, true, false],
    ['too long even with an image', long(1001), 1, false, false],
  ])('%s', (_name, text, attachments, sending, expected) => {
    expect(canSendMessage(text, attachments, sending)).toBe(expected);
  });
});

describe('newClientMsgId', () => {
  it('uses a random UUID, and the fallback shape without one', () => {
    expect(newClientMsgId()).toMatch(/^[0-9a-f-]{36}$/);
    const spy = vi.spyOn(globalThis, 'crypto', 'get').mockReturnValue({} as Crypto);
    try {
      expect(newClientMsgId()).toMatch(/^c-[0-9a-f]+-[0-9a-f]{8}$/);
    } finally {
      spy.mockRestore();
    }
  });
});

const target = (extra: Partial<ChatMessage>): ChatMessage =>
  ({ seq: 9, sender_id: 's', sender_nickname: '별', content: '', media: [], ...extra }) as ChatMessage;

describe('reply helpers', () => {
  it.each([
    ['text', { content: 'x'.repeat(100) }, { excerpt: 'x'.repeat(80), has_media: false, media_kind: null }, 'x'.repeat(100)],
    ['an image', { media: [{ path: 'p', width: 1, height: 1, blur: '' }] }, { excerpt: '', has_media: true, media_kind: 'image' }, '사진'],
    ['a video first', { media: [{ type: 'video', path: 'v', width: 1, height: 1, blur: '' }] }, { has_media: true, media_kind: 'video' }, '동영상'],
    ['nothing', {}, { excerpt: '', has_media: false, media_kind: null }, ''],
  ])('%s', (_name, extra, ref, preview) => {
    expect(toReplyRef(target(extra))).toMatchObject({ seq: 9, sender_id: 's', sender_nickname: '별', ...ref });
    expect(replyPreviewText(target(extra))).toBe(preview);
  });
});

const request = (extra: Partial<SendRequest> = {}): SendRequest => ({
  content: 'hi',
  clientMsgId: 'cid',
  roomId: 'global',
  mentions: [],
  media: [],
  replyTo: null,
  force: false,
  ...extra,
});

describe('sendMessage', () => {
  it.each([
    ['the global room: only content and key', request(), { client_msg_id: 'cid', content: 'hi' }],
    [
      'a group room with everything',
      request({
        roomId: 'group:7',
        mentions: [{ userId: 'u2', nickname: '달' }],
        media: [{ path: 'p', width: 1, height: 2, blur: '' }],
        replyTo: toReplyRef(target({ content: 'q' })),
        force: true,
      }),
      {
        client_msg_id: 'cid',
        content: 'hi',
        mentions: [{ userId: 'u2', nickname: '달' }],
        media: [{ path: 'p', width: 1, height: 2, blur: '' }],
        reply_to: expect.objectContaining({ seq: 9 }),
        force: true,
        room_id: 'group:7',
      },
    ],
    ['empty content is still sent', request({ content: '', media: [{ path: 'p', width: 1, height: 1, blur: '' }] }), {
      client_msg_id: 'cid',
      content: '',
      media: [{ path: 'p', width: 1, height: 1, blur: '' }],
    }],
  ])('body for %s', async (_name, req, body) => {
    const api = { sendChatMessage: vi.fn(async (_token: string | null, _body: object) => ({ seq: 1 })) };
    await sendMessage(api, 'tok', req);
    expect(api.sendChatMessage).toHaveBeenCalledWith('tok', body);
    expect(Object.keys(api.sendChatMessage.mock.calls[0][1])).toEqual(Object.keys(body));
  });

  it('a room id of unknown form fails without sending anything to the global room', async () => {
    const api = { sendChatMessage: vi.fn(async () => ({ seq: 1 })) };
    const outcome = await sendMessage(api, 'tok', request({ roomId: 'lobby' }));
    expect(outcome.kind).toBe('error');
    expect(api.sendChatMessage).not.toHaveBeenCalled();
  });

  it('reports a hold and an error outcome', async () => {
    const hold = { sendChatMessage: vi.fn(async () => ({ soft_warn: true as const, hint: '확인', client_msg_id: 'cid' })) };
    expect(await sendMessage(hold, 't', request())).toEqual({ kind: 'soft_warn', hint: '확인', clientMsgId: 'cid' });
    const limited = {
      sendChatMessage: vi.fn(async () => {
        throw Object.assign(new Error('rate_limited'), { status: 429, code: 'rate_limited', retryAfter: 12 });
      }),
    };
    const outcome = await sendMessage(limited, 't', request());
    expect(outcome).toMatchObject({
      kind: 'error',
      status: 429,
      code: 'chat_rate_limited',
      classification: { kind: 'rate_limited', retryAfterSec: 12 },
    });
  });

  it('a refused connection gives the generic text with a retry, not the transport text', async () => {
    const refused = {
      sendChatMessage: vi.fn(async () => {
        throw new TypeError('Failed to fetch');
      }),
    };
    const outcome = await sendMessage(refused, 't', request());
    expect(outcome).toEqual({
      kind: 'error',
      classification: { kind: 'generic', message: '메시지를 보내지 못했어요. 잠시 후 다시 시도해주세요.' },
      status: undefined,
      code: undefined,
    });
  });
});

describe('completeSentMessage', () => {
  const ctx = {
    clientMsgId: 'cid',
    roomId: 'group:1',
    sender: { user_id: 'me', nickname: '나', avatar_url: null },
    content: 'hello',
    media: [],
    mentions: [{ userId: 'u2', nickname: '달' }],
    replyTo: null,
    now: () => new Date('2026-01-02T03:04:05.000Z'),
  };

  it('fills a sparse answer whose seq is a numeric text', () => {
    expect(completeSentMessage({ seq: '41' as unknown as number, id: 'srv' }, ctx)).toEqual({
      id: 'srv',
      seq: 41,
      room_id: 'group:1',
      sender_id: 'me',
      sender_nickname: '나',
      sender_avatar_url: null,
      content: 'hello',
      media: [],
      media_expired: false,
      mentions: [{ userId: 'u2', nickname: '달' }],
      reply_to: null,
      created_at: '2026-01-02T03:04:05.000Z',
      client_msg_id: 'cid',
      sender_level: null,
      sender_title: null,
      sender_weekly_badge: null,
    });
  });

  it('keeps the reaction fields only when well typed, and hands on an answer without seq', () => {
    expect(completeSentMessage({ seq: 1, reaction_count: 0, reacted: false }, ctx)).toMatchObject({
      reaction_count: 0,
      reacted: false,
    });
    expect(completeSentMessage({ seq: 1, reaction_count: '2' as unknown as number }, ctx)).not.toHaveProperty(
      'reaction_count',
    );
    const bare = { id: 'x' };
    expect(completeSentMessage(bare, ctx)).toBe(bare);
  });
});
