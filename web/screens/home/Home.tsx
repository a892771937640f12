import { Suspense, useCallback, useEffect, useRef, useState, type JSX } from 'react';
import type { Profile } from '../../service/apiClient';
import type { RoomRow } from '../../service/chatRecords';
import { globalRoomId, isDmRoomId, isGroupRoomId, roomKindOf, roomTitle } from '../../service/rooms';
import { spacedCall } from '../../service/spacedCall';
import { useUnreadCounts } from '../../service/unreadCounter';
import { useInboxNotifications } from '../../desktop/notifier';
import { usePresence } from '../../desktop/usePresence';
import { useUnreadDisplay } from '../../desktop/useUnreadDisplay';
import { hideToTray } from '../../desktop/windowGlue';
import { openDm } from './openDm';
import { RoomList, backBadgeLabel, genericFailureText, unreadElsewhere, useRoomList } from '../roomList/RoomList';
import { onDemand, useIdlePrefetch } from '../common/onDemand';
import type { RoomSelection } from '../search/ChatSearch';

export type HomeView =
  // Back on the list, the control the member came back from has the focus again.
  | { kind: 'list'; focus?: 'search' | { roomId: string } }
  | { kind: 'search' }
  | { kind: 'global'; jumpSeq?: number; jumpNonce?: number }
  | { kind: 'group'; roomId: string; name: string; jumpSeq?: number; jumpNonce?: number }
  | { kind: 'dm'; roomId: string; peerNickname: string; jumpSeq?: number; jumpNonce?: number };

type RoomView = Extract<HomeView, { kind: 'global' | 'group' | 'dm' }>;

const ChatRoom = onDemand(() => import('../room/ChatRoom').then((m) => m.ChatRoom), { dismiss: (p) => p.onBack });
const ChatSearch = onDemand(() => import('../search/ChatSearch').then((m) => m.ChatSearch), { dismiss: (p) => p.onBack });
const NewDmSheet = onDemand(() => import('./NewDmSheet').then((m) => m.NewDmSheet), { dismiss: (p) => p.onClose });
const SettingsPanel = onDemand(() => import('../settings/SettingsPanel').then((m) => m.SettingsPanel), {
  dismiss: (p) => p.onClose,
});

export interface HomeProps {
  profile: Profile;
  token: string;
  dmEnabled?: boolean;
  onSessionExpired: (token: string) => void;
}

/** Least time between two refreshes of the totals asked for by the open room. */
export const openRoomRefreshSpacingMs = 1_000;

export const notMemberNotice = '이 방의 멤버가 아니에요. 채팅 목록으로 돌아갑니다.';

function isRoomView(view: HomeView): view is RoomView {
  return view.kind === 'global' || view.kind === 'group' || view.kind === 'dm';
}

function openRoomIdOf(view: HomeView): string {
  return view.kind === 'group' || view.kind === 'dm' ? view.roomId : globalRoomId;
}

/** Only identifiers of a known form open a room; anything else would fall into the global room. */
function isOpenableRoomId(roomId: unknown): roomId is string {
  return roomId === globalRoomId || isDmRoomId(roomId) || isGroupRoomId(roomId);
}

export function viewForRow(row: RoomRow): RoomView | null {
  if (row.kind === 'global') return { kind: 'global' };
  if (row.kind === 'group') return isGroupRoomId(row.roomId) ? { kind: 'group', roomId: row.roomId, name: roomTitle(row) } : null;
  if (row.kind === 'dm') {
    return isDmRoomId(row.roomId) ? { kind: 'dm', roomId: row.roomId, peerNickname: row.peer?.nickname || '회원' } : null;
  }
  return null;
}

export function viewForSelection(selection: RoomSelection, jumpNonce?: number): RoomView | null {
  const { roomId, jumpSeq } = selection;
  if (!isOpenableRoomId(roomId)) return null;
  if (roomId === globalRoomId) return { kind: 'global', jumpSeq, jumpNonce };
  if (isGroupRoomId(roomId)) return { kind: 'group', roomId, name: selection.roomName || '그룹 채팅', jumpSeq, jumpNonce };
  return { kind: 'dm', roomId, peerNickname: selection.peerNickname ?? '', jumpSeq, jumpNonce };
}

export function roomViewTitle(view: RoomView): string {
  if (view.kind === 'dm') return view.peerNickname || '회원';
  if (view.kind === 'group') return view.name;
  return '전체 채팅';
}

export function Home({ profile, token, dmEnabled = true, onSessionExpired }: HomeProps): JSX.Element {
  const [view, setView] = useState<HomeView>({ kind: 'list' });
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);
  const [sheetOpen, setSheetOpen] = useState(false);
  const [dmOffByService, setDmOffByService] = useState(false);
  const [readSettled, setReadSettled] = useState(false);
  const returnView = useRef<HomeView>({ kind: 'list' });
  const jumpCounter = useRef(0);

  useIdlePrefetch();
  const counts = useUnreadCounts(token);
  useUnreadDisplay(counts.unread, counts.capped);
  const list = useRoomList(token, { active: view.kind === 'list', onLoaded: () => void counts.refresh() });

  const roomView = isRoomView(view) ? view : null;
  const openRoomId = openRoomIdOf(view);
  const roomViewKey = roomView?.jumpNonce !== undefined ? `${openRoomId}#${roomView.jumpNonce}` : openRoomId;
  const visibleRoomId = roomView ? openRoomId : null;
  const dmFeaturesOn = dmEnabled && !dmOffByService;

  const latest = useRef({ visibleRoomId, list, counts });
  latest.current = { visibleRoomId, list, counts };

  useEffect(() => {
    if (list.phase === 'ready' && !list.dmEnabled) setDmOffByService(true);
  }, [list.phase, list.dmEnabled]);

  const onAnyMessage = useCallback((roomId: string) => {
    const { list: l, counts: c, visibleRoomId: visible } = latest.current;
    l.refreshSoon();
    if (roomId !== visible) void c.refresh();
  }, []);

  useInboxNotifications({
    token,
    selfUserId: profile.user_id,
    visibleRoomId,
    onList: view.kind === 'list',
    onAnyMessage,
    onSessionExpired,
  });
  usePresence({ token });

  // The open room's share of the totals counts once its read report has been counted.
  const keyRef = useRef(roomViewKey);
  keyRef.current = roomViewKey;
  useEffect(() => setReadSettled(false), [roomViewKey]);
  const onReadReported = useCallback(() => {
    const noted = keyRef.current;
    void latest.current.counts.refresh().then(() => {
      if (keyRef.current === noted) setReadSettled(true);
    });
  }, []);
  // A busy open room asks after every batch it takes in; the totals need only the latest answer.
  const [badgeRefresh] = useState(() => spacedCall(() => void latest.current.counts.refresh(), openRoomRefreshSpacingMs));
  useEffect(() => () => badgeRefresh.cancel(), [badgeRefresh]);
  const onBadgeRefresh = badgeRefresh.call;

  const snapshotUnread = list.rows.find((r) => r.roomId === openRoomId)?.unreadCount ?? 0;
  const backBadge = roomView
    ? backBadgeLabel(
        unreadElsewhere({
          unread: counts.unread,
          dmUnread: counts.dmUnread,
          groupUnread: counts.groupUnread,
          roomKind: roomKindOf(openRoomId),
          snapshotUnread: typeof snapshotUnread === 'number' ? snapshotUnread : 0,
          readSettled,
        }),
      )
    : null;

  const openRoomRow = useCallback((row: RoomRow) => {
    const next = viewForRow(row);
    if (next) setView(next);
    else setNotice(genericFailureText);
  }, []);

  const openSearchView = useCallback(() => {
    setView((current) => {
      if (current.kind === 'search') return current;
      returnView.current = current;
      return { kind: 'search' };
    });
  }, []);

  const backFromSearch = useCallback(() => {
    const back = returnView.current;
    setView(back.kind === 'list' ? { kind: 'list', focus: 'search' } : back);
  }, []);

  const openSelection = useCallback((selection: RoomSelection) => {
    if (!isOpenableRoomId(selection.roomId)) {
      setNotice(genericFailureText);
      return;
    }
    let nonce: number | undefined;
    if (selection.jumpSeq !== undefined) {
      jumpCounter.current += 1;
      nonce = jumpCounter.current;
    }
    const next = viewForSelection(selection, nonce);
    if (next) setView(next);
  }, []);

  const openDmSelection = useCallback((selection: { roomId: string; peerNickname: string }) => {
    if (!isDmRoomId(selection.roomId)) {
      setNotice(genericFailureText);
      return;
    }
    setView({ kind: 'dm', roomId: selection.roomId, peerNickname: selection.peerNickname });
  }, []);

  const startDmWith = useCallback(
    async (userId: string, nickname: string) => {
      const result = await openDm(token, userId, nickname);
      if (result.ok) openDmSelection(result.selection);
      else setNotice(result.message);
    },
    [token, openDmSelection],
  );

  const closeSheet = useCallback(() => setSheetOpen(false), []);
  const backToList = useCallback(() => {
    const roomId = latest.current.visibleRoomId;
    setView(roomId === null ? { kind: 'list' } : { kind: 'list', focus: { roomId } });
  }, []);
  const onNotMember = useCallback(() => {
    setNotice(notMemberNotice);
    setView({ kind: 'list' });
  }, []);

  // Escape: an open settings popover first (capture phase); on the list, hide to the tray.
  useEffect(() => {
    if (!settingsOpen) return undefined;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || e.isComposing) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      setSettingsOpen(false);
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [settingsOpen]);

  useEffect(() => {
    if (view.kind !== 'list' || settingsOpen || sheetOpen) return undefined;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || e.isComposing || e.defaultPrevented) return;
      void hideToTray();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [view.kind, settingsOpen, sheetOpen]);

  let body: JSX.Element;
  if (view.kind === 'search') {
    body = <ChatSearch token={token} onBack={backFromSearch} onOpenRoom={openSelection} onOpenMessage={openSelection} />;
  } else if (view.kind === 'list') {
    body = (
      <RoomList
        token={token}
        phase={list.phase}
        rows={list.rows}
        onOpen={openRoomRow}
        onNewDm={dmFeaturesOn ? () => setSheetOpen(true) : undefined}
        onOpenSearch={openSearchView}
        focusSearch={view.focus === 'search'}
        focusRoomId={typeof view.focus === 'object' ? view.focus.roomId : undefined}
        settingsOpen={settingsOpen}
        onToggleSettings={() => setSettingsOpen((open) => !open)}
        onRetry={list.refresh}
        onChanged={list.refresh}
        onNotice={setNotice}
      />
    );
  } else {
    const room = view as RoomView;
    body = (
      <ChatRoom
        key={roomViewKey}
        profile={profile}
        token={token}
        roomId={openRoomIdOf(room)}
        title={roomViewTitle(room)}
        peerNickname={room.kind === 'dm' ? room.peerNickname : undefined}
        initialJumpSeq={room.jumpSeq}
        onBack={backToList}
        backBadge={backBadge}
        onBadgeRefresh={onBadgeRefresh}
        onReadReported={onReadReported}
        onNotMember={onNotMember}
        onStartDm={dmFeaturesOn ? startDmWith : undefined}
      />
    );
  }

  return (
    <div className="qb-home">
      {settingsOpen && (
        <>
          <button type="button" className="qb-settings-backdrop" aria-label="설정 닫기" onClick={() => setSettingsOpen(false)} />
          <div className="qb-settings-pop">
            <Suspense fallback={null}>
              <SettingsPanel onClose={() => setSettingsOpen(false)} />
            </Suspense>
          </div>
        </>
      )}
      <div className="qb-home__body">
        <Suspense fallback={null}>{body}</Suspense>
      </div>
      {sheetOpen && (
        <Suspense fallback={null}>
          <NewDmSheet token={token} onClose={closeSheet} onOpened={openDmSelection} />
        </Suspense>
      )}
      {notice !== null && (
        <button type="button" className="qb-toast qb-toast--tap" onClick={() => setNotice(null)}>
          {notice}
        </button>
      )}
    </div>
  );
}
