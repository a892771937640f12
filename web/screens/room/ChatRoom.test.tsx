import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChatMessage } from '../../service/chatRecords';
import type { RoomLiveSessionOptions } from '../../service/realtime/roomLiveSession';

const { api, live, hideWindow, tray, notify } = vi.hoisted(() => ({
  api: {
    getChatMessages: vi.fn(),
    getChatUnread: vi.fn(),
    setChatLastRead: vi.fn(),
    signChatMedia: vi.fn(async () => ({ urls: [], thumbUrls: [] })),
    getChatRealtimeToken: vi.fn(),
    sendChatMessage: vi.fn(),
    getChatMentionSuggestions: vi.fn(async () => ({ users: [] })),
    getChatUploadUrls: vi.fn(),
    getChatReadCounts: vi.fn(),
    searchChatMessages: vi.fn(),
    toggleChatReaction: vi.fn(),
  },
  live: { options: null as null | RoomLiveSessionOptions, start: vi.fn(), stop: vi.fn() },
  hideWindow: vi.fn(async () => undefined),
  tray: { exists: true },
  notify: vi.fn(),
}));
vi.mock('../../service/chatApi', async (importOriginal) => ({ ...(await importOriginal<object>()), chatApi: api }));
vi.mock('../../service/session', () => ({
  useAuth: () => ({ token: 'tok', logout: vi.fn(), expireSession: vi.fn() }),
}));
vi.mock('../../service/realtime/roomLiveSession', () => ({
  createRoomLiveSession: (options: RoomLiveSessionOptions) => {
    live.options = options;
    return { start: live.start, stop: live.stop };
  },
}));
vi.mock('../../desktop/notifier', () => ({
  useNotifier: () => ({ notify, seedWatermark: vi.fn(), isFocused: () => true }),
}));
vi.mock('../../shell', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../shell')>()),
  hideWindow,
  trayIconExists: async () => tray.exists,
}));

// Every render of a message row asks whether the row starts a new day: that call tells which
// rows were rendered.
const { rowRenders } = vi.hoisted(() => ({ rowRenders: [] as (string | null | undefined)[] }));
vi.mock('../common/messageFormat', async (importOriginal) => {
  const real = await importOriginal<typeof import('../common/messageFormat')>();
  return {
    ...real,
    startsNewDay: (...args: Parameters<typeof real.startsNewDay>) => {
      rowRenders.push(args[0]);
      return real.startsNewDay(...args);
    },
  };
});

import { ChatRoom, shownTitle } from './ChatRoom';
import { apiError } from '../../testing/apiError';

const profile = { user_id: 'me', nickname: '나', avatar_url: null };
const msg = (seq: number, extra: Partial<ChatMessage> = {}): ChatMessage =>
  ({
    id: `m${seq}`,
    seq,
    room_id: 'global',
    sender_id: 'u1',
    sender_nickname: '달',
    sender_avatar_url: null,
    content: `#${seq}`,
    media: [],
    media_expired: false,
    mentions: [],
    reply_to: null,
    created_at: new Date(Date.UTC(2026, 0, 1, 0, 0, seq)).toISOString(),
    client_msg_id: `c${seq}`,
    sender_level: null,
    sender_title: null,
    sender_weekly_badge: null,
    ...extra,
  }) as ChatMessage;
const range = (a: number, b: number, extra?: (s: number) => Partial<ChatMessage>) =>
  Array.from({ length: b - a + 1 }, (_, i) => msg(a + i, extra?.(a + i)));
const messageCalls = () => api.getChatMessages.mock.calls.map((c) => c[1]);
const rowSeqs = () => [...document.querySelectorAll('li[data-seq]')].map((li) => Number(li.getAttribute('data-seq')));

function open(props: Partial<Parameters<typeof ChatRoom>[0]> = {}) {
  return render(<ChatRoom profile={profile} token="tok" roomId="global" {...props} />);
}

beforeEach(() => {
  for (const f of Object.values(api)) f.mockReset();
  api.signChatMedia.mockResolvedValue({ urls: [], thumbUrls: [] });
  api.getChatMentionSuggestions.mockResolvedValue({ users: [] });
  api.getChatUnread.mockResolvedValue({});
  api.setChatLastRead.mockResolvedValue({ last_read_seq: 0 });
  api.getChatReadCounts.mockResolvedValue({ counts: {} });
  live.options = null;
  live.start.mockReset();
  live.stop.mockReset();
  hideWindow.mockClear();
  notify.mockReset();
});

describe('opening a room', () => {
  it('places the anchor after the read marker, past my own messages', async () => {
    api.getChatUnread.mockResolvedValue({ last_read_seq: 120 });
    api.getChatMessages.mockResolvedValue({
      items: range(100, 149, (s) => (s === 121 || s === 122 ? { sender_id: 'me' } : {})),
      nextCursor: 'older',
    });
    open();
    await screen.findByText('여기까지 읽었어요');
    const divider = screen.getByText('여기까지 읽었어요').closest('li')!;
    expect(divider.nextElementSibling?.getAttribute('data-seq')).toBe('123');
    expect(messageCalls()[0]).toEqual({ limit: 50 });
    expect(live.start).toHaveBeenCalledOnce();
  });

  it('asks group rooms for their marker with the room, and leaves the room parameter out for the global room', async () => {
    api.getChatMessages.mockResolvedValue({ items: range(1, 3), nextCursor: null });
    open({ roomId: 'group:7' });
    await waitFor(() => expect(live.start).toHaveBeenCalled());
    expect(api.setChatLastRead).toHaveBeenCalledWith('tok', 0, 'group:7');
    expect(messageCalls()[0]).toEqual({ limit: 50, room_id: 'group:7' });
  });

  it('does not drain "after 0" when the first page failed, and drains after the retried page', async () => {
    api.getChatMessages.mockRejectedValueOnce(apiError(500));
    open();
    await screen.findByText('메시지를 불러오지 못했어요.', { exact: false });
    await waitFor(() => expect(live.options).not.toBeNull());
    expect(await live.options!.drainAfter(0)).toEqual([]);
    expect(messageCalls()).toHaveLength(1);

    api.getChatMessages.mockResolvedValueOnce({ items: range(10, 12), nextCursor: null });
    fireEvent.click(screen.getByRole('button', { name: '다시 시도' }));
    await waitFor(() => expect(rowSeqs()).toEqual([10, 11, 12]));
    expect(screen.queryByRole('alert')).toBeNull();
    api.getChatMessages.mockResolvedValueOnce({ items: [msg(13)] });
    await live.options!.drainAfter(0);
    expect(messageCalls().at(-1)).toEqual({ after: 12, limit: 100 });
  });

  it('shows the not-member notice once for a group room that refuses the member', async () => {
    api.getChatMessages.mockRejectedValue(apiError(403, 'not_room_member'));
    api.setChatLastRead.mockRejectedValue(apiError(403, 'not_room_member'));
    const onNotMember = vi.fn();
    open({ roomId: 'group:7', onNotMember });
    expect(await screen.findByText('이 방의 멤버가 아니에요. 채팅 목록으로 돌아갑니다.')).toBeInTheDocument();
    await waitFor(() => expect(live.start).toHaveBeenCalled());
    expect(onNotMember).toHaveBeenCalledOnce();
    expect(screen.queryByRole('textbox', { name: '메시지 입력' })).toBeNull();
  });
});

describe('live batches', () => {
  it('merges drained messages, notifies them and refreshes the badge', async () => {
    api.getChatMessages.mockResolvedValue({ items: range(1, 3), nextCursor: null });
    const onBadgeRefresh = vi.fn();
    open({ onBadgeRefresh });
    await waitFor(() => expect(live.options).not.toBeNull());
    await act(async () => live.options!.onMessages([msg(3, { content: 'edited' }), msg(4)], 'realtime'));
    expect(rowSeqs()).toEqual([1, 2, 3, 4]);
    expect(screen.getByText('edited')).toBeInTheDocument();
    expect(notify).toHaveBeenCalledWith([expect.objectContaining({ seq: 3 }), expect.objectContaining({ seq: 4 })], undefined);
    expect(onBadgeRefresh).toHaveBeenCalledOnce();
    act(() => live.options!.onModerated!({ seq: 2 }));
    expect(rowSeqs()).toEqual([1, 3, 4]);
  });

  it('renders only the rows a batch adds; the rows already shown are not rendered again', async () => {
    api.getChatMessages.mockResolvedValue({ items: range(1, 50), nextCursor: null });
    api.getChatReadCounts.mockResolvedValue({ counts: {} });
    open();
    await waitFor(() => expect(rowSeqs()).toHaveLength(50));
    await act(async () => {});
    for (const batch of [range(51, 52), range(53, 55)]) {
      rowRenders.length = 0;
      await act(async () => live.options!.onMessages(batch, 'realtime'));
      expect(new Set(rowRenders)).toEqual(new Set(batch.map((m) => m.created_at)));
    }
    expect(rowSeqs()).toEqual(range(1, 55).map((m) => m.seq));
  });

  it('a live row of the member\'s failed message settles the composer as sent', async () => {
    api.getChatMessages.mockResolvedValue({ items: range(1, 3), nextCursor: null });
    api.sendChatMessage.mockRejectedValue(new TypeError('Failed to fetch'));
    open();
    await waitFor(() => expect(live.options).not.toBeNull());
    const input = screen.getByRole('textbox', { name: '메시지 입력' }) as HTMLTextAreaElement;
    fireEvent.change(input, { target: { value: '잘 갔나요' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await screen.findByRole('button', { name: '재시도' });
    const { client_msg_id } = api.sendChatMessage.mock.calls[0][1] as { client_msg_id: string };
    await act(async () =>
      live.options!.onMessages([msg(4, { sender_id: 'me', content: '잘 갔나요', client_msg_id })], 'realtime'),
    );
    expect(input.value).toBe('');
    expect(screen.queryByRole('button', { name: '재시도' })).toBeNull();
    expect(rowSeqs()).toEqual([1, 2, 3, 4]);
  });
});

describe('jumps and the newest page', () => {
  it('goes back to the newest page when a message is sent from an older stretch', async () => {
    api.getChatMessages.mockImplementation(async (_t: string, q: Record<string, number>) => {
      if (q.around) return { items: range(40, 60), nextCursor: 'older' };
      return { items: range(150, 199, (s) => (s === 199 ? { reply_to: { seq: 50, sender_id: 'u1', sender_nickname: '달', excerpt: 'x', has_media: false, media_kind: null } } : {})), nextCursor: 'older' };
    });
    api.sendChatMessage.mockResolvedValue({ seq: 200 });
    open();
    await waitFor(() => expect(rowSeqs()).toHaveLength(50));
    fireEvent.click(screen.getByRole('button', { name: '원본 메시지로 이동' }));
    await screen.findByRole('button', { name: '최신으로' });
    expect(rowSeqs()[0]).toBe(40);

    fireEvent.change(screen.getByRole('textbox', { name: '메시지 입력' }), { target: { value: 'hi' } });
    fireEvent.keyDown(screen.getByRole('textbox', { name: '메시지 입력' }), { key: 'Enter' });
    await waitFor(() => expect(screen.queryByRole('button', { name: '최신으로' })).toBeNull());
    expect(messageCalls().at(-1)).toEqual({ limit: 50 });
    expect(rowSeqs()[0]).toBe(150);
  });

  it('tells the member when the quoted message cannot be found', async () => {
    api.getChatMessages.mockImplementation(async (_t: string, q: Record<string, number>) =>
      q.around
        ? { items: [] }
        : { items: [msg(9, { reply_to: { seq: 2, sender_id: 'u1', sender_nickname: '달', excerpt: 'x', has_media: false, media_kind: null } })] },
    );
    open();
    fireEvent.click(await screen.findByRole('button', { name: '원본 메시지로 이동' }));
    expect(await screen.findByText('메시지를 찾을 수 없어요')).toBeInTheDocument();
    expect(rowSeqs()).toEqual([9]);
  });
});

describe('room keys', () => {
  it('Alt+Left goes back unless typing; Escape hides the window', async () => {
    api.getChatMessages.mockResolvedValue({ items: range(1, 2), nextCursor: null });
    const onBack = vi.fn();
    open({ onBack });
    const input = await screen.findByRole('textbox', { name: '메시지 입력' });
    fireEvent.keyDown(input, { key: 'ArrowLeft', altKey: true });
    expect(onBack).not.toHaveBeenCalled();
    fireEvent.keyDown(document.body, { key: 'ArrowLeft', altKey: true });
    expect(onBack).toHaveBeenCalledOnce();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    await waitFor(() => expect(hideWindow).toHaveBeenCalledOnce());
  });

  it('without a tray icon to bring it back, Escape leaves the window; a tray that appears later is asked for', async () => {
    tray.exists = false;
    api.getChatMessages.mockResolvedValue({ items: range(1, 2), nextCursor: null });
    open();
    await screen.findByRole('textbox', { name: '메시지 입력' });
    fireEvent.keyDown(document.body, { key: 'Escape' });
    await act(async () => {});
    expect(hideWindow).not.toHaveBeenCalled();
    tray.exists = true;
    fireEvent.keyDown(document.body, { key: 'Escape' });
    await waitFor(() => expect(hideWindow).toHaveBeenCalledOnce());
  });

  it('the Escape that ends a Hangul composition in the composer leaves the window alone', async () => {
    api.getChatMessages.mockResolvedValue({ items: range(1, 2), nextCursor: null });
    open();
    const input = await screen.findByRole('textbox', { name: '메시지 입력' });
    fireEvent.keyDown(input, { key: 'Escape', isComposing: true });
    expect(hideWindow).not.toHaveBeenCalled();
  });

  it('Escape in an open message menu closes only the menu', async () => {
    api.getChatMessages.mockResolvedValue({ items: range(1, 2), nextCursor: null });
    open();
    await waitFor(() => expect(rowSeqs()).toEqual([1, 2]));
    fireEvent.contextMenu(document.querySelector('li[data-seq="2"]')!, { clientX: 30, clientY: 40 });
    expect(screen.getByRole('menu', { name: '메시지 메뉴' })).toBeInTheDocument();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    expect(hideWindow).not.toHaveBeenCalled();
  });
});

describe('the room around the list', () => {
  it('an initial jump marks its row with one flash only', async () => {
    api.getChatMessages.mockResolvedValue({ items: range(1, 20), nextCursor: null });
    open({ initialJumpSeq: 5 });
    await waitFor(() => expect(document.querySelector('li[data-seq="5"]')).toHaveClass('message--flash'));
    expect(document.querySelectorAll('.message--flash')).toHaveLength(1);
    expect(document.querySelector('.message--hit')).toBeNull();
  });

  it('a heart from the menu shows at once and takes the service count', async () => {
    api.getChatMessages.mockResolvedValue({ items: range(1, 2, () => ({ reaction_count: 0 })), nextCursor: null });
    let answer!: (v: { count: number; reacted: boolean }) => void;
    api.toggleChatReaction.mockReturnValue(new Promise((r) => (answer = r)));
    open();
    await waitFor(() => expect(rowSeqs()).toEqual([1, 2]));
    fireEvent.contextMenu(document.querySelector('li[data-seq="2"]')!, { clientX: 30, clientY: 40 });
    fireEvent.click(screen.getByRole('menuitem', { name: '하트' }));
    const row = () => document.querySelector('li[data-seq="2"]') as HTMLElement;
    await waitFor(() => expect(row().querySelector('.msg-react')).toHaveTextContent('1'));
    await act(async () => answer({ count: 4, reacted: true }));
    expect(row().querySelector('.msg-react')).toHaveTextContent('4');
    fireEvent.contextMenu(row(), { clientX: 30, clientY: 40 });
    expect(screen.getByRole('menuitem', { name: '하트 취소' })).toBeInTheDocument();
  });

  it('reports the newest loaded seq as read while focused, and tells the home', async () => {
    vi.spyOn(document, 'hasFocus').mockReturnValue(true);
    api.getChatMessages.mockResolvedValue({ items: range(1, 20), nextCursor: null });
    const onReadReported = vi.fn();
    open({ onReadReported });
    await waitFor(() => expect(api.setChatLastRead).toHaveBeenCalledWith('tok', 20, undefined));
    await waitFor(() => expect(onReadReported).toHaveBeenCalledOnce());
    await waitFor(() => expect(api.getChatReadCounts).toHaveBeenCalled());
    vi.mocked(document.hasFocus).mockRestore();
  });

  it('names the back badge by what it counts, beside the back button', async () => {
    api.getChatMessages.mockResolvedValue({ items: range(1, 2), nextCursor: null });
    open({ onBack: vi.fn(), backBadge: '21' });
    expect(screen.getByRole('button', { name: '채팅 목록으로' })).toBeInTheDocument();
    expect(screen.getByRole('img', { name: '다른 방 안 읽음 21건' })).toHaveTextContent('21');
    await screen.findByRole('textbox', { name: '메시지 입력' });
  });

  it('shows the connection state in the header', async () => {
    api.getChatMessages.mockResolvedValue({ items: range(1, 2), nextCursor: null });
    open();
    const indicator = await screen.findByText('연결 중');
    expect(indicator).toHaveClass('connection-indicator', 'connection-indicator--connecting');
    await waitFor(() => expect(live.options).not.toBeNull());
    act(() => live.options!.onStatus('offline'));
    expect(document.querySelector('.connection-indicator')).toHaveAttribute('data-status', 'offline');
    expect(document.querySelector('.connection-indicator')).toHaveTextContent('오프라인');
  });

  it('searches the room and steps to the older hit', async () => {
    api.getChatMessages.mockResolvedValue({ items: range(1, 20), nextCursor: null });
    api.searchChatMessages.mockResolvedValue({ items: [{ seq: 18 }, { seq: 9 }], nextCursor: null });
    open();
    await waitFor(() => expect(rowSeqs()).toHaveLength(20));
    fireEvent.keyDown(document.body, { key: 'f', ctrlKey: true });
    const field = screen.getByRole('textbox', { name: '이 방에서 검색' });
    fireEvent.change(field, { target: { value: '안녕' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(await screen.findByText('1/2')).toBeInTheDocument();
    expect(api.searchChatMessages).toHaveBeenCalledWith('tok', { q: '안녕', room_id: 'global', limit: 50 });
    await waitFor(() => expect(document.querySelector('li[data-seq="18"]')).toHaveClass('message--hit'));
    expect(document.querySelector('li[data-seq="9"]')).toHaveClass('message--hit-dim');
    fireEvent.click(screen.getByRole('button', { name: '이전(더 과거) 결과' }));
    expect(await screen.findByText('2/2')).toBeInTheDocument();
    await waitFor(() => expect(document.querySelector('li[data-seq="9"]')).toHaveClass('message--hit'));
  });
});

describe('shownTitle', () => {
  const back = () => undefined;
  it.each([
    [{ title: '전체 채팅' }, '전체 채팅'],
    [{ onBack: back, peerNickname: '별' }, '별'],
    [{ onBack: back }, '회원'],
    [{}, '소르바네홀드 채팅'],
  ])('%j → %s', (props, expected) => {
    expect(shownTitle(props)).toBe(expected);
  });
});
