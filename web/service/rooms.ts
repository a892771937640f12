// Room identifiers and the pure functions of the room list. The client never builds an
// identifier: the service issues them, and their prefix tells the kind.
import type { DmRoomList, RoomListResult, RoomRow, UnreadResponse } from './chatRecords';

export type RoomKind = 'global' | 'group' | 'dm';

export const globalRoomId = 'global';
export const globalRoomTitle = '전체 채팅';
export const groupRoomTitle = '그룹 채팅';
export const dmPeerFallbackName = '회원';

export function isDmRoomId(value: unknown): value is string {
  return typeof value === 'string' && value.startsWith('dm:');
}

export function isGroupRoomId(value: unknown): value is string {
  return typeof value === 'string' && value.startsWith('group:');
}

/** Anything that is neither a one-to-one nor a group identifier counts as the global room. */
export function roomKindOf(value: unknown): RoomKind {
  if (isDmRoomId(value)) return 'dm';
  if (isGroupRoomId(value)) return 'group';
  return 'global';
}

/** A room identifier the client can name in a request: none, the global room's, or one with a known prefix. */
export function isKnownRoomId(value: unknown): boolean {
  return value === undefined || value === null || value === globalRoomId || roomKindOf(value) !== 'global';
}

/**
 * The room parameter of a request: left out for the global room. An identifier of any other
 * form is refused before a request is made, so that it never reaches the service as the
 * global room.
 */
export function roomIdParam(value: unknown): string | undefined {
  if (!isKnownRoomId(value)) throw new Error(`unknown room id: ${JSON.stringify(value) ?? String(value)}`);
  return roomKindOf(value) === 'global' ? undefined : (value as string);
}

export function roomQuery(value: unknown): { room_id?: string } {
  const id = roomIdParam(value);
  return id === undefined ? {} : { room_id: id };
}

export function realtimeTopicFor(value: unknown): string {
  const id = roomIdParam(value);
  return id === undefined ? 'chat:global' : `chat:${id}`;
}

export function roomTitle(row: RoomRow): string {
  if (row.kind === 'group') return row.name ? row.name : groupRoomTitle;
  if (row.kind === 'dm') return row.peer?.nickname ? row.peer.nickname : dmPeerFallbackName;
  return globalRoomTitle;
}

export function rowUnreadBadge(row: RoomRow): string | undefined {
  if (row.kind !== 'dm' && row.unreadCapped === true) return '99+';
  const count = row.unreadCount;
  if (typeof count !== 'number' || !(count > 0)) return undefined;
  if (count >= 99) return '99+';
  return String(count);
}

/** The last message's excerpt; anything but text counts as none, so one odd row cannot break the list. */
export function rowExcerpt(row: RoomRow): string | undefined {
  const excerpt: unknown = row.lastMessage?.excerpt;
  return typeof excerpt === 'string' ? excerpt : undefined;
}

export function rowAriaLabel(row: RoomRow, timeText: string): string {
  const parts: string[] = [];
  if (row.kind === 'dm') parts.push(`${roomTitle(row)}님과의 1:1 채팅`);
  else parts.push(row.kind === 'group' ? roomTitle(row) : globalRoomTitle);
  const badge = rowUnreadBadge(row);
  if (badge !== undefined) parts.push(`안 읽음 ${badge}건`);
  if (timeText) parts.push(`마지막 메시지 ${timeText}`);
  return parts.join(', ');
}

/** Milliseconds since the epoch of the row's last message; minus infinity when unknown. */
export function lastMessageTime(row: RoomRow): number {
  const created = row.lastMessage?.created_at;
  if (typeof created !== 'string' || created === '') return -Infinity;
  const ms = Date.parse(created);
  return Number.isNaN(ms) ? -Infinity : ms;
}

/**
 * Places the group rows among the service-ordered items by time, latest first. The items keep
 * their order; a group row goes before the first item it is strictly later than.
 */
export function mergeGroupRooms(items: RoomRow[] | undefined, groupRows: RoomRow[] | undefined): RoomRow[] {
  const list = items ?? [];
  if (!groupRows || groupRows.length === 0) return list;
  const timed = groupRows.map((row) => ({ row, time: lastMessageTime(row) }));
  // Array.prototype.sort is stable, so equal times keep their order.
  timed.sort((a, b) => (a.time === b.time ? 0 : a.time > b.time ? -1 : 1));
  const merged: RoomRow[] = [];
  let next = 0;
  for (const item of list) {
    const itemTime = lastMessageTime(item);
    while (next < timed.length && timed[next].time > itemTime) merged.push(timed[next++].row);
    merged.push(item);
  }
  while (next < timed.length) merged.push(timed[next++].row);
  return merged;
}

export function isNotFound(error: unknown): boolean {
  return (
    typeof error === 'object' && error !== null && (error as { status?: unknown }).status === 404
  );
}

/** The room list built from the one-to-one list and the unread answer when /rooms is missing. */
export function fallbackRoomList(
  dmList: DmRoomList | null | undefined,
  unread: UnreadResponse | null | undefined,
  dmEnabled: boolean,
): RoomListResult {
  const globalRow: RoomRow = {
    kind: 'global',
    roomId: globalRoomId,
    lastMessage: null,
    unreadCount: typeof unread?.unread_count === 'number' ? unread.unread_count : 0,
    unreadCapped: unread?.unread_capped === true,
  };
  const dmRows: RoomRow[] = (dmList?.items ?? []).map((entry) => ({
    kind: 'dm',
    roomId: entry.roomId,
    peer: entry.peer,
    unreadCount: entry.unreadCount,
    lastMessage: entry.lastMessage ? { ...entry.lastMessage, sender_nickname: null } : null,
  }));
  return { items: [globalRow, ...dmRows], dmEnabled };
}
