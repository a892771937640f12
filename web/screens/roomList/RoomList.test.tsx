import { act, fireEvent, render, screen, within } from '@testing-library/react';
import type { RoomRow } from '../../service/chatRecords';

const api = vi.hoisted(() => ({ setChatRoomMuted: vi.fn(), hideDmRoom: vi.fn(), leaveDmRoom: vi.fn(), leaveGroupRoom: vi.fn() }));
vi.mock('../../service/chatApi', () => ({ chatApi: api }));

import { getRoomPrefs, setRoomPrefs, updateServerMutedSet } from '../../desktop/roomPrefs';
import { RoomList, type RoomListProps } from './RoomList';
import { prefetchScreens } from '../common/onDemand';
import { deferred } from '../../testing/deferred';

// The parts that come on demand are fetched before the tests, as the idle prefetch does.
beforeAll(() => prefetchScreens());

const today = new Date();
const at = (h: number, m: number) => new Date(today.getFullYear(), today.getMonth(), today.getDate(), h, m).toISOString();

const rows: RoomRow[] = [
  { kind: 'global', roomId: 'global', lastMessage: { seq: 9, excerpt: '  안녕하세요  ', created_at: at(15, 12), sender_nickname: 'a' }, unreadCount: 3, unreadCapped: false },
  { kind: 'group', roomId: 'group:s', name: '', lastMessage: null, unreadCount: 0, unreadCapped: true },
  { kind: 'dm', roomId: 'dm:a', peer: { nickname: '하늘', profileImage: null }, lastMessage: { seq: 1, excerpt: '잘 지내?', created_at: at(9, 5), sender_nickname: null }, unreadCount: 120, muted: false },
  { kind: 'dm', roomId: 'dm:b', peer: { nickname: '바다', profileImage: null }, lastMessage: null, unreadCount: 0 },
  { kind: 'group', roomId: 'group:g', name: '스터디', lastMessage: null, unreadCount: 0, muted: false },
];

function draw(over: Partial<RoomListProps> = {}) {
  const props: RoomListProps = {
    token: 'tok', phase: 'ready', rows, onOpen: vi.fn(), onOpenSearch: vi.fn(), settingsOpen: false,
    onToggleSettings: vi.fn(), onRetry: vi.fn(), onChanged: vi.fn(), onNotice: vi.fn(), ...over,
  };
  render(<RoomList {...props} />);
  return props;
}

/** A key press where the keyboard sends it: at the focused element. */
const press = (key: string, init: object = {}) => fireEvent.keyDown(document.activeElement ?? document.body, { key, ...init });
const rowButtons = () => within(screen.getByRole('list')).getAllByRole('button');
const names = () => rowButtons().map((b) => b.querySelector('.qb-list-row__name')!.textContent);

beforeEach(() => {
  setRoomPrefs({ pinned: [], muted: [] });
  updateServerMutedSet([]);
  for (const f of Object.values(api)) f.mockReset();
});

describe('RoomList', () => {
  it('orders pinned conversations first and labels rows with badges and times', () => {
    setRoomPrefs({ pinned: ['dm:b'], muted: ['dm:a'] });
    draw();
    expect(names()).toEqual(['바다', '전체 채팅', '그룹 채팅', '하늘', '스터디']);
    expect(screen.getByRole('button', { name: '전체 채팅, 안 읽음 3건, 마지막 메시지 오후 3:12' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '그룹 채팅, 안 읽음 99+건' })).toBeInTheDocument();
    const haneul = screen.getByRole('button', { name: '하늘님과의 1:1 채팅, 안 읽음 99+건, 마지막 메시지 오전 9:05' });
    expect(within(haneul).getByRole('img', { name: '알림 끔' })).toBeInTheDocument();
    const bada = screen.getByRole('button', { name: '바다님과의 1:1 채팅' });
    expect(within(bada).getByRole('img', { name: '고정된 대화' })).toBeInTheDocument();
    expect(bada).toHaveTextContent('아직 메시지가 없어요');
    expect(screen.getByRole('button', { name: /^전체 채팅/ }).querySelector('.qb-list-row__excerpt')).toHaveTextContent(/^안녕하세요$/);
  });

  it('shows the loading, error and retry states', () => {
    const props = draw({ phase: 'error', rows: [] });
    expect(screen.getByRole('alert')).toHaveTextContent('채팅 목록을 불러오지 못했어요');
    fireEvent.click(screen.getByRole('button', { name: '다시 시도' }));
    expect(props.onRetry).toHaveBeenCalled();
  });

  it('shows the new-conversation button only when given and reflects the settings state', () => {
    draw({ settingsOpen: true });
    expect(screen.queryByRole('button', { name: '새 대화' })).toBeNull();
    expect(screen.getByRole('button', { name: '설정' })).toHaveAttribute('aria-expanded', 'true');
  });

  it('opens no menu on the global row', () => {
    draw();
    fireEvent.contextMenu(screen.getByRole('button', { name: /^전체 채팅/ }));
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('switches the local mute at once for a conversation without a server flag', () => {
    draw();
    fireEvent.contextMenu(screen.getByRole('button', { name: /^바다/ }), { clientX: 5000, clientY: 5000 });
    const menu = screen.getByRole('menu');
    expect(within(menu).getAllByRole('menuitem').map((b) => b.textContent)).toEqual(['고정', '알림 끄기', '숨기기', '나가기']);
    expect(menu.style.left).toBe(`${window.innerWidth - 148}px`);
    expect(menu.style.top).toBe(`${window.innerHeight - 176}px`);
    fireEvent.click(within(menu).getByRole('menuitem', { name: '알림 끄기' }));
    expect(screen.queryByRole('menu')).toBeNull();
    expect(getRoomPrefs().muted).toEqual(['dm:b']);
    expect(api.setChatRoomMuted).not.toHaveBeenCalled();
  });

  it('offers only leave for a group row without a server flag, 48 high', () => {
    draw();
    fireEvent.contextMenu(screen.getByRole('button', { name: /^그룹 채팅/ }), { clientX: 10, clientY: 5000 });
    const menu = screen.getByRole('menu');
    expect(within(menu).getAllByRole('menuitem').map((b) => b.textContent)).toEqual(['나가기']);
    expect(menu.style.top).toBe(`${window.innerHeight - 56}px`);
  });

  it.each([
    ['ok', { muted: true }, null],
    ['limit', Object.assign(new Error('x'), { status: 409, code: 'mute_limit' }), '알림을 끈 대화방이 너무 많아요. 다른 방을 먼저 켜 주세요.'],
    ['error', Object.assign(new Error('x'), { status: 500 }), '알림 설정을 바꾸지 못했어요. 잠시 후 다시 시도해주세요.'],
  ])('mutes through the service (%s)', async (_name, outcome, notice) => {
    if (outcome instanceof Error) api.setChatRoomMuted.mockImplementation(async () => {
      throw outcome;
    });
    else api.setChatRoomMuted.mockResolvedValue(outcome);
    const props = draw();
    fireEvent.contextMenu(screen.getByRole('button', { name: /^스터디/ }));
    await act(async () => fireEvent.click(screen.getByRole('menuitem', { name: '알림 끄기' })));
    expect(api.setChatRoomMuted).toHaveBeenCalledWith('tok', 'group:g', true);
    if (notice) expect(props.onNotice).toHaveBeenCalledWith(notice);
    else {
      expect(props.onNotice).not.toHaveBeenCalled();
      expect(within(screen.getByRole('button', { name: /^스터디/ })).getByRole('img', { name: '알림 끔' })).toBeInTheDocument();
    }
  });

  it('pins and hides a conversation, reporting failures as a notice', async () => {
    api.hideDmRoom.mockRejectedValueOnce(new Error('down')).mockResolvedValueOnce({});
    const props = draw();
    fireEvent.contextMenu(screen.getByRole('button', { name: /^하늘/ }));
    fireEvent.click(screen.getByRole('menuitem', { name: '고정' }));
    expect(names()[0]).toBe('하늘');
    fireEvent.contextMenu(screen.getByRole('button', { name: /^하늘/ }));
    expect(screen.getByRole('menuitem', { name: '고정 해제' })).toBeInTheDocument();
    await act(async () => fireEvent.click(screen.getByRole('menuitem', { name: '숨기기' })));
    expect(props.onNotice).toHaveBeenCalledWith('지금은 처리하지 못했어요. 잠시 후 다시 시도해 주세요.');
    fireEvent.contextMenu(screen.getByRole('button', { name: /^하늘/ }));
    await act(async () => fireEvent.click(screen.getByRole('menuitem', { name: '숨기기' })));
    expect(props.onChanged).toHaveBeenCalledTimes(1);
    expect(api.hideDmRoom).toHaveBeenCalledWith('tok', 'dm:a');
  });

  it('leaves only after a yes, and declining sends nothing', async () => {
    api.leaveGroupRoom.mockResolvedValue({});
    const props = draw();
    fireEvent.contextMenu(screen.getByRole('button', { name: /^스터디/ }));
    fireEvent.click(screen.getByRole('menuitem', { name: '나가기' }));
    const dialog = screen.getByRole('alertdialog', { name: '채팅방 나가기' });
    expect(dialog).toHaveTextContent('이 방에서 나가면 채팅 목록에서 사라지고, 자동으로 다시 들어오지 않아요.');
    fireEvent.click(within(dialog).getByRole('button', { name: '취소' }));
    await act(async () => {});
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(screen.queryByRole('menu')).toBeNull();
    expect(api.leaveGroupRoom).not.toHaveBeenCalled();

    fireEvent.contextMenu(screen.getByRole('button', { name: /^하늘/ }));
    fireEvent.click(screen.getByRole('menuitem', { name: '나가기' }));
    press('Escape');
    await act(async () => {});
    expect(api.leaveDmRoom).not.toHaveBeenCalled();

    fireEvent.contextMenu(screen.getByRole('button', { name: /^스터디/ }));
    fireEvent.click(screen.getByRole('menuitem', { name: '나가기' }));
    await act(async () => fireEvent.click(within(screen.getByRole('alertdialog')).getByRole('button', { name: '나가기' })));
    expect(api.leaveGroupRoom).toHaveBeenCalledWith('tok', 'group:g');
    expect(props.onChanged).toHaveBeenCalledTimes(1);
  });

  it('keeps the menu and the leave question open on an Escape that ends a composition', () => {
    draw();
    fireEvent.contextMenu(screen.getByRole('button', { name: /^스터디/ }));
    press('Escape', { isComposing: true });
    expect(screen.getByRole('menu')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('menuitem', { name: '나가기' }));
    press('Escape', { isComposing: true });
    expect(screen.getByRole('alertdialog', { name: '채팅방 나가기' })).toBeInTheDocument();
    press('Escape');
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it('moves between the entries with the arrows, wrapping, and with Home and End', () => {
    draw();
    fireEvent.contextMenu(screen.getByRole('button', { name: /^하늘/ }));
    const entry = (name: string) => screen.getByRole('menuitem', { name });
    expect(entry('고정')).toHaveFocus();
    const steps: [string, string][] = [
      ['ArrowUp', '나가기'],
      ['ArrowDown', '고정'],
      ['ArrowDown', '알림 끄기'],
      ['End', '나가기'],
      ['Home', '고정'],
    ];
    for (const [key, name] of steps) {
      expect(press(key), key).toBe(false);
      expect(entry(name), `${key} to ${name}`).toHaveFocus();
    }
  });

  it('gives the focus back to the row after Escape on the menu, an entry, and no to the leave question', async () => {
    draw();
    const row = (name: RegExp) => screen.getByRole('button', { name });
    const openMenu = (name: RegExp) => {
      row(name).focus();
      fireEvent.contextMenu(row(name));
      expect(screen.getByRole('menu').contains(document.activeElement)).toBe(true);
    };

    openMenu(/^하늘/);
    press('Escape');
    expect(row(/^하늘/)).toHaveFocus();

    // A pin moves the row to the top; it keeps the focus there.
    openMenu(/^바다/);
    fireEvent.click(screen.getByRole('menuitem', { name: '고정' }));
    expect(names()[0]).toBe('바다');
    expect(row(/^바다/)).toHaveFocus();

    openMenu(/^스터디/);
    fireEvent.click(screen.getByRole('menuitem', { name: '나가기' }));
    const dialog = screen.getByRole('alertdialog', { name: '채팅방 나가기' });
    fireEvent.click(within(dialog).getByRole('button', { name: '취소' }));
    await act(async () => {});
    expect(row(/^스터디/)).toHaveFocus();

    openMenu(/^하늘/);
    fireEvent.click(screen.getByRole('menuitem', { name: '나가기' }));
    expect(within(screen.getByRole('alertdialog')).getByRole('button', { name: '취소' })).toHaveFocus();
    press('Escape');
    await act(async () => {});
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(row(/^하늘/)).toHaveFocus();
    expect(api.leaveDmRoom).not.toHaveBeenCalled();
  });

  it.each([
    ['알림 끄기', true],
    ['알림 켜기', false],
  ])('gives the focus back to the row once %s through the service has run', async (entry, muting) => {
    updateServerMutedSet(muting ? [] : [{ ...rows[4], muted: true } as RoomRow]);
    const answer = deferred<{ muted: boolean }>();
    api.setChatRoomMuted.mockReturnValue(answer.promise);
    draw();
    const row = () => screen.getByRole('button', { name: /^스터디/ });
    row().focus();
    fireEvent.contextMenu(row());
    fireEvent.click(screen.getByRole('menuitem', { name: entry }));
    // The row takes no requests while this one runs, and the engine drops the focus from it to
    // the page (jsdom keeps it there, so a control that goes away takes it down instead).
    expect(row()).toBeDisabled();
    const spot = document.body.appendChild(document.createElement('button'));
    spot.focus();
    spot.remove();
    expect(document.activeElement).toBe(document.body);
    await act(async () => answer.resolve({ muted: muting }));
    expect(row()).toBeEnabled();
    expect(row()).toHaveFocus();
  });

  it('closes the menu on Tab and moves on from its row, leaving the key to the browser', () => {
    draw();
    const row = screen.getByRole('button', { name: /^하늘/ });
    row.focus();
    for (const shiftKey of [false, true]) {
      fireEvent.contextMenu(row);
      expect(screen.getByRole('menuitem', { name: '고정' })).toHaveFocus();
      // The browser's own move starts from the focused element: the row.
      expect(press('Tab', { shiftKey }), `shift ${shiftKey}`).toBe(true);
      expect(screen.queryByRole('menu')).toBeNull();
      expect(row).toHaveFocus();
    }
  });

  it('gives the focus to the row of the room the member came back from', () => {
    draw({ focusRoomId: 'group:g' });
    expect(screen.getByRole('button', { name: /^스터디/ })).toHaveFocus();
  });

  it('closes the menu on Escape and on a press outside, without passing Escape on', () => {
    const outer = vi.fn();
    window.addEventListener('keydown', outer);
    draw();
    fireEvent.contextMenu(screen.getByRole('button', { name: /^하늘/ }));
    press('Escape');
    expect(screen.queryByRole('menu')).toBeNull();
    expect(outer).not.toHaveBeenCalled();
    fireEvent.contextMenu(screen.getByRole('button', { name: /^하늘/ }));
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole('menu')).toBeNull();
    window.removeEventListener('keydown', outer);
  });
});
