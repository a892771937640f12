// Records of the chat service, with the keys spelled exactly as the service spells them
// (a mix of snake_case and camelCase).

/** One image or video of a message. `type` "video" marks a video; anything else is an image. */
export interface MediaItem {
  type?: string;
  path: string;
  poster_path?: string;
  width: number;
  height: number;
  duration?: number;
  blur: string;
}

export interface MentionRef {
  userId: string;
  nickname: string;
}

export type ReplyMediaKind = 'video' | 'image' | null;

export interface ReplyRef {
  seq: number;
  sender_id: string;
  sender_nickname: string;
  /** First 80 characters of the answered message's content. */
  excerpt: string;
  has_media: boolean;
  media_kind: ReplyMediaKind;
}

export interface ChatMessage {
  id: string;
  seq: number;
  room_id: string;
  sender_id: string;
  sender_nickname: string;
  sender_avatar_url: string | null;
  content: string;
  media?: MediaItem[];
  media_expired: boolean;
  mentions: MentionRef[];
  reply_to: ReplyRef | null;
  created_at: string;
  client_msg_id: string;
  sender_level: unknown;
  sender_title: unknown;
  sender_weekly_badge: string | null;
  /** Absent: the message offers no heart. */
  reaction_count?: number;
  reacted?: boolean;
}

export type RoomRowKind = 'global' | 'group' | 'dm';

export interface RoomPeer {
  nickname: string;
  profileImage: string | null;
}

export interface RoomLastMessage {
  seq: number;
  excerpt: string;
  created_at: string;
  sender_nickname: string | null;
}

export interface RoomRow {
  kind: RoomRowKind;
  roomId: string;
  /** Group rows. */
  name?: string;
  /** One-to-one rows. */
  peer?: RoomPeer;
  lastMessage: RoomLastMessage | null;
  unreadCount: number;
  /** Global and group rows. */
  unreadCapped?: boolean;
  /** Absent when the service does not say. */
  muted?: boolean;
}

export interface RoomListResult {
  /** The global row and the one-to-one rows, in the service's order. */
  items: RoomRow[];
  groupRooms?: RoomRow[];
  /** One-to-one features are offered only when this is exactly true. */
  dmEnabled?: boolean;
}

/** One entry of GET /dm/rooms (no `kind`). */
export interface DmRoomEntry {
  roomId: string;
  peer: RoomPeer;
  lastMessage: RoomLastMessage | null;
  unreadCount: number;
}

export interface DmRoomList {
  items?: DmRoomEntry[];
}

export interface UnreadResponse {
  total_unread_count?: number | null;
  unread_count?: number | null;
  group_unread_count?: number | null;
  dm_unread_count?: number;
  unread_capped?: boolean;
  last_read_seq?: number;
}

export interface MessagesPage {
  items: ChatMessage[];
  /** Absent or null: nothing further in that direction. */
  nextCursor?: unknown;
}

export interface SoftWarnHold {
  soft_warn: true;
  hint: string;
  client_msg_id: string;
}

/** The stored message (fields may be missing) or a hold to be confirmed with `force`. */
export type SendAnswer = Partial<ChatMessage> | SoftWarnHold;

export interface SendMessageRequest {
  client_msg_id: string;
  content?: string;
  media?: MediaItem[];
  mentions?: MentionRef[];
  force?: boolean;
  reply_to?: ReplyRef | null;
  room_id?: string;
}

export interface MessagesQuery {
  before?: number;
  after?: number;
  around?: number;
  limit?: number;
  room_id?: string;
}

export interface LastReadAnswer {
  last_read_seq: number;
}

export interface SignAnswer {
  urls: (string | null)[];
  thumbUrls: (string | null)[];
}

export interface UploadSlot {
  signedUrl: string;
  path: string;
}

export interface UploadSlots {
  uploads: UploadSlot[];
}

export interface MentionSuggestions {
  users: MentionRef[];
}

export interface RealtimeTokenAnswer {
  token: string;
  /** Seconds. */
  expiresIn: number;
}

export interface DeleteAnswer {
  seq: number;
}

export interface ReactionAnswer {
  count: number;
  reacted: boolean;
}

export interface Reactor {
  masked: boolean;
  userId: string | null;
  nickname: string;
  avatarThumbUrl: string | null;
  reactedAt: string;
  isMe: boolean;
}

export interface ReactorsPage {
  items: Reactor[];
  nextCursor: string | null;
  count: number;
}

export interface ReactorsQuery {
  limit?: number;
  cursor?: string | null;
}

export interface ReadCounts {
  /** Sequence number (as key text) → number of readers. */
  counts: Record<string, number>;
}

export interface DmOpenAnswer {
  roomId: string;
  peer: { nickname: string };
}

export interface MentionEntry {
  messageId: string;
  seq: number;
  actorId: string;
  actorNickname: string;
  createdAt: string;
}

export interface MentionsList {
  items: MentionEntry[];
  count: number;
}

export interface SearchHit {
  id?: string;
  room_id: string;
  seq: number;
  content: string;
  sender_nickname: string;
  created_at: string;
  has_media: boolean;
  media_kind: ReplyMediaKind;
}

export interface SearchPage {
  items: SearchHit[];
  /** Absent or null: no more hits; otherwise the value to send as `before`. */
  nextCursor?: unknown;
}

export interface SearchQuery {
  q: string;
  limit?: number;
  room_id?: string;
  before?: unknown;
}

export interface MuteAnswer {
  /** When not a boolean the caller takes the value it asked for. */
  muted: unknown;
}

export interface SupportContact {
  category: string;
  message: string;
}
