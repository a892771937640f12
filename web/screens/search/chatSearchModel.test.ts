import type { RoomRow } from '../../service/chatRecords';
import { hitSelection, mediaBadge, resolveResultRoom, roomMatchSelection, roomTitleMatches } from './chatSearchModel';

const rooms: RoomRow[] = [
  { kind: 'global', roomId: 'global', lastMessage: null, unreadCount: 0 },
  { kind: 'group', roomId: 'group:study', name: '스터디 모임', lastMessage: null, unreadCount: 0 },
  { kind: 'group', roomId: 'group:blank', name: '', lastMessage: null, unreadCount: 0 },
  { kind: 'dm', roomId: 'dm:a_b', peer: { nickname: '바람개비', profileImage: null }, lastMessage: null, unreadCount: 0 },
  { kind: 'dm', roomId: 'dm:a_c', peer: { nickname: '', profileImage: null }, lastMessage: null, unreadCount: 0 },
];

describe('resolveResultRoom', () => {
  it.each([
    ['global', { title: '전체 채팅', kind: 'global' }],
    ['group:study', { title: '스터디 모임', kind: 'group' }],
    ['group:blank', { title: '그룹 채팅', kind: 'group' }],
    ['dm:a_b', { title: '바람개비', kind: 'dm', peer: { nickname: '바람개비', profileImage: null } }],
    ['dm:a_c', { title: '회원', kind: 'dm', peer: { nickname: '', profileImage: null } }],
    ['group:gone', { title: '그룹 채팅', kind: 'group' }],
    ['dm:x_y', { title: '1:1 채팅', kind: 'dm' }],
  ])('%s among the rooms', (roomId, expected) => {
    expect(resolveResultRoom(roomId, rooms)).toEqual(expected);
  });

  it.each([
    ['global', { title: '전체 채팅', kind: 'global' }],
    ['group:study', { title: '그룹 채팅', kind: 'group' }],
    ['dm:a_b', { title: '1:1 채팅', kind: 'dm' }],
    ['anything', { title: '1:1 채팅', kind: 'dm' }],
  ])('%s without rooms falls back', (roomId, expected) => {
    expect(resolveResultRoom(roomId, [])).toEqual(expected);
  });
});

describe('roomTitleMatches', () => {
  it.each([
    ['스터디', ['group:study']],
    ['그룹', ['group:blank']],
    ['채팅', ['global', 'group:blank']],
    ['  ', []],
    ['회원', ['dm:a_c']],
  ])('%j', (q, ids) => {
    expect(roomTitleMatches(rooms, q).map((r) => r.roomId)).toEqual(ids);
  });

  it('stops at five in the rooms order', () => {
    const many = Array.from({ length: 8 }, (_, i) => ({ ...rooms[1], roomId: `group:${i}`, name: `방 ${i}` }));
    expect(roomTitleMatches(many, '방').map((r) => r.roomId)).toEqual(['group:0', 'group:1', 'group:2', 'group:3', 'group:4']);
  });
});

describe('mediaBadge', () => {
  it.each([
    [true, 'video', '[동영상]'],
    [true, 'image', '[사진]'],
    [true, null, '[사진]'],
    [false, 'video', null],
    [undefined, 'image', null],
  ] as const)('%s %s → %s', (has, kind, expected) => {
    expect(mediaBadge(has, kind)).toBe(expected);
  });
});

describe('selections', () => {
  it('a room match carries the peer or the group name', () => {
    expect(roomMatchSelection(rooms[3])).toEqual({ roomId: 'dm:a_b', peerNickname: '바람개비' });
    expect(roomMatchSelection(rooms[4])).toEqual({ roomId: 'dm:a_c', peerNickname: '회원' });
    expect(roomMatchSelection(rooms[1])).toEqual({ roomId: 'group:study', roomName: '스터디 모임' });
    expect(roomMatchSelection(rooms[0])).toEqual({ roomId: 'global' });
  });

  it('a hit carries its seq, and an unnamed or unknown group is 그룹 채팅', () => {
    expect(hitSelection({ room_id: 'group:blank', seq: 7 }, rooms)).toEqual({ roomId: 'group:blank', roomName: '그룹 채팅', jumpSeq: 7 });
    expect(hitSelection({ room_id: 'group:gone', seq: 8 }, [])).toEqual({ roomId: 'group:gone', roomName: '그룹 채팅', jumpSeq: 8 });
    expect(hitSelection({ room_id: 'dm:a_b', seq: 9 }, rooms)).toEqual({ roomId: 'dm:a_b', peerNickname: '바람개비', jumpSeq: 9 });
    expect(hitSelection({ room_id: 'global', seq: 1 }, rooms)).toEqual({ roomId: 'global', jumpSeq: 1 });
  });
});
