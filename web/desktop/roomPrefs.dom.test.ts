import type { RoomRow } from '../service/chatRecords';

const setChatRoomMuted = vi.fn();
vi.mock('../service/chatApi', () => ({ chatApi: { setChatRoomMuted: (...args: unknown[]) => setChatRoomMuted(...args) } }));

async function freshPrefs(stored?: string, migrated = false) {
  vi.resetModules();
  if (stored !== undefined) localStorage.setItem('qb_dm_room_prefs', stored);
  if (migrated) localStorage.setItem('qb_dm_room_prefs_migrated_v1', '1');
  return import('./roomPrefs');
}

function apiError(status: number, code?: string) {
  return Object.assign(new Error(code ?? `HTTP ${status}`), { status, code });
}

const dm = (roomId: string, muted?: boolean): RoomRow => ({ kind: 'dm', roomId, peer: { nickname: roomId, profileImage: null }, lastMessage: null, unreadCount: 0, ...(muted === undefined ? {} : { muted }) });
const group = (roomId: string, muted?: boolean): RoomRow => ({ kind: 'group', roomId, name: roomId, lastMessage: null, unreadCount: 0, ...(muted === undefined ? {} : { muted }) });
const globalRow: RoomRow = { kind: 'global', roomId: 'global', lastMessage: null, unreadCount: 0, muted: true };

beforeEach(() => {
  setChatRoomMuted.mockClear();
  setChatRoomMuted.mockImplementation(async () => ({}));
});

describe('stored room preferences', () => {
  it.each([
    ['not JSON', '{oops', { pinned: [], muted: [] }],
    ['JSON null', 'null', { pinned: [], muted: [] }],
    ['mixed entries and a non-list', '{"pinned":["dm:a",3],"muted":"dm:b"}', { pinned: ['dm:a'], muted: [] }],
    ['a valid record', '{"pinned":["dm:a"],"muted":["dm:b"]}', { pinned: ['dm:a'], muted: ['dm:b'] }],
  ])('reads %s', async (_name, stored, expected) => {
    const p = await freshPrefs(stored);
    expect(p.getRoomPrefs()).toEqual(expected);
  });

  it('toggles pins, removes duplicates with one toggle, stores and notifies', async () => {
    const p = await freshPrefs('{"pinned":["dm:a","dm:x","dm:a"],"muted":[]}');
    const seen = vi.fn();
    p.subscribeRoomPrefs(seen);
    p.togglePinned('dm:a');
    expect(p.getRoomPrefs().pinned).toEqual(['dm:x']);
    p.togglePinned('dm:b');
    p.togglePinned('dm:b');
    expect(p.getRoomPrefs().pinned).not.toContain('dm:b');
    expect(seen).toHaveBeenCalledTimes(3);
    expect(JSON.parse(localStorage.getItem('qb_dm_room_prefs')!)).toEqual({ pinned: ['dm:x'], muted: [] });
  });

  it('removeLocalMuted of rooms that are not muted writes nothing', async () => {
    const p = await freshPrefs('{"pinned":[],"muted":["dm:a"]}');
    const seen = vi.fn();
    p.subscribeRoomPrefs(seen);
    p.removeLocalMuted(['dm:z']);
    p.removeLocalMuted([]);
    expect(seen).not.toHaveBeenCalled();
    p.removeLocalMuted(['dm:a', 'dm:z']);
    expect(p.getRoomPrefs().muted).toEqual([]);
    expect(seen).toHaveBeenCalledTimes(1);
  });

  it('sortPinnedFirst keeps the list order on both sides', async () => {
    const p = await freshPrefs();
    const rows = ['A', 'B', 'C', 'D'].map((roomId) => ({ roomId }));
    expect(p.sortPinnedFirst(rows, ['D', 'B']).map((r) => r.roomId)).toEqual(['B', 'D', 'A', 'C']);
    expect(p.sortPinnedFirst(rows, [])).toBe(rows);
  });
});

describe('server mutes', () => {
  it('reads the flag only from non-global rows that carry a boolean', async () => {
    const p = await freshPrefs();
    expect([null, globalRow, dm('dm:a'), dm('dm:b', false), group('group:c', true)].map((r) => p.serverMutedOf(r))).toEqual([null, null, null, false, true]);
  });

  it('notifies only when the membership changes, and unions with local mutes', async () => {
    const p = await freshPrefs('{"pinned":[],"muted":["dm:local"]}');
    const seen = vi.fn();
    p.subscribeServerMutes(seen);
    p.updateServerMutedSet([dm('dm:a', true), dm('dm:b'), globalRow]);
    p.updateServerMutedSet([dm('dm:a', true), dm('dm:b', false)]);
    expect(seen).toHaveBeenCalledTimes(1);
    p.setServerMuted('dm:a', true);
    expect(seen).toHaveBeenCalledTimes(1);
    expect(p.isRoomMuted('dm:a')).toBe(true);
    expect(p.isRoomMuted('dm:b')).toBe(false);
    expect(p.isRoomMuted('global')).toBe(false);
    expect([...p.allMutedRoomIds()].sort()).toEqual(['dm:a', 'dm:local']);
  });

  it.each([
    ['success takes the answer', { resolve: { muted: false } }, 'ok', false],
    ['success without a flag takes the request', { resolve: {} }, 'ok', true],
    ['409 mute_limit', { reject: () => apiError(409, 'mute_limit') }, 'limit', false],
    ['409 with another code', { reject: () => apiError(409, 'conflict') }, 'error', false],
    ['a transport failure', { reject: () => new TypeError('offline') }, 'error', false],
  ] as const)('setRoomMuted: %s', async (_name, answer, result, mutedAfter) => {
    const p = await freshPrefs('{"pinned":[],"muted":["dm:a"]}');
    if ('resolve' in answer) setChatRoomMuted.mockResolvedValue(answer.resolve);
    else setChatRoomMuted.mockImplementation(async () => {
      throw answer.reject();
    });
    expect(await p.setRoomMuted('tok', 'dm:a', true)).toBe(result);
    expect(setChatRoomMuted).toHaveBeenCalledWith('tok', 'dm:a', true);
    if (result === 'ok') {
      expect(p.getRoomPrefs().muted).toEqual([]);
      expect(p.allMutedRoomIds().has('dm:a')).toBe(mutedAfter);
    } else {
      expect(p.getRoomPrefs().muted).toEqual(['dm:a']);
    }
  });

  it('keeps notifying the others when one subscriber throws', async () => {
    const p = await freshPrefs();
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const later = vi.fn();
    p.subscribeServerMutes(() => {
      throw new Error('bad');
    });
    p.subscribeServerMutes(later);
    expect(() => p.setServerMuted('dm:a', true)).not.toThrow();
    expect(later).toHaveBeenCalledTimes(1);
    errors.mockRestore();
  });
});

describe('migrateLocalMutes', () => {
  it('waits for rows that carry a flag, then moves what it can and keeps the rest', async () => {
    const p = await freshPrefs('{"pinned":[],"muted":["global","dm:srv","group:gone","dm:noflag"]}');
    await p.migrateLocalMutes('tok', [dm('dm:srv'), dm('dm:noflag')]);
    expect(setChatRoomMuted).not.toHaveBeenCalled();
    expect(localStorage.getItem('qb_dm_room_prefs_migrated_v1')).toBeNull();

    setChatRoomMuted.mockResolvedValue({ muted: true });
    await p.migrateLocalMutes('tok', [dm('dm:srv', true), dm('dm:noflag')]);
    expect(setChatRoomMuted.mock.calls).toEqual([['tok', 'group:gone', true]]);
    expect(p.getRoomPrefs().muted).toEqual(['dm:noflag']);
    expect(p.isRoomMuted('group:gone')).toBe(true);
    expect(localStorage.getItem('qb_dm_room_prefs_migrated_v1')).toBeNull();

    await p.migrateLocalMutes('tok', [dm('dm:noflag', false)]);
    expect(setChatRoomMuted).toHaveBeenCalledTimes(1); // once per run
  });

  it.each([
    [404, undefined, []],
    [403, undefined, []],
    [400, 'invalid_room', []],
    [400, 'other', ['dm:a']],
    [500, undefined, ['dm:a']],
  ] as [number, string | undefined, string[]][])('a failure %i %s leaves %j', async (status, code, left) => {
    const p = await freshPrefs('{"pinned":[],"muted":["dm:a"]}');
    setChatRoomMuted.mockImplementation(async () => {
      throw apiError(status, code);
    });
    await p.migrateLocalMutes('tok', [dm('dm:a', false)]);
    expect(p.getRoomPrefs().muted).toEqual(left);
    expect(localStorage.getItem('qb_dm_room_prefs_migrated_v1')).toBe(left.length === 0 ? '1' : null);
  });

  it('writes the key at once when nothing is muted and does nothing when the key is there', async () => {
    let p = await freshPrefs('{"pinned":[],"muted":[]}');
    await p.migrateLocalMutes('tok', []);
    expect(localStorage.getItem('qb_dm_room_prefs_migrated_v1')).toBe('1');
    localStorage.clear();
    p = await freshPrefs('{"pinned":[],"muted":["dm:a"]}', true);
    await p.migrateLocalMutes('tok', [dm('dm:a', false)]);
    expect(setChatRoomMuted).not.toHaveBeenCalled();
  });
});
