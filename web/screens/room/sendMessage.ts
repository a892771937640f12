// The non-visual core of sending: the request body, the outcome of one attempt, the
// classification of failures into the texts the composer shows, and the sent record.
import { normalizeSendErrorCode } from '../../service/chatApi';
import type {
  ChatMessage,
  MediaItem,
  MentionRef,
  ReplyRef,
  SendAnswer,
  SendMessageRequest,
  SoftWarnHold,
} from '../../service/chatRecords';
import { roomIdParam } from '../../service/rooms';

export const maxMessageLength = 1000;
export const lengthCounterFrom = 800;
export const maxAttachments = 5;
export const maxPickedMentions = 5;
export const replyExcerptLength = 80;

export type SendErrorKind = 'rate_limited' | 'nickname_not_set' | 'validation' | 'user_suspended' | 'generic';

export interface SendErrorClass {
  kind: SendErrorKind;
  message: string;
  retryAfterSec?: number;
}

export type SendOutcome =
  | { kind: 'sent'; message: Partial<ChatMessage> }
  | { kind: 'soft_warn'; hint: string; clientMsgId: string }
  | { kind: 'error'; classification: SendErrorClass; status?: number; code?: string };

export interface SendRequest {
  content: string;
  clientMsgId: string;
  roomId: string;
  mentions: MentionRef[];
  media: MediaItem[];
  replyTo: ReplyRef | null;
  force: boolean;
}

export interface SendApi {
  sendChatMessage(token: string | null, req: SendMessageRequest): Promise<SendAnswer>;
}

const isFiniteNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

export function isSoftWarn(answer: unknown): answer is SoftWarnHold {
  return typeof answer === 'object' && answer !== null && (answer as { soft_warn?: unknown }).soft_warn === true;
}

export function isNotMemberError(error: unknown): boolean {
  if (typeof error !== 'object' || error === null) return false;
  const e = error as { status?: unknown; code?: unknown };
  return e.status === 403 && e.code === 'not_room_member';
}

export function retryOffered(kind: SendErrorKind | null | undefined): boolean {
  return kind === 'rate_limited' || kind === 'generic';
}

export function classifySendError(input: {
  status?: number;
  code?: string;
  message?: string;
  retryAfter?: unknown;
}): SendErrorClass {
  const { status, code, message, retryAfter } = input;
  if (code === 'chat_rate_limited' || status === 429) {
    if (isFiniteNumber(retryAfter)) {
      return {
        kind: 'rate_limited',
        message: `메시지를 너무 빠르게 보내고 있어요. ${retryAfter}초 후 다시 시도해주세요.`,
        retryAfterSec: retryAfter,
      };
    }
    return { kind: 'rate_limited', message: '메시지를 너무 빠르게 보내고 있어요. 잠시 후 다시 시도해주세요.' };
  }
  if (code === 'nickname_not_set' || code === 'NICKNAME_NOT_SET') {
    return { kind: 'nickname_not_set', message: '채팅을 이용하려면 먼저 닉네임을 설정해주세요.' };
  }
  if (code === 'blocked') return { kind: 'validation', message: '차단 관계인 회원에게는 메시지를 보낼 수 없어요.' };
  if (code === 'not_room_member') return { kind: 'validation', message: '참여할 수 없는 채팅방이에요.' };
  if (code === 'user_suspended' || status === 403) {
    return {
      kind: 'user_suspended',
      message: '채팅 이용이 제한된 계정이에요. 자세한 내용은 운영팀 문의를 이용해주세요.',
    };
  }
  const validation: Record<string, string> = {
    content_too_long: `메시지는 최대 ${maxMessageLength}자까지 보낼 수 있어요.`,
    mentions_limit_exceeded: '멘션은 최대 5명까지 할 수 있어요.',
    content_or_media_required: '내용이나 사진을 입력해주세요.',
    invalid_client_msg_id: '메시지를 보낼 수 없어요. 다시 시도해주세요.',
    video_too_large: '동영상이 너무 커요. 50MB 이하 동영상만 보낼 수 있어요. 더 짧게 잘라서 보내주세요.',
  };
  if (code !== undefined && Object.hasOwn(validation, code)) return { kind: 'validation', message: validation[code] };
  // Only the service's own text is shown: an unknown code is its internal word, and an error
  // without a status comes from the browser or the host's transport, in their language.
  const shown =
    status !== undefined && code === undefined && message ? message : '메시지를 보내지 못했어요. 잠시 후 다시 시도해주세요.';
  return { kind: 'generic', message: shown };
}

export function canSendMessage(content: string, attachmentCount: number, sending: boolean): boolean {
  if (sending) return false;
  const trimmed = content.trim();
  if (trimmed.length > maxMessageLength) return false;
  return trimmed.length > 0 || attachmentCount > 0;
}

export function newClientMsgId(): string {
  const c = globalThis.crypto as Crypto | undefined;
  if (c && typeof c.randomUUID === 'function') return c.randomUUID();
  const rand = Math.floor(Math.random() * 0x100000000)
    .toString(16)
    .padStart(8, '0');
  return `c-${Date.now().toString(16)}-${rand}`;
}

export function toReplyRef(target: ChatMessage): ReplyRef {
  const media = Array.isArray(target.media) ? target.media : [];
  const content = typeof target.content === 'string' ? target.content : '';
  return {
    seq: target.seq,
    sender_id: target.sender_id,
    sender_nickname: target.sender_nickname,
    excerpt: content.slice(0, replyExcerptLength),
    has_media: media.length > 0,
    media_kind: media.length === 0 ? null : media[0]?.type === 'video' ? 'video' : 'image',
  };
}

export function replyPreviewText(message: Partial<ChatMessage>): string {
  if (message.content) return message.content;
  const media = Array.isArray(message.media) ? message.media : [];
  if (media.length === 0) return '';
  return media[0]?.type === 'video' ? '동영상' : '사진';
}

export async function sendMessage(api: SendApi, token: string, request: SendRequest): Promise<SendOutcome> {
  const body: SendMessageRequest = { client_msg_id: request.clientMsgId, content: request.content };
  if (request.mentions.length > 0) body.mentions = request.mentions;
  if (request.media.length > 0) body.media = request.media;
  if (request.replyTo) body.reply_to = request.replyTo;
  if (request.force) body.force = true;
  try {
    const roomParam = roomIdParam(request.roomId);
    if (roomParam !== undefined) body.room_id = roomParam;
    const answer = await api.sendChatMessage(token, body);
    if (isSoftWarn(answer)) {
      return { kind: 'soft_warn', hint: answer.hint, clientMsgId: answer.client_msg_id };
    }
    return { kind: 'sent', message: (answer ?? {}) as Partial<ChatMessage> };
  } catch (error) {
    const e = (error ?? {}) as { status?: unknown; code?: unknown; message?: unknown; retryAfter?: unknown };
    const status = typeof e.status === 'number' ? e.status : undefined;
    const code = typeof e.code === 'string' ? (normalizeSendErrorCode(e.code) as string) : undefined;
    const message = typeof e.message === 'string' ? e.message : undefined;
    return {
      kind: 'error',
      classification: classifySendError({ status, code, message, retryAfter: e.retryAfter }),
      status,
      code,
    };
  }
}

/** The answer's seq as an integer, also when the service sends it as a numeric text. */
export function answerSeq(answer: Partial<ChatMessage> | null | undefined): number | null {
  const raw = answer?.seq as unknown;
  const seq = typeof raw === 'string' && raw.trim() !== '' ? Number(raw) : raw;
  return typeof seq === 'number' && Number.isInteger(seq) ? seq : null;
}

export interface SentContext {
  clientMsgId: string;
  roomId: string;
  sender: { user_id: string; nickname: string; avatar_url: string | null } | null | undefined;
  content: string;
  media: MediaItem[];
  mentions: MentionRef[];
  replyTo: ReplyRef | null;
  now?: () => Date;
}

/**
 * The full record of a message the service accepted, filled from what was sent where the
 * answer is silent; an answer without an integer seq is handed on unchanged.
 */
export function completeSentMessage(answer: Partial<ChatMessage>, ctx: SentContext): Partial<ChatMessage> {
  const seq = answerSeq(answer);
  if (seq === null) return answer;
  const has = <K extends keyof ChatMessage>(key: K) => answer[key] !== undefined && answer[key] !== null;
  const pick = <K extends keyof ChatMessage>(key: K, otherwise: ChatMessage[K]): ChatMessage[K] =>
    has(key) ? (answer[key] as ChatMessage[K]) : otherwise;
  const message: ChatMessage = {
    id: pick('id', ctx.clientMsgId),
    seq,
    room_id: pick('room_id', ctx.roomId),
    sender_id: pick('sender_id', ctx.sender?.user_id ?? ''),
    sender_nickname: pick('sender_nickname', ctx.sender?.nickname ?? ''),
    sender_avatar_url: pick('sender_avatar_url', ctx.sender?.avatar_url ?? null),
    content: pick('content', ctx.content),
    media: pick('media', ctx.media),
    media_expired: pick('media_expired', false),
    mentions: pick('mentions', ctx.mentions),
    reply_to: pick('reply_to', ctx.replyTo),
    created_at: pick('created_at', (ctx.now ?? (() => new Date()))().toISOString()),
    client_msg_id: pick('client_msg_id', ctx.clientMsgId),
    sender_level: pick('sender_level', null),
    sender_title: pick('sender_title', null),
    sender_weekly_badge: pick('sender_weekly_badge', null),
  };
  if (isFiniteNumber(answer.reaction_count)) message.reaction_count = answer.reaction_count;
  if (typeof answer.reacted === 'boolean') message.reacted = answer.reacted;
  return message;
}
