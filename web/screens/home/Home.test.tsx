import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { InboxNotificationOptions } from '../../desktop/notifier';

const api = vi.hoisted(() => ({ getChatRooms: vi.fn(), getChatUnread: vi.fn(), getDmRooms: vi.fn(), setChatRoomMuted: vi.fn(), openDmRoom: vi.fn(), searchChatMessages: vi.fn(), getChatMentionSuggestions: vi.fn() }));
vi.mock('../../service/chatApi', () => ({ chatApi: api }));
const shell = vi.hoisted(() => ({ hideWindow: vi.fn(async () => {}) }));
vi.mock('../../shell', () => ({
  inShell: false,
  hideWindow: shell.hideWindow,
  trayIconExists: vi.fn(async () => true),
  systemIdleSeconds: vi.fn(async () => null),
  openInBrowser: vi.fn(),
  copyImagePng: vi.fn(),
  saveImageDialog: vi.fn(),
  isAutostartEnabled: async () => false,
  setAutostart: async () => {},
}));
const counts = vi.hoisted(() => ({ unread: 12, dmUnread: 5, groupUnread: 3, capped: false, refresh: vi.fn(async () => {}) }));
// The room screen has its own tests; here it only has to show what the home hands it.
vi.mock('../room/ChatRoom', () => ({
  ChatRoom: (p: { title: string; initialJumpSeq?: number; onBack: () => void; backBadge?: string | null; onStartDm?: (id: string, nick: string) => Promise<void>; onBadgeRefresh?: () => void }) => (
    <section aria-label={p.title} data-jump={p.initialJumpSeq}>
      <button type="button" onClick={p.onBadgeRefresh}>
        배지 새로고침
      </button>
      <button type="button" aria-label="채팅 목록으로" onClick={p.onBack}>
        {p.backBadge && <span aria-label={`다른 방 안 읽음 ${p.backBadge}건`}>{p.backBadge}</span>}
      </button>
      <h1>{p.title}</h1>
      {p.onStartDm && (
        <button type="button" onClick={() => void p.onStartDm?.('u9', '별')}>
          1:1 채팅 시작
        </button>
      )}
    </section>
  ),
}));
vi.mock('../../service/unreadCounter', () => ({ useUnreadCounts: () => counts }));
const inbox = vi.hoisted(() => ({ options: null as InboxNotificationOptions | null }));
vi.mock('../../desktop/notifier', () => ({
  useInboxNotifications: (o: InboxNotificationOptions) => {
    inbox.options = o;
  },
}));

import { Home, openRoomRefreshSpacingMs, viewForSelection } from './Home';
import { prefetchScreens } from '../common/onDemand';

// The screens that come on demand are fetched before the tests, as the idle prefetch does.
beforeAll(() => prefetchScreens());

const rooms = {
  items: [
    { kind: 'global', roomId: 'global', lastMessage: null, unreadCount: 4 },
    { kind: 'dm', roomId: 'dm:a', peer: { nickname: '', profileImage: null }, lastMessage: null, unreadCount: 2 },
    { kind: 'dm', roomId: 'weird', peer: { nickname: '이상', profileImage: null }, lastMessage: null, unreadCount: 0 },
  ],
  groupRooms: [{ kind: 'group', roomId: 'group:g', name: '', lastMessage: null, unreadCount: 0 }],
  dmEnabled: true,
};

async function drawHome() {
  const onSessionExpired = vi.fn();
  render(<Home profile={{ user_id: 'me', nickname: '나', avatar_url: null }} token="tok" onSessionExpired={onSessionExpired} />);
  await act(async () => {});
  return { onSessionExpired };
}

beforeEach(() => {
  for (const f of Object.values(api)) f.mockReset();
  api.getChatRooms.mockResolvedValue(rooms);
  counts.refresh.mockClear();
  shell.hideWindow.mockClear();
});

describe('Home', () => {
  it('opens a group row titled by its name or 그룹 채팅, and comes back', async () => {
    await drawHome();
    expect(counts.refresh).toHaveBeenCalled(); // after the list load
    fireEvent.click(screen.getByRole('button', { name: /^그룹 채팅/ }));
    expect(screen.getByRole('heading', { name: '그룹 채팅' })).toBeInTheDocument();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /^채팅 목록으로/ })));
    expect(screen.getByRole('heading', { name: '채팅' })).toBeInTheDocument();
    // The row of the room just left has the focus, so the next Tab goes on from there.
    expect(screen.getByRole('button', { name: /^그룹 채팅/ })).toHaveFocus();
  });

  it.each([
    [/^회원님과의 1:1 채팅/, '회원', '10'], // 12 unread less the conversation's own 2
    [/^전체 채팅/, '전체 채팅', '8'], // 12 less the global share 12 − 5 − 3
  ])('shows the back badge of the unread elsewhere in %s', async (row, title, badge) => {
    await drawHome();
    fireEvent.click(screen.getByRole('button', { name: row }));
    expect(screen.getByRole('heading', { name: title })).toBeInTheDocument();
    expect(screen.getByLabelText(`다른 방 안 읽음 ${badge}건`)).toHaveTextContent(badge);
  });

  it('opens nothing for an identifier of unknown form and shows the failure notice', async () => {
    await drawHome();
    fireEvent.click(screen.getByRole('button', { name: /^이상님과의/ }));
    const toast = screen.getByRole('button', { name: '지금은 처리하지 못했어요. 잠시 후 다시 시도해 주세요.' });
    expect(screen.getByRole('heading', { name: '채팅' })).toBeInTheDocument();
    fireEvent.click(toast);
    expect(screen.queryByRole('button', { name: /지금은 처리하지/ })).toBeNull();
  });

  it.each([
    ['the global room', { roomId: 'global', peer: { nickname: '별' } }],
    ['a group room', { roomId: 'group:g', peer: { nickname: '별' } }],
    ['an unknown form', { roomId: '../x', peer: { nickname: '별' } }],
    ['no identifier', { peer: { nickname: '별' } }],
  ])('opens no conversation when the service answers a DM opening with %s', async (_name, answer) => {
    api.openDmRoom.mockResolvedValue(answer);
    await drawHome();
    fireEvent.click(screen.getByRole('button', { name: /^그룹 채팅/ }));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '1:1 채팅 시작' })));
    expect(api.openDmRoom).toHaveBeenCalledWith('tok', 'u9');
    expect(screen.getByRole('button', { name: '지금은 처리하지 못했어요. 잠시 후 다시 시도해 주세요.' })).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: '그룹 채팅' })).toBeInTheDocument();
  });

  it('opens the conversation the service answers a DM opening with', async () => {
    api.openDmRoom.mockResolvedValue({ roomId: 'dm:n', peer: { nickname: '새별' } });
    await drawHome();
    fireEvent.click(screen.getByRole('button', { name: /^그룹 채팅/ }));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '1:1 채팅 시작' })));
    expect(screen.getByRole('heading', { name: '새별' })).toBeInTheDocument();
  });

  it('maps selections to views, giving every message hit a fresh jump nonce', () => {
    expect(viewForSelection({ roomId: 'global', jumpSeq: 5 }, 1)).toEqual({ kind: 'global', jumpSeq: 5, jumpNonce: 1 });
    expect(viewForSelection({ roomId: 'group:x' })).toMatchObject({ kind: 'group', name: '그룹 채팅' });
    expect(viewForSelection({ roomId: 'dm:x', peerNickname: '하늘' })).toMatchObject({ kind: 'dm', peerNickname: '하늘' });
    expect(viewForSelection({ roomId: 'other:x' })).toBeNull();
    expect(viewForSelection({ roomId: 'GLOBAL' })).toBeNull();
  });

  it('Escape closes the settings first, then hides the window; never during composition', async () => {
    await drawHome();
    fireEvent.click(screen.getByRole('button', { name: '설정' }));
    expect(screen.getByRole('dialog', { name: '설정' })).toBeInTheDocument();
    fireEvent.keyDown(window, { key: 'Escape', isComposing: true });
    expect(screen.getByRole('dialog', { name: '설정' })).toBeInTheDocument();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog', { name: '설정' })).toBeNull();
    expect(shell.hideWindow).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: 'Escape', isComposing: true });
    expect(shell.hideWindow).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: 'Escape' });
    await waitFor(() => expect(shell.hideWindow).toHaveBeenCalledTimes(1));
  });

  it('switches one-to-one features off for good once a load says so', async () => {
    api.getChatRooms.mockResolvedValueOnce(rooms).mockResolvedValueOnce({ ...rooms, dmEnabled: false }).mockResolvedValue(rooms);
    await drawHome();
    expect(screen.getByRole('button', { name: '새 대화' })).toBeInTheDocument();
    await act(async () => window.dispatchEvent(new Event('focus')));
    expect(screen.queryByRole('button', { name: '새 대화' })).toBeNull();
    await act(async () => {
      await new Promise((r) => setTimeout(r, 1_050));
      window.dispatchEvent(new Event('focus'));
    });
    expect(api.getChatRooms).toHaveBeenCalledTimes(3);
    expect(screen.queryByRole('button', { name: '새 대화' })).toBeNull();
  });

  it('feeds the inbox with the open room and refreshes the counter only for other rooms', async () => {
    const { onSessionExpired } = await drawHome();
    expect(inbox.options).toMatchObject({ token: 'tok', selfUserId: 'me', visibleRoomId: null, onList: true });
    fireEvent.click(screen.getByRole('button', { name: /^회원님과의/ }));
    expect(inbox.options).toMatchObject({ visibleRoomId: 'dm:a', onList: false });
    counts.refresh.mockClear();
    act(() => inbox.options!.onAnyMessage('dm:a'));
    expect(counts.refresh).not.toHaveBeenCalled();
    act(() => inbox.options!.onAnyMessage('global'));
    expect(counts.refresh).toHaveBeenCalledTimes(1);
    inbox.options!.onSessionExpired('tok');
    expect(onSessionExpired).toHaveBeenCalledWith('tok');
  });
  it('refreshes the counter for a busy open room at once, then at most once a second', async () => {
    await drawHome();
    fireEvent.click(screen.getByRole('button', { name: /^회원님과의/ }));
    counts.refresh.mockClear();
    const badge = screen.getByRole('button', { name: '배지 새로고침' });
    for (let i = 0; i < 5; i++) fireEvent.click(badge);
    expect(counts.refresh).toHaveBeenCalledTimes(1);
    await act(() => new Promise((r) => setTimeout(r, openRoomRefreshSpacingMs + 50)));
    expect(counts.refresh).toHaveBeenCalledTimes(2);
  });

  it('opens a message hit of the search at its seq, and the search again from the room list', async () => {
    await drawHome();
    api.searchChatMessages.mockResolvedValue({
      items: [{ room_id: 'group:g', seq: 41, content: '커피', sender_nickname: '별', created_at: '', has_media: false, media_kind: null }],
      nextCursor: null,
    });
    fireEvent.click(screen.getByRole('button', { name: '채팅 검색' }));
    const input = screen.getByLabelText('메시지·대화 상대 검색');
    fireEvent.change(input, { target: { value: '커피' } });
    await act(async () => fireEvent.keyDown(input, { key: 'Enter' }));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '그룹 채팅 별 메시지로 이동' })));
    expect(screen.getByRole('heading', { name: '그룹 채팅' }).closest('section')).toHaveAttribute('data-jump', '41');
  });

  it('opens the conversation chosen in the new-conversation sheet and closes the sheet', async () => {
    await drawHome();
    api.getChatMentionSuggestions.mockResolvedValue({ users: [{ userId: 'u2', nickname: '바람개비' }] });
    api.openDmRoom.mockResolvedValue({ roomId: 'dm:me_u2', peer: { nickname: '바람개비' } });
    fireEvent.click(screen.getByRole('button', { name: '새 대화' }));
    fireEvent.change(screen.getByPlaceholderText('닉네임으로 검색'), { target: { value: '바람' } });
    const user = await waitFor(() => screen.getByRole('button', { name: '바람개비' }));
    await act(async () => fireEvent.click(user));
    expect(screen.queryByRole('dialog', { name: '새 대화' })).toBeNull();
    expect(screen.getByRole('heading', { name: '바람개비' })).toBeInTheDocument();
  });
});
