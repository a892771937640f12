// The chat part of the service's API: every operation sends through apiFetch with the chat
// headers, turns a non-2xx answer into an ApiError and resolves to the parsed JSON answer.
import { ApiClientBase, ApiError, apiFetch } from './apiClient';
import type { ApiResponse } from './apiClient';
import { apiBaseUrl } from './config';
import type {
  DeleteAnswer,
  DmOpenAnswer,
  DmRoomList,
  LastReadAnswer,
  MentionEntry,
  MentionSuggestions,
  MentionsList,
  MessagesPage,
  MessagesQuery,
  MuteAnswer,
  ReactionAnswer,
  ReactorsPage,
  ReactorsQuery,
  ReadCounts,
  RealtimeTokenAnswer,
  RoomListResult,
  SearchPage,
  SearchQuery,
  SendAnswer,
  SendMessageRequest,
  SignAnswer,
  SupportContact,
  UnreadResponse,
  UploadSlots,
} from './chatRecords';

type QueryValue = string | number | null | undefined;
type Method = 'GET' | 'POST' | 'PATCH' | 'DELETE';

/** Form-encodes the parameters in the order given, leaving out those without a value. */
export function formQuery(params: [string, QueryValue][]): string {
  const search = new URLSearchParams();
  for (const [name, value] of params) {
    if (value === undefined || value === null) continue;
    search.append(name, typeof value === 'number' ? String(value) : value);
  }
  return search.toString();
}

/**
 * One identifier as one path segment. Dot segments and the empty text would name another
 * endpoint even when percent-encoded, so they are refused before any request is made.
 */
export function pathSegment(id: unknown, fallback: string): string {
  const text = typeof id === 'string' ? id : '';
  if (text === '' || text === '.' || text === '..') throw new Error(fallback);
  return encodeURIComponent(text);
}

/** "rate_limited" is the send-specific "chat_rate_limited"; every other value is returned as is. */
export function normalizeSendErrorCode<T>(code: T): T | 'chat_rate_limited' {
  return code === 'rate_limited' ? 'chat_rate_limited' : code;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function textOr(value: unknown, otherwise: string): string {
  return typeof value === 'string' ? value : otherwise;
}

export class ChatApiClient extends ApiClientBase {
  private readonly chatBase = `${apiBaseUrl}/chat`;

  private async request<T>(
    token: string | null | undefined,
    method: Method,
    path: string,
    fallback: string,
    body?: Record<string, unknown>,
  ): Promise<T> {
    const response = await this.answered(token, method, path, fallback, body);
    return (await response.json()) as T;
  }

  /** For operations whose answer is not used: any 2xx succeeds, with or without a body. */
  private async send(
    token: string | null | undefined,
    method: Method,
    path: string,
    fallback: string,
    body?: Record<string, unknown>,
  ): Promise<null> {
    await this.answered(token, method, path, fallback, body);
    return null;
  }

  /** Sends one request; a non-2xx answer fails with its ApiError. */
  private async answered(
    token: string | null | undefined,
    method: Method,
    path: string,
    fallback: string,
    body?: Record<string, unknown>,
  ): Promise<ApiResponse> {
    const sentToken = token ?? null;
    const response = await apiFetch(this.chatBase + path, {
      method,
      headers: this.getHeaders(sentToken),
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (response.status < 200 || response.status > 299) {
      return this.throwError(response, fallback, sentToken);
    }
    return response;
  }

  /** The failure of every operation; a 401 goes to the unauthorized callback unread. */
  async throwError(response: ApiResponse, fallback: string, token: string | null): Promise<never> {
    if (response.status === 401) {
      await this.handleResponseError(response, token);
    }
    let body: Record<string, unknown> = {};
    try {
      const parsed = await response.json();
      if (isRecord(parsed)) body = parsed;
    } catch {
      // a body that is not JSON counts as an empty one
    }
    const code = typeof body.error === 'string' && body.error !== '' ? body.error : undefined;
    const message =
      code ??
      (typeof body.message === 'string' && body.message !== ''
        ? body.message
        : `${fallback} (${response.status})`);
    const error = new ApiError(message, response.status, code);
    if ('limit' in body) error.limit = body.limit;
    if ('retryAfter' in body) error.retryAfter = body.retryAfter;
    if ('hint' in body) error.hint = body.hint;
    throw error;
  }

  sendChatMessage(token: string | null, req: SendMessageRequest): Promise<SendAnswer> {
    const body: Record<string, unknown> = { client_msg_id: req.client_msg_id };
    if (req.content !== undefined) body.content = req.content;
    if (req.media !== undefined) body.media = req.media;
    if (req.mentions !== undefined) body.mentions = req.mentions;
    if (req.force === true) body.force = true;
    if (req.reply_to !== undefined && req.reply_to !== null) body.reply_to = req.reply_to;
    if (req.room_id !== undefined) body.room_id = req.room_id;
    return this.request(token, 'POST', '/messages', '메시지 전송 실패', body);
  }

  getChatMessages(token: string | null, options: MessagesQuery = {}): Promise<MessagesPage> {
    const query = formQuery([
      ['before', options.before],
      ['after', options.after],
      ['around', options.around],
      ['limit', options.limit],
      ['room_id', options.room_id],
    ]);
    return this.request(token, 'GET', `/messages?${query}`, '메시지 조회 실패');
  }

  setChatLastRead(token: string | null, lastReadSeq: number, roomId?: string): Promise<LastReadAnswer> {
    const body: Record<string, unknown> = { last_read_seq: lastReadSeq };
    if (roomId !== undefined) body.room_id = roomId;
    return this.request(token, 'PATCH', '/last-read', '읽음 처리 실패', body);
  }

  getChatUnread(token: string | null): Promise<UnreadResponse> {
    return this.request(token, 'GET', '/unread', '미읽음 조회 실패');
  }

  async signChatMedia(token: string | null, paths: string[], roomId?: string): Promise<SignAnswer> {
    if (paths.length === 0) return { urls: [], thumbUrls: [] };
    const body: Record<string, unknown> = { paths };
    if (roomId !== undefined) body.room_id = roomId;
    return this.request(token, 'POST', '/media/sign', '이미지 서명 실패', body);
  }

  getChatUploadUrls(token: string | null, count: number, mime = 'image/jpeg'): Promise<UploadSlots> {
    return this.request(token, 'POST', '/media/upload-url', '업로드 URL 발급 실패', { count, mime });
  }

  async getChatMentionSuggestions(
    token: string | null,
    q: string | undefined,
    roomId?: string,
  ): Promise<MentionSuggestions> {
    const trimmed = (q ?? '').trim();
    if (trimmed === '') return { users: [] };
    const query = formQuery([
      ['q', trimmed],
      ['room_id', roomId],
    ]);
    return this.request(token, 'GET', `/mention-suggestions?${query}`, '멘션 추천 실패');
  }

  getChatRealtimeToken(token: string | null): Promise<RealtimeTokenAnswer> {
    return this.request(token, 'POST', '/realtime-token', '실시간 토큰 발급 실패');
  }

  async reportChatMessage(token: string | null, messageId: string, reason: string): Promise<unknown> {
    const id = pathSegment(messageId, '신고 실패');
    return this.send(token, 'POST', `/messages/${id}/report`, '신고 실패', { reason });
  }

  async deleteChatMessage(token: string | null, messageId: string): Promise<DeleteAnswer> {
    const id = pathSegment(messageId, '메시지 삭제 실패');
    return this.request(token, 'DELETE', `/messages/${id}`, '메시지 삭제 실패');
  }

  async toggleChatReaction(token: string | null, messageId: string): Promise<ReactionAnswer> {
    const id = pathSegment(messageId, '반응 처리 실패');
    return this.request(token, 'POST', `/messages/${id}/reaction`, '반응 처리 실패');
  }

  async getChatReactors(
    token: string | null,
    messageId: string,
    options: ReactorsQuery = {},
  ): Promise<ReactorsPage> {
    const fallback = '좋아요 목록 조회 실패';
    const id = pathSegment(messageId, fallback);
    const cursor = typeof options.cursor === 'string' && options.cursor !== '' ? options.cursor : undefined;
    const query = formQuery([
      ['limit', options.limit ?? 30],
      ['cursor', cursor],
    ]);
    const answer = await this.request<unknown>(token, 'GET', `/messages/${id}/reactions?${query}`, fallback);
    const raw = isRecord(answer) ? answer : {};
    const items = (Array.isArray(raw.items) ? raw.items : []).map((entry) => {
      const item = isRecord(entry) ? entry : {};
      const masked = item.masked === true;
      return {
        masked,
        userId: !masked && typeof item.userId === 'string' ? item.userId : null,
        nickname: textOr(item.nickname, ''),
        avatarThumbUrl: !masked && typeof item.avatarThumbUrl === 'string' ? item.avatarThumbUrl : null,
        reactedAt: textOr(item.reactedAt, ''),
        isMe: item.isMe === true,
      };
    });
    return {
      items,
      nextCursor: typeof raw.nextCursor === 'string' && raw.nextCursor !== '' ? raw.nextCursor : null,
      count: typeof raw.count === 'number' ? raw.count : items.length,
    };
  }

  async getChatReadCounts(token: string | null, seqs: number[], roomId?: string): Promise<ReadCounts> {
    if (seqs.length === 0) return { counts: {} };
    const query = formQuery([
      ['seqs', seqs.join(',')],
      ['room_id', roomId],
    ]);
    return this.request(token, 'GET', `/read-counts?${query}`, '읽음 수 조회 실패');
  }

  openDmRoom(token: string | null, targetUserId: string): Promise<DmOpenAnswer> {
    return this.request(token, 'POST', '/dm/open', '1:1 채팅 시작 실패', { targetUserId });
  }

  getDmRooms(token: string | null): Promise<DmRoomList> {
    return this.request(token, 'GET', '/dm/rooms', '1:1 채팅 목록 조회 실패');
  }

  getChatRooms(token: string | null): Promise<RoomListResult> {
    return this.request(token, 'GET', '/rooms', '채팅 목록 조회 실패');
  }

  async getChatMentions(token: string | null, roomId: string): Promise<MentionsList> {
    const query = formQuery([['room_id', roomId]]);
    const answer = await this.request<unknown>(token, 'GET', `/mentions?${query}`, '멘션 조회 실패');
    const raw = isRecord(answer) ? answer : {};
    const items: MentionEntry[] = [];
    for (const entry of Array.isArray(raw.items) ? raw.items : []) {
      if (!isRecord(entry)) continue;
      const seq = entry.seq;
      if (typeof seq !== 'number' || !Number.isInteger(seq) || seq <= 0) continue;
      items.push({
        messageId: textOr(entry.messageId, ''),
        seq,
        actorId: textOr(entry.actorId, ''),
        actorNickname: textOr(entry.actorNickname, ''),
        createdAt: textOr(entry.createdAt, ''),
      });
    }
    return { items, count: typeof raw.count === 'number' ? raw.count : items.length };
  }

  searchChatMessages(token: string | null, options: SearchQuery): Promise<SearchPage> {
    const before = options.before;
    const query = formQuery([
      ['q', options.q],
      ['limit', options.limit ?? 20],
      ['room_id', options.room_id],
      ['include_group_rooms', options.room_id === undefined ? '1' : undefined],
      ['before', before === undefined || before === null ? undefined : String(before)],
    ]);
    return this.request(token, 'GET', `/search?${query}`, '검색 실패');
  }

  hideDmRoom(token: string | null, roomId: string): Promise<unknown> {
    return this.send(token, 'POST', '/dm/hide', '대화 숨기기 실패', { roomId });
  }

  leaveDmRoom(token: string | null, roomId: string): Promise<unknown> {
    return this.send(token, 'POST', '/dm/leave', '대화 나가기 실패', { roomId });
  }

  leaveGroupRoom(token: string | null, roomId: string): Promise<unknown> {
    return this.send(token, 'POST', '/group/leave', '채팅방 나가기 실패', { room_id: roomId });
  }

  setChatRoomMuted(token: string | null, roomId: string, muted: boolean): Promise<MuteAnswer> {
    return this.request(token, 'POST', '/rooms/mute', '대화방 알림 설정 실패', { roomId, muted });
  }

  sendChatSupportContact(token: string | null, contact: SupportContact): Promise<unknown> {
    return this.send(token, 'POST', '/support-contact', '문의 전송 실패', {
      category: contact.category,
      message: contact.message,
    });
  }
}

/** The one chat client of the program. */
export const chatApi = new ChatApiClient();
