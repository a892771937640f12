import { act, renderHook } from '@testing-library/react';
import type { ChatMessage } from '../service/chatRecords';
import type { InboxWatcherOptions } from '../service/realtime';

const shell = vi.hoisted(() => ({
  showSystemNotification: vi.fn(async () => {}),
  isNotificationPermissionGranted: vi.fn(async () => false),
  requestNotificationPermission: vi.fn(async () => 'granted'),
  focusHandler: null as ((focused: boolean) => void) | null,
}));
vi.mock('../shell', () => ({
  inShell: true,
  showSystemNotification: shell.showSystemNotification,
  isNotificationPermissionGranted: shell.isNotificationPermissionGranted,
  requestNotificationPermission: shell.requestNotificationPermission,
  onWindowFocusChanged: async (h: (f: boolean) => void) => {
    shell.focusHandler = h;
    return () => {
      shell.focusHandler = null;
    };
  },
}));

const api = vi.hoisted(() => ({
  getChatMessages: vi.fn(),
  getChatRooms: vi.fn(),
  getDmRooms: vi.fn(),
  getChatRealtimeToken: vi.fn(),
  setChatRoomMuted: vi.fn(),
}));
vi.mock('../service/chatApi', () => ({ chatApi: api }));

const watcher = vi.hoisted(() => ({ options: null as InboxWatcherOptions | null, start: vi.fn(), stop: vi.fn() }));
vi.mock('../service/realtime', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  createInboxWatcher: (options: InboxWatcherOptions) => {
    watcher.options = options;
    return { start: watcher.start, stop: watcher.stop, advance: vi.fn() };
  },
  makeDrainAfter: () => async () => [],
}));

import { listInboxRooms, notificationIdHash, notificationText, useInboxNotifications, useNotifier } from './notifier';
import { parseKeywords, updateNotifySettings } from './notifySettings';
import { setRoomPrefs, updateServerMutedSet } from './roomPrefs';

function msg(seq: number, over: Partial<ChatMessage> = {}): ChatMessage {
  return {
    id: `m${seq}`, seq, room_id: 'dm:1', sender_id: 'peer', sender_nickname: '하늘', sender_avatar_url: null,
    content: `메시지 ${seq}`, media: [], media_expired: false, mentions: [], reply_to: null,
    created_at: '2026-01-01T00:00:00Z', client_msg_id: '', sender_level: null, sender_title: null, sender_weekly_badge: null,
    ...over,
  };
}

const shown = () => shell.showSystemNotification.mock.calls.map((c) => (c as unknown[])[0] as { id: number; title: string; body: string; silent: boolean });

beforeEach(() => {
  shell.showSystemNotification.mockClear();
  updateNotifySettings({ snoozeUntil: null, previewMode: 'full', dmToastEnabled: true, globalToastEnabled: true, soundEnabled: true, keywords: [] });
});

describe('notifier helpers', () => {
  it('parses keywords: trimmed, empty pieces and exact repeats dropped, order kept', () => {
    expect(parseKeywords(' 공지, 공지 ,, Release, release ')).toEqual(['공지', 'Release', 'release']);
  });

  it.each([
    ['global', 212950],
    ['abc', 193485963],
    ['', 5381],
  ])('notificationIdHash(%j) = %i', (id, expected) => {
    expect(notificationIdHash(id)).toBe(expected);
  });

  it('stays a non-negative 31-bit integer for long identifiers', () => {
    const h = notificationIdHash(`dm:${'가'.repeat(500)}`);
    expect(Number.isInteger(h) && h >= 0 && h <= 0x7fffffff).toBe(true);
  });

  it.each([
    [{ content: '안녕', media: [] }, '안녕'],
    [{ content: '', media: [{ path: 'a', width: 1, height: 1, blur: '' }] }, '(사진)'],
    [{ content: '', media: [{ path: 'a', width: 1, height: 1, blur: '' }, { type: 'video', path: 'v', width: 1, height: 1, blur: '' }] }, '(동영상)'],
    [{ content: '', media: undefined }, ''],
  ])('notificationText %#', (m, expected) => {
    expect(notificationText(m as ChatMessage)).toBe(expected);
  });
});

describe('useNotifier', () => {
  afterEach(() => vi.useRealTimers());

  it('asks for the permission once and follows the window focus', async () => {
    const { result } = renderHook(() => useNotifier('me'));
    await act(async () => {});
    expect(shell.isNotificationPermissionGranted).toHaveBeenCalledTimes(1);
    expect(shell.requestNotificationPermission).toHaveBeenCalledTimes(1);
    act(() => shell.focusHandler?.(false));
    expect(result.current.isFocused()).toBe(false);
    act(() => shell.focusHandler?.(true));
    expect(result.current.isFocused()).toBe(true);
  });

  it('seeds the watermark with the first batch and notifies only newer messages', async () => {
    const { result } = renderHook(() => useNotifier('me'));
    await act(async () => {});
    act(() => shell.focusHandler?.(false));
    result.current.notify([msg(1), msg(2)]);
    result.current.notify([msg(1), msg(2)]);
    expect(shell.showSystemNotification).not.toHaveBeenCalled();
    result.current.notify([msg(3), msg(2)]);
    expect(shown().map((n) => n.body)).toEqual(['메시지 3']);
  });

  it('groups a room within 8 s under one id and notifies a bypass batch in ascending order', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-01-01T00:00:00Z'));
    const { result } = renderHook(() => useNotifier('me'));
    await act(async () => {});
    const notify = (m: ChatMessage) => result.current.notify([m], { bypassWatermark: true, assumeUnfocused: true });
    notify(msg(1));
    vi.advanceTimersByTime(5_000);
    notify(msg(2));
    vi.advanceTimersByTime(5_000);
    notify(msg(3));
    vi.advanceTimersByTime(9_000);
    notify(msg(4));
    expect(shown().map((n) => n.body)).toEqual(['메시지 1', '새 메시지 2건', '새 메시지 3건', '메시지 4']);
    expect(new Set(shown().map((n) => n.id))).toEqual(new Set([notificationIdHash('dm:1')]));

    shell.showSystemNotification.mockClear();
    vi.advanceTimersByTime(60_000);
    result.current.notify([msg(9), msg(7), msg(8)], { bypassWatermark: true, assumeUnfocused: true });
    expect(shown().map((n) => n.body)).toEqual(['메시지 7', '새 메시지 2건', '새 메시지 3건']);
    result.current.seedWatermark(5);
    result.current.notify([msg(6)]);
    expect(shown()).toHaveLength(4);
  });

  it('holds back rooms muted locally or by the service, read afresh for each message', async () => {
    const { result } = renderHook(() => useNotifier('me'));
    await act(async () => {});
    const notify = (m: ChatMessage) => result.current.notify([m], { bypassWatermark: true, assumeUnfocused: true });
    setRoomPrefs({ pinned: [], muted: ['dm:1'] });
    notify(msg(1));
    setRoomPrefs({ pinned: [], muted: [] });
    updateServerMutedSet([{ kind: 'dm', roomId: 'dm:1', lastMessage: null, unreadCount: 0, muted: true }]);
    notify(msg(2));
    updateServerMutedSet([{ kind: 'dm', roomId: 'dm:1', lastMessage: null, unreadCount: 0, muted: false }]);
    notify(msg(3));
    expect(shown().map((n) => n.body)).toEqual(['메시지 3']);
  });

  it('shows nothing while focused and asks for silence when sound is off', async () => {
    updateNotifySettings({ soundEnabled: false });
    const { result } = renderHook(() => useNotifier('me'));
    await act(async () => {});
    act(() => shell.focusHandler?.(true));
    result.current.notify([msg(1)], { bypassWatermark: true });
    expect(shell.showSystemNotification).not.toHaveBeenCalled();
    result.current.notify([msg(2)], { bypassWatermark: true, assumeUnfocused: true });
    expect(shown()[0]).toMatchObject({ title: '하늘', silent: true });
  });
});

describe('useInboxNotifications', () => {
  function mount(over: Partial<Parameters<typeof useInboxNotifications>[0]> = {}) {
    const props = { token: 'tok', selfUserId: 'me', visibleRoomId: null as string | null, onList: false, onAnyMessage: vi.fn(), onSessionExpired: vi.fn(), ...over };
    const hook = renderHook((p) => useInboxNotifications(p), { initialProps: props });
    return { ...hook, props };
  }

  it('never notifies the room on screen, and holds back on a focused room list', async () => {
    const { props, rerender } = mount({ visibleRoomId: 'dm:1' });
    await act(async () => {});
    expect(watcher.start).toHaveBeenCalled();
    act(() => shell.focusHandler?.(true));
    watcher.options!.onMessages('dm:1', [msg(5)]);
    expect(props.onAnyMessage).toHaveBeenCalledWith('dm:1');
    expect(shell.showSystemNotification).not.toHaveBeenCalled();

    watcher.options!.onMessages('dm:2', [msg(6, { room_id: 'dm:2' })]);
    expect(shown()).toHaveLength(1); // another room notifies even while focused

    rerender({ ...props, visibleRoomId: null, onList: true });
    watcher.options!.onMessages('dm:2', [msg(7, { room_id: 'dm:2' })]);
    expect(shown()).toHaveLength(1);
    expect(watcher.options!.isRoomVisible!('dm:2')).toBe(false);

    watcher.options!.onSessionExpired!();
    expect(props.onSessionExpired).toHaveBeenCalledWith('tok');
  });

  it('restarts the watcher for a new token and titles group rooms from the last load', async () => {
    const { props, rerender } = mount();
    await act(async () => {});
    watcher.stop.mockClear();
    rerender({ ...props, token: 'tok2' });
    expect(watcher.stop).toHaveBeenCalledTimes(1);

    api.getChatMessages.mockResolvedValue({ items: [{ seq: 41 }] });
    api.getChatRooms.mockResolvedValue({ items: [], groupRooms: [{ kind: 'group', roomId: 'group:a', name: '스터디', lastMessage: { seq: 3 }, unreadCount: 2 }] });
    api.getDmRooms.mockResolvedValue({ items: [] });
    await watcher.options!.listRooms();
    watcher.options!.onMessages('group:a', [msg(8, { room_id: 'group:a', mentions: [{ userId: 'me', nickname: 'me' }] })]);
    watcher.options!.onMessages('group:b', [msg(9, { room_id: 'group:b', mentions: [{ userId: 'me', nickname: 'me' }] })]);
    expect(shown().map((n) => n.title)).toEqual(['스터디', '그룹 채팅']);
  });
});

describe('listInboxRooms', () => {
  function apiError(status: number) {
    return Object.assign(new Error('x'), { status });
  }
  const dmEntry = { roomId: 'dm:x', peer: { nickname: 'x', profileImage: null }, lastMessage: null, unreadCount: 1 };

  it('lists the global room, the group rooms and the one-to-one rooms', async () => {
    api.getChatMessages.mockResolvedValue({ items: [] });
    api.getChatRooms.mockResolvedValue({ items: [], groupRooms: [{ kind: 'group', roomId: 'group:a', name: 'A', lastMessage: { seq: 7 }, unreadCount: 0 }] });
    api.getDmRooms.mockResolvedValue({ items: [dmEntry] });
    const titles = { current: new Map<string, string>() };
    expect(await listInboxRooms('tok', titles)).toEqual([
      { roomId: 'global', topic: 'chat:global', lastSeq: 0 },
      { roomId: 'group:a', topic: 'chat:group:a', lastSeq: 7, unreadCount: 0 },
      { roomId: 'dm:x', topic: 'chat:dm:x', lastSeq: 0, unreadCount: 1 },
    ]);
    expect(api.getChatMessages).toHaveBeenCalledWith('tok', { limit: 1 });
    expect(titles.current.get('group:a')).toBe('A');
  });

  it('leaves out group rooms on 404 (keeping old titles) and one-to-one rooms on 503', async () => {
    api.getChatMessages.mockResolvedValue({ items: [{ seq: 3 }] });
    api.getChatRooms.mockRejectedValue(apiError(404));
    api.getDmRooms.mockResolvedValue({ items: [dmEntry] });
    const titles = { current: new Map([['group:a', 'A']]) };
    expect((await listInboxRooms('tok', titles)).map((r) => r.roomId)).toEqual(['global', 'dm:x']);
    expect(titles.current.get('group:a')).toBe('A');

    api.getChatRooms.mockResolvedValue({ items: [], groupRooms: [{ kind: 'group', roomId: 'group:b', lastMessage: null, unreadCount: 0 }] });
    api.getDmRooms.mockRejectedValue(apiError(503));
    expect((await listInboxRooms('tok', titles)).map((r) => r.roomId)).toEqual(['global', 'group:b']);
  });

  it.each([
    ['the global page fails', () => api.getChatMessages.mockRejectedValue(apiError(500))],
    ['the rooms fail otherwise', () => api.getChatRooms.mockRejectedValue(apiError(500))],
    ['the one-to-one list fails otherwise', () => api.getDmRooms.mockRejectedValue(apiError(401))],
  ])('fails when %s', async (_name, arrange) => {
    api.getChatMessages.mockResolvedValue({ items: [] });
    api.getChatRooms.mockResolvedValue({ items: [] });
    api.getDmRooms.mockResolvedValue({ items: [] });
    arrange();
    await expect(listInboxRooms('tok', { current: new Map() })).rejects.toThrow();
  });
});
