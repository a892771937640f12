import { useCallback, useEffect, useReducer, useRef, useState, type JSX } from 'react';
import type { RoomRow } from '../../service/chatRecords';
import { chatApi } from '../../service/chatApi';
import {
  getRoomPrefs,
  isRoomMuted,
  serverMutedOf,
  setRoomMuted,
  sortPinnedFirst,
  subscribeRoomPrefs,
  subscribeServerMutes,
  toggleLocalMuted,
  togglePinned,
} from '../../desktop/roomPrefs';
import { useConfirm } from '../common/useConfirm';
import { useFocusReturn } from '../common/useFocusReturn';
import { Glyph } from '../common/Glyph';
import { genericFailureText } from './roomListFormat';
import { RoomListRow } from './RoomListRow';
import { onDemand } from '../common/onDemand';
import type { RoomMenuItem } from './RoomMenu';
import type { RoomListPhase } from './useRoomList';

// What the home and the search take from the room list: its loader and its labels.
export { loadRoomList, useRoomList } from './useRoomList';
export { backBadgeLabel, genericFailureText, listTime, openDmErrorText, unreadElsewhere } from './roomListFormat';

const RoomMenu = onDemand(() => import('./RoomMenu').then((m) => m.RoomMenu), { dismiss: (p) => p.onClose });

export interface RoomListProps {
  /** The search button takes the focus when the list is shown: the member came back from the search. */
  focusSearch?: boolean;
  /** This room's row takes the focus when the list is shown: the member came back from that room. */
  focusRoomId?: string;
  token: string;
  phase: RoomListPhase;
  rows: RoomRow[];
  onOpen: (row: RoomRow) => void;
  onNewDm?: () => void;
  onOpenSearch: () => void;
  settingsOpen: boolean;
  onToggleSettings: () => void;
  onRetry: () => void;
  onChanged: () => void;
  onNotice: (text: string) => void;
}

interface OpenMenu {
  kind: 'dm' | 'group';
  roomId: string;
  x: number;
  y: number;
  serverMuted: boolean | null;
}

export const muteLimitText = '알림을 끈 대화방이 너무 많아요. 다른 방을 먼저 켜 주세요.';
export const muteErrorText = '알림 설정을 바꾸지 못했어요. 잠시 후 다시 시도해주세요.';
const dmMenuHeight = 168;
const groupMenuItemHeight = 48;

const leaveDmQuestion = {
  title: '대화 나가기',
  body: '나가면 지금까지의 대화 내용을 더 이상 볼 수 없어요. 되돌릴 수 없어요.',
  confirmLabel: '나가기',
};
const leaveGroupQuestion = {
  title: '채팅방 나가기',
  body: '이 방에서 나가면 채팅 목록에서 사라지고, 자동으로 다시 들어오지 않아요.',
  confirmLabel: '나가기',
};

export function RoomList(props: RoomListProps): JSX.Element {
  const { token, phase, rows, onOpen, onNewDm, onOpenSearch, settingsOpen, onToggleSettings, onRetry } = props;
  const [menu, setMenu] = useState<OpenMenu | null>(null);
  const [busyRoom, setBusyRoom] = useState<string | null>(null);
  const busyRef = useRef<string | null>(null);
  const [prefs, setPrefs] = useState(getRoomPrefs);
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const { ask, dialog } = useConfirm();
  const mounted = useRef(true);
  const searchButton = useRef<HTMLButtonElement>(null);

  // A row whose menu, leave question or room has closed gets the focus back, so the next Tab
  // goes on from it; so does the search button when the member comes back from the search.
  const listRef = useRef<HTMLUListElement>(null);
  const focus = useFocusReturn();
  const rowTarget = useCallback(
    (roomId: string) => () => {
      // Once the rows are drawn, a row that is not there (left, hidden) is not waited for.
      if (!listRef.current) return undefined;
      const item = [...listRef.current.querySelectorAll<HTMLElement>('[data-room-id]')].find((li) => li.dataset.roomId === roomId);
      return item?.querySelector<HTMLButtonElement>('button') ?? null;
    },
    [],
  );
  const { focusSearch = false, focusRoomId } = props;
  useEffect(() => {
    if (focusSearch) focus.to(() => searchButton.current);
    else if (focusRoomId !== undefined) focus.to(rowTarget(focusRoomId));
  }, [focus, rowTarget, focusSearch, focusRoomId]);

  useEffect(() => {
    mounted.current = true;
    setPrefs(getRoomPrefs());
    const offPrefs = subscribeRoomPrefs(setPrefs);
    const offMutes = subscribeServerMutes(redraw);
    return () => {
      mounted.current = false;
      offPrefs();
      offMutes();
    };
  }, []);

  const latest = useRef(props);
  latest.current = props;

  /** One request at a time; the row stays disabled while it runs. */
  const runBusy = useCallback(async (roomId: string, work: () => Promise<void>) => {
    if (busyRef.current !== null) return;
    busyRef.current = roomId;
    setBusyRoom(roomId);
    try {
      await work();
    } finally {
      busyRef.current = null;
      if (mounted.current) setBusyRoom(null);
    }
  }, []);

  const runRequest = useCallback(
    (roomId: string, request: () => Promise<unknown>) =>
      runBusy(roomId, async () => {
        try {
          await request();
          latest.current.onChanged();
        } catch {
          latest.current.onNotice(genericFailureText);
        }
      }),
    [runBusy],
  );

  const toggleMute = useCallback(
    (m: OpenMenu) => {
      if (m.kind === 'dm' && m.serverMuted === null) {
        toggleLocalMuted(m.roomId);
        return;
      }
      void runBusy(m.roomId, async () => {
        const result = await setRoomMuted(token, m.roomId, !isRoomMuted(m.roomId));
        if (result === 'limit') latest.current.onNotice(muteLimitText);
        else if (result === 'error') latest.current.onNotice(muteErrorText);
      });
    },
    [runBusy, token],
  );

  const leave = useCallback(
    async (m: OpenMenu) => {
      const yes = await ask(m.kind === 'dm' ? leaveDmQuestion : leaveGroupQuestion);
      if (!yes) return;
      // The question gave the focus back to the row; it waits while the row is busy, for a room
      // that stays after a failure.
      focus.to(rowTarget(m.roomId));
      await runRequest(m.roomId, () =>
        m.kind === 'dm' ? chatApi.leaveDmRoom(token, m.roomId) : chatApi.leaveGroupRoom(token, m.roomId),
      );
    },
    [ask, focus, rowTarget, runRequest, token],
  );

  const openMenu = useCallback((row: RoomRow, x: number, y: number) => {
    if (row.kind === 'global') return;
    setMenu({ kind: row.kind, roomId: row.roomId, x, y, serverMuted: serverMutedOf(row) });
  }, []);

  let menuItems: RoomMenuItem[] = [];
  if (menu) {
    const muteLabel = isRoomMuted(menu.roomId) ? '알림 켜기' : '알림 끄기';
    if (menu.kind === 'dm') {
      menuItems = [
        { key: 'pin', label: prefs.pinned.includes(menu.roomId) ? '고정 해제' : '고정', onSelect: () => togglePinned(menu.roomId) },
        { key: 'mute', label: muteLabel, onSelect: () => toggleMute(menu) },
        { key: 'hide', label: '숨기기', onSelect: () => void runRequest(menu.roomId, () => chatApi.hideDmRoom(token, menu.roomId)) },
        { key: 'leave', label: '나가기', danger: true, onSelect: () => void leave(menu) },
      ];
    } else {
      if (menu.serverMuted !== null) menuItems.push({ key: 'mute', label: muteLabel, onSelect: () => toggleMute(menu) });
      menuItems.push({ key: 'leave', label: '나가기', danger: true, onSelect: () => void leave(menu) });
    }
  }

  const ordered = sortPinnedFirst(rows, prefs.pinned);
  let body: JSX.Element;
  if (phase === 'error') {
    body = (
      <div className="qb-list-empty" role="alert">
        <p className="qb-list-empty__title">채팅 목록을 불러오지 못했어요</p>
        <button type="button" className="qb-list__retry" onClick={onRetry}>
          다시 시도
        </button>
      </div>
    );
  } else if (phase === 'loading' && rows.length === 0) {
    body = (
      <div className="qb-list-empty">
        <p className="qb-list-empty__desc">불러오는 중…</p>
      </div>
    );
  } else {
    body = (
      <ul ref={listRef} className="qb-list__items">
        {ordered.map((row) => (
          <RoomListRow
            key={row.roomId}
            row={row}
            pinned={row.kind === 'dm' && prefs.pinned.includes(row.roomId)}
            muted={row.kind !== 'global' && isRoomMuted(row.roomId)}
            busy={busyRoom === row.roomId}
            onOpen={onOpen}
            onMenu={openMenu}
          />
        ))}
      </ul>
    );
  }

  return (
    <section className="qb-list" aria-label="채팅">
      <header className="qb-list__head">
        <h1 className="qb-list__title">채팅</h1>
        <div className="qb-list__actions">
          {onNewDm && (
            <button type="button" className="qb-list__btn" aria-label="새 대화" title="새 대화" onClick={onNewDm}>
              <Glyph name="message-circle-plus" size={16} />
            </button>
          )}
          <button
            ref={searchButton}
            type="button"
            className="qb-list__btn"
            aria-label="채팅 검색"
            title="채팅 검색"
            onClick={onOpenSearch}
          >
            <Glyph name="search" size={16} />
          </button>
          <button
            type="button"
            className={settingsOpen ? 'qb-list__btn qb-list__btn--on' : 'qb-list__btn'}
            aria-label="설정"
            title="설정"
            aria-expanded={settingsOpen}
            aria-haspopup="dialog"
            onClick={onToggleSettings}
          >
            <Glyph name="settings" size={16} />
          </button>
        </div>
      </header>
      {body}
      {menu && (
        <RoomMenu
          x={menu.x}
          y={menu.y}
          height={menu.kind === 'dm' ? dmMenuHeight : groupMenuItemHeight * menuItems.length}
          label={menu.kind === 'dm' ? '대화 메뉴' : '채팅방 메뉴'}
          items={menuItems}
          onClose={() => {
            setMenu(null);
            focus.to(rowTarget(menu.roomId));
          }}
        />
      )}
      {dialog}
    </section>
  );
}
