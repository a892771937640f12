import type { RoomRow } from './chatRecords';
import {
  fallbackRoomList,
  isNotFound,
  lastMessageTime,
  mergeGroupRooms,
  realtimeTopicFor,
  roomIdParam,
  roomKindOf,
  roomQuery,
  roomTitle,
  rowAriaLabel,
  rowExcerpt,
  rowUnreadBadge,
} from './rooms';

const row = (fields: Partial<RoomRow>): RoomRow => ({
  kind: 'global',
  roomId: 'global',
  lastMessage: null,
  unreadCount: 0,
  ...fields,
});

const at = (roomId: string, time: string | null, kind: RoomRow['kind'] = 'dm'): RoomRow =>
  row({
    kind,
    roomId,
    lastMessage: time === null ? null : { seq: 1, excerpt: '', created_at: time, sender_nickname: null },
  });

describe('room identifiers', () => {
  it.each([
    ['global', 'global', undefined, 'chat:global'],
    [undefined, 'global', undefined, 'chat:global'],
    ['dm:', 'dm', 'dm:', 'chat:dm:'],
    ['dm:u1:u2', 'dm', 'dm:u1:u2', 'chat:dm:u1:u2'],
    ['group:g1', 'group', 'group:g1', 'chat:group:g1'],
  ])('%j is %s', (id, kind, param, topic) => {
    expect(roomKindOf(id)).toBe(kind);
    expect(roomIdParam(id)).toBe(param);
    expect(roomQuery(id)).toEqual(param === undefined ? {} : { room_id: param });
    expect(realtimeTopicFor(id)).toBe(topic);
  });

  it.each([['lobby'], [''], [42], ['DM:abc'], ['Group:g1'], [{}]])(
    '%j counts as the global room for its kind, but is refused as a room to ask about',
    (id) => {
      expect(roomKindOf(id)).toBe('global');
      expect(() => roomIdParam(id)).toThrow(/unknown room id/);
      expect(() => roomQuery(id)).toThrow(/unknown room id/);
      expect(() => realtimeTopicFor(id)).toThrow(/unknown room id/);
    },
  );
});

describe('room rows', () => {
  it.each([
    [row({}), '전체 채팅'],
    [row({ kind: 'group', roomId: 'group:1', name: '' }), '그룹 채팅'],
    [row({ kind: 'group', roomId: 'group:1' }), '그룹 채팅'],
    [row({ kind: 'group', roomId: 'group:1', name: '등산 모임' }), '등산 모임'],
    [row({ kind: 'dm', roomId: 'dm:1', peer: { nickname: '', profileImage: null } }), '회원'],
    [row({ kind: 'dm', roomId: 'dm:1' }), '회원'],
    [row({ kind: 'dm', roomId: 'dm:1', peer: { nickname: '하늘', profileImage: null } }), '하늘'],
  ])('title %#', (r, title) => {
    expect(roomTitle(r)).toBe(title);
  });

  it.each([
    ['dm', 0, false, undefined],
    ['dm', -2, false, undefined],
    ['dm', 98, false, '98'],
    ['dm', 99, false, '99+'],
    ['dm', 150, false, '99+'],
    ['group', 3, true, '99+'],
    ['global', 0, true, '99+'],
    ['dm', 3, true, '3'],
    ['global', undefined, false, undefined],
  ] as const)('badge of a %s row with %s unread (capped %s)', (kind, count, capped, badge) => {
    const r = row({ kind, unreadCount: count as number, unreadCapped: capped });
    expect(rowUnreadBadge(r)).toBe(badge);
  });

  it('reads an accessible label of up to three parts', () => {
    const dm = row({ kind: 'dm', roomId: 'dm:1', peer: { nickname: '하늘', profileImage: null }, unreadCount: 3 });
    expect(rowAriaLabel(dm, '오후 3:12')).toBe('하늘님과의 1:1 채팅, 안 읽음 3건, 마지막 메시지 오후 3:12');
    expect(rowAriaLabel(row({}), '')).toBe('전체 채팅');
    expect(rowAriaLabel(row({ kind: 'group', name: '팀', unreadCapped: true }), '')).toBe('팀, 안 읽음 99+건');
  });

  it.each([
    ['text', { seq: 1, excerpt: '안녕', created_at: '', sender_nickname: null }, '안녕'],
    ['empty text', { seq: 1, excerpt: '', created_at: '', sender_nickname: null }, ''],
    ['no last message', null, undefined],
    ['an excerpt that is not text', { seq: 1, excerpt: 5, created_at: '', sender_nickname: null }, undefined],
    ['a null excerpt', { seq: 1, excerpt: null, created_at: '', sender_nickname: null }, undefined],
  ])('excerpt of a row with %s', (_name, lastMessage, expected) => {
    expect(rowExcerpt(row({ kind: 'dm', roomId: 'dm:1', lastMessage: lastMessage as RoomRow['lastMessage'] }))).toBe(expected);
  });

  it('takes a missing or unreadable time as minus infinity', () => {
    expect(lastMessageTime(at('dm:1', null))).toBe(-Infinity);
    expect(lastMessageTime(at('dm:1', 'yesterday'))).toBe(-Infinity);
    expect(lastMessageTime(at('dm:1', '2026-01-01T00:00:00Z'))).toBe(Date.UTC(2026, 0, 1));
  });
});

describe('mergeGroupRooms', () => {
  const ids = (rows: RoomRow[]) => rows.map((r) => r.roomId);

  it('places group rows by time among the items, keeping the items in order', () => {
    const items = [at('item10', '2026-01-01T10:00:00Z'), at('item09', '2026-01-01T09:00:00Z')];
    const groups = [at('g0930', '2026-01-01T09:30:00Z', 'group'), at('g1100', '2026-01-01T11:00:00Z', 'group')];
    expect(ids(mergeGroupRooms(items, groups))).toEqual(['g1100', 'item10', 'g0930', 'item09']);
  });

  it('puts equal times after the item, keeps equal group rows stable, and rows without time last', () => {
    const items = [at('global', null, 'global'), at('item', '2026-01-01T10:00:00Z')];
    const groups = [
      at('gNone', null, 'group'),
      at('gA', '2026-01-01T10:00:00Z', 'group'),
      at('gB', '2026-01-01T10:00:00Z', 'group'),
    ];
    // The global row has no time: every timed group row is later than it.
    expect(ids(mergeGroupRooms(items, groups))).toEqual(['gA', 'gB', 'global', 'item', 'gNone']);
    expect(ids(mergeGroupRooms([at('item', '2026-01-01T10:00:00Z')], groups))).toEqual(['item', 'gA', 'gB', 'gNone']);
  });

  it('returns the items themselves without group rows', () => {
    const items = [at('b', '2026-01-01T08:00:00Z'), at('a', '2026-01-01T09:00:00Z')];
    expect(mergeGroupRooms(items, [])).toBe(items);
    expect(mergeGroupRooms(undefined, undefined)).toEqual([]);
  });
});

describe('fallbackRoomList', () => {
  it('builds the global row and the dm rows without sender names or mute flags', () => {
    const list = fallbackRoomList(
      {
        items: [
          {
            roomId: 'dm:1',
            peer: { nickname: '하늘', profileImage: null },
            unreadCount: 2,
            lastMessage: { seq: 5, excerpt: '안녕', created_at: '2026-01-01T00:00:00Z', sender_nickname: '하늘' },
          },
          { roomId: 'dm:2', peer: { nickname: '별', profileImage: 'p.png' }, unreadCount: 0, lastMessage: null },
        ],
      },
      { unread_count: 7, unread_capped: true },
      true,
    );
    expect(list).toEqual({
      items: [
        { kind: 'global', roomId: 'global', lastMessage: null, unreadCount: 7, unreadCapped: true },
        {
          kind: 'dm',
          roomId: 'dm:1',
          peer: { nickname: '하늘', profileImage: null },
          unreadCount: 2,
          lastMessage: { seq: 5, excerpt: '안녕', created_at: '2026-01-01T00:00:00Z', sender_nickname: null },
        },
        { kind: 'dm', roomId: 'dm:2', peer: { nickname: '별', profileImage: 'p.png' }, unreadCount: 0, lastMessage: null },
      ],
      dmEnabled: true,
    });
    expect(list.items.some((r) => 'muted' in r)).toBe(false);
  });

  it('counts 0 and not capped without the unread fields', () => {
    const list = fallbackRoomList({}, { unread_capped: 'true' as unknown as boolean }, false);
    expect(list.items).toEqual([{ kind: 'global', roomId: 'global', lastMessage: null, unreadCount: 0, unreadCapped: false }]);
    expect(list.dmEnabled).toBe(false);
  });

  it('falls back only on a 404', () => {
    expect(isNotFound({ status: 404 })).toBe(true);
    expect(isNotFound({ status: 403 })).toBe(false);
    expect(isNotFound(null)).toBe(false);
    expect(isNotFound(new Error('x'))).toBe(false);
  });
});
