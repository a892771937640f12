// What the chat search shows for rooms and hits: title matches, a hit's room, the media badge.
import type { RoomRow, ReplyMediaKind } from '../../service/chatRecords';
import { dmPeerFallbackName, globalRoomId, globalRoomTitle, groupRoomTitle, isGroupRoomId, roomTitle } from '../../service/rooms';

export function roomTitleMatches(rooms: RoomRow[], query: string, max = 5): RoomRow[] {
  const l = query.trim().toLowerCase();
  if (l === '') return [];
  const out: RoomRow[] = [];
  for (const row of rooms) {
    if (out.length >= max) break;
    if (roomTitle(row).toLowerCase().includes(l)) out.push(row);
  }
  return out;
}

export interface ResultRoom {
  title: string;
  kind: 'global' | 'group' | 'dm';
  peer?: RoomRow['peer'];
}

export function resolveResultRoom(roomId: string, rooms: RoomRow[]): ResultRoom {
  const row = rooms.find((r) => r.roomId === roomId);
  if (row) {
    if (row.kind === 'global') return { title: globalRoomTitle, kind: 'global' };
    if (row.kind === 'group') return { title: roomTitle(row), kind: 'group' };
    return { title: roomTitle(row), kind: 'dm', peer: row.peer };
  }
  if (roomId === globalRoomId) return { title: globalRoomTitle, kind: 'global' };
  if (isGroupRoomId(roomId)) return { title: groupRoomTitle, kind: 'group' };
  return { title: '1:1 채팅', kind: 'dm' };
}

export function mediaBadge(hasMedia: unknown, mediaKind: ReplyMediaKind | undefined): string | null {
  if (hasMedia !== true) return null;
  return mediaKind === 'video' ? '[동영상]' : '[사진]';
}

/** What a chosen room match hands to the home. */
export function roomMatchSelection(row: RoomRow): { roomId: string; peerNickname?: string; roomName?: string } {
  if (row.kind === 'dm') return { roomId: row.roomId, peerNickname: row.peer?.nickname || dmPeerFallbackName };
  if (row.kind === 'group') return { roomId: row.roomId, roomName: row.name ?? undefined };
  return { roomId: row.roomId };
}

/** What a chosen message hit hands to the home: its room and the seq to jump to. */
export function hitSelection(
  hit: { room_id: string; seq: number },
  rooms: RoomRow[],
): { roomId: string; peerNickname?: string; roomName?: string; jumpSeq: number } {
  const r = resolveResultRoom(hit.room_id, rooms);
  return {
    roomId: hit.room_id,
    peerNickname: r.kind === 'dm' ? r.peer?.nickname : undefined,
    roomName: r.kind === 'group' ? r.title : undefined,
    jumpSeq: hit.seq,
  };
}
