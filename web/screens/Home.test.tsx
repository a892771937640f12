import { act, fireEvent, render, screen } from '@testing-library/react';
import type { InboxNotificationOptions } from '../desktop/notifier';

const api = vi.hoisted(() => ({ getChatRooms: vi.fn(), getChatUnread: vi.fn(), getDmRooms: vi.fn(), setChatRoomMuted: vi.fn(), openDmRoom: vi.fn() }));
vi.mock('../service/chatApi', () => ({ chatApi: api }));
const shell = vi.hoisted(() => ({ hideWindow: vi.fn(async () => {}) }));
vi.mock('../shell', () => ({ inShell: false, hideWindow: shell.hideWindow, openInBrowser: vi.fn(), copyImagePng: vi.fn(), saveImageDialog: vi.fn() }));
const counts = vi.hoisted(() => ({ unread: 12, dmUnread: 5, groupUnread: 3, capped: false, refresh: vi.fn(async () => {}) }));
// The room screen has its own tests; here it only has to show what the home hands it.
vi.mock('./ChatRoom', async () => {
  const { RoomPlaceholder } = await import('./RoomPlaceholder');
  return {
    ChatRoom: (p: { title: string; onBack: () => void; backBadge?: string | null; onStartDm?: (id: string, nick: string) => Promise<void> }) => (
      <>
        <RoomPlaceholder title={p.title} onBack={p.onBack} backBadge={p.backBadge} />
        {p.onStartDm && (
          <button type="button" onClick={() => void p.onStartDm?.('u9', '별')}>
            1:1 채팅 시작
          </button>
        )}
      </>
    ),
  };
});
vi.mock('../service/unreadCounter', () => ({ useUnreadCounts: () => counts }));
const inbox = vi.hoisted(() => ({ options: null as InboxNotificationOptions | null }));
vi.mock('../desktop/notifier', () => ({
  useInboxNotifications: (o: InboxNotificationOptions) => {
    inbox.options = o;
  },
}));

import { Home, viewForSelection } from './Home';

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
    expect(shell.hideWindow).toHaveBeenCalledTimes(1);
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
});
