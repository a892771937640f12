// The screen of one open room: loads the newest page and the read marker, places the unread
// anchor, keeps the live session running, holds the capped window of messages, pages older
// and newer, jumps to quoted messages and back to the newest, and wires the list and composer.
import { useCallback, useEffect, useMemo, useRef, useState, type JSX } from 'react';
import type { Profile } from '../service/apiClient';
import type { ChatMessage } from '../service/chatRecords';
import { canLoadOlder, firstUnreadSeq, jumpFlashMs, lowestSeq, systemSenderId } from '../service/messageHelpers';
import { createSignedMediaCache } from '../service/mediaCache';
import { createRoomLiveSession, type LiveStatus } from '../service/realtime/roomLiveSession';
import { makeDrainAfter, makeRoomTokenFetcher, makeSignPaths } from '../service/realtime/roomBindings';
import { roomKindOf, roomQuery } from '../service/rooms';
import { chatApi } from '../service/chatApi';
import { useAuth } from '../service/session';
import { useNotifier } from '../desktop/notifier';
import { hideWindow } from '../shell';
import { Composer } from './Composer';
import { Glyph } from './Glyph';
import { MessageList, RoomSearchBar } from './MessageList';
import { isImageSaveAllowed } from './mediaSave';
import { initialRoomWindow, pageSize, roomWindowReducer, type RoomWindowAction, type RoomWindowState } from './roomWindow';
import { isNotMemberError } from './sendMessage';

export const toastMs = 3200;
export const mediaRefreshMs = 60_000;

export type JumpResult = 'ok' | 'missing' | 'failed' | 'busy' | 'cancelled';

export interface ChatRoomProps {
  profile: Profile;
  token: string;
  roomId: string;
  title?: string;
  peerNickname?: string;
  onBack?: () => void;
  onStartDm?: (userId: string, nickname: string) => void;
  backBadge?: string | null;
  onBadgeRefresh?: () => void;
  onReadReported?: () => void;
  onNotMember?: () => void;
  initialJumpSeq?: number;
}

export function isTextEntryElement(el: EventTarget | null): boolean {
  if (!(el instanceof HTMLElement)) return false;
  return el.tagName === 'TEXTAREA' || el.tagName === 'INPUT' || el.isContentEditable;
}

export function shownTitle(props: Pick<ChatRoomProps, 'title' | 'onBack' | 'peerNickname'>): string {
  if (props.title) return props.title;
  if (props.onBack) return props.peerNickname || '회원';
  return '소르바네홀드 채팅';
}

/** Media paths that need signed addresses: images, and the posters of videos. */
export function mediaPathsOf(messages: readonly ChatMessage[]): string[] {
  const paths: string[] = [];
  for (const m of messages) {
    if (!Array.isArray(m.media)) continue;
    for (const item of m.media) {
      if (item.type !== 'video') {
        if (item.path) paths.push(item.path);
      } else if (item.poster_path) paths.push(item.poster_path);
    }
  }
  return paths;
}

function highest(items: readonly ChatMessage[]): number {
  let high = 0;
  for (const m of items) if (typeof m.seq === 'number' && m.seq > high) high = m.seq;
  return high;
}

/** The reducer's state, readable at once by the asynchronous steps. */
function useRoomWindow(): [RoomWindowState, (action: RoomWindowAction) => void, { current: RoomWindowState }] {
  const ref = useRef(initialRoomWindow);
  const [state, setState] = useState(initialRoomWindow);
  const dispatch = useCallback((action: RoomWindowAction) => {
    const next = roomWindowReducer(ref.current, action);
    if (next === ref.current) return;
    ref.current = next;
    setState(next);
  }, []);
  return [state, dispatch, ref];
}

export function ChatRoom(props: ChatRoomProps): JSX.Element {
  const { profile, token, roomId, onBack, onStartDm, backBadge = null, onBadgeRefresh, initialJumpSeq } = props;
  const { logout, expireSession } = useAuth();
  const notifier = useNotifier(profile.user_id);
  const notifierRef = useRef(notifier);
  notifierRef.current = notifier;
  const { seedWatermark } = notifier;
  const kind = roomKindOf(roomId);
  const isGroup = kind === 'group';
  const isDm = kind === 'dm';
  const title = shownTitle(props);

  const [win, dispatch, winRef] = useRoomWindow();
  const [liveStatus, setLiveStatus] = useState<LiveStatus>('connecting');
  const [replyTarget, setReplyTarget] = useState<ChatMessage | null>(null);
  const [anchorSeq, setAnchorSeq] = useState<number | null>(null);
  const [anchorReady, setAnchorReady] = useState(false);
  const [loadError, setLoadError] = useState(false);
  const [notMember, setNotMember] = useState(false);
  const [pendingJumpSeq, setPendingJumpSeq] = useState<number | null>(null);
  const [flashSeq, setFlashSeq] = useState<number | null>(null);
  const [jumpBusy, setJumpBusy] = useState(false);
  const [toast, setToast] = useState<string | null>(null);
  const [loggingOut, setLoggingOut] = useState(false);
  const [signVersion, setSignVersion] = useState(0);
  const [bottomKey, setBottomKey] = useState(0);
  const [searchOpen, setSearchOpen] = useState(false);
  const [searchText, setSearchText] = useState('');
  const [searchFocusTick, setSearchFocusTick] = useState(0);
  // The message menu, report dialog, image viewer and video player keep their targets here
  // once they mount; until then none is ever open.
  const overlayOpen = false;

  const propsRef = useRef(props);
  propsRef.current = props;
  const mounted = useRef(true);
  const olderInFlight = useRef(false);
  const newerInFlight = useRef(false);
  const notMemberReported = useRef(false);
  const jumpGeneration = useRef(0);
  const jumpInFlight = useRef<{ generation: number; stillCurrent: () => boolean } | null>(null);
  const lastInitialJump = useRef<number | null>(null);
  const toastTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const flashTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      if (toastTimer.current) clearTimeout(toastTimer.current);
      if (flashTimer.current) clearTimeout(flashTimer.current);
    };
  }, []);

  const room = useMemo(() => roomQuery(roomId), [roomId]);

  const showToast = useCallback((text: string) => {
    setToast(text);
    if (toastTimer.current) clearTimeout(toastTimer.current);
    toastTimer.current = setTimeout(() => setToast(null), toastMs);
  }, []);

  const markNotMember = useCallback(() => {
    setNotMember(true);
    if (notMemberReported.current) return;
    notMemberReported.current = true;
    propsRef.current.onNotMember?.();
  }, []);

  const handleRoomError = useCallback(
    (error: unknown) => {
      if (isGroup && isNotMemberError(error)) markNotMember();
    },
    [isGroup, markNotMember],
  );

  const applyFirstPage = useCallback(
    (page: { items?: unknown; nextCursor?: unknown }) => {
      const items = Array.isArray(page.items) ? (page.items as ChatMessage[]) : [];
      dispatch({ type: 'firstPage', items, nextCursor: page.nextCursor });
      seedWatermark(highest(items));
      return items;
    },
    [dispatch, seedWatermark],
  );

  // Start: read marker and first page in parallel, then the anchor and the live session.
  useEffect(() => {
    let cancelled = false;
    const marker: Promise<number | null> = (
      kind === 'global'
        ? chatApi.getChatUnread(token)
        : chatApi.setChatLastRead(token, 0, roomId).catch((error) => {
            if (!cancelled && isGroup && isNotMemberError(error)) markNotMember();
            throw error;
          })
    ).then(
      (answer) => (typeof answer?.last_read_seq === 'number' ? answer.last_read_seq : null),
      () => null,
    );
    const firstPage: Promise<ChatMessage[]> = chatApi.getChatMessages(token, { limit: pageSize, ...room }).then(
      (page) => (cancelled ? [] : applyFirstPage(page ?? {})),
      (error) => {
        if (!cancelled) {
          if (isGroup && isNotMemberError(error)) markNotMember();
          else setLoadError(true);
        }
        return [];
      },
    );
    let session: { start(): void; stop(): void } | null = null;
    void Promise.all([marker, firstPage]).then(([lastRead, items]) => {
      if (cancelled) return;
      setAnchorSeq(lastRead === null ? null : firstUnreadSeq(items, lastRead, profile.user_id));
      setAnchorReady(true);
      const drain = makeDrainAfter(token, roomId);
      session = createRoomLiveSession({
        fetchToken: makeRoomTokenFetcher(token, roomId),
        drainAfter: async () => {
          const s = winRef.current;
          if (s.viewMode === 'anchored' || !s.firstPageLoaded) return [];
          return drain(s.latestSeq);
        },
        onMessages: (batch: ChatMessage[]) => {
          if (winRef.current.viewMode === 'anchored') return;
          dispatch({ type: 'live', batch });
          notifierRef.current.notify(batch, isGroup ? { roomTitle: propsRef.current.title } : undefined);
          propsRef.current.onBadgeRefresh?.();
        },
        onStatus: setLiveStatus,
        onReaction: (payload: { message_id: unknown; count: unknown }) => {
          if (typeof payload.message_id === 'string' && typeof payload.count === 'number') {
            dispatch({ type: 'reaction', messageId: payload.message_id, count: payload.count });
          }
        },
        onModerated: (payload: { seq: number }) => removeMessageRef.current(payload.seq),
        onSessionExpired: () => void expireSession(token),
      });
      session.start();
    });
    return () => {
      cancelled = true;
      session?.stop();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [token, roomId]);

  useEffect(() => {
    if (win.messages.length > 0) setLoadError(false);
  }, [win.messages.length]);

  const retryFirstPage = useCallback(async () => {
    try {
      const page = await chatApi.getChatMessages(token, { limit: pageSize, ...room });
      if (!mounted.current) return;
      applyFirstPage(page ?? {});
      setLoadError(false);
    } catch (error) {
      if (!mounted.current) return;
      if (isGroup && isNotMemberError(error)) markNotMember();
      else setLoadError(true);
    }
  }, [token, room, applyFirstPage, isGroup, markNotMember]);

  const removeMessage = useCallback(
    (seq: number) => {
      dispatch({ type: 'remove', seq });
      setReplyTarget((target) => (target && target.seq === seq ? null : target));
    },
    [dispatch],
  );
  const removeMessageRef = useRef(removeMessage);
  removeMessageRef.current = removeMessage;

  const onAtBottomChange = useCallback((value: boolean) => dispatch({ type: 'atBottom', value }), [dispatch]);

  const loadOlder = useCallback(async () => {
    const s = winRef.current;
    const oldest = lowestSeq(s.messages);
    if (!canLoadOlder({ hasToken: !!token, inFlight: olderInFlight.current, hasMoreOlder: s.hasMoreOlder, oldest })) return;
    olderInFlight.current = true;
    const generation = s.generation;
    try {
      const page = await chatApi.getChatMessages(token, { before: oldest!, limit: pageSize, ...room });
      if (mounted.current) dispatch({ type: 'older', generation, items: page?.items, nextCursor: page?.nextCursor });
    } catch (error) {
      handleRoomError(error);
    } finally {
      olderInFlight.current = false;
    }
  }, [token, room, dispatch, winRef, handleRoomError]);

  const loadNewer = useCallback(async () => {
    const s = winRef.current;
    if (s.viewMode !== 'anchored' || newerInFlight.current) return;
    newerInFlight.current = true;
    const last = s.messages.length > 0 ? s.messages[s.messages.length - 1].seq : 0;
    const generation = s.generation;
    try {
      const page = await chatApi.getChatMessages(token, { after: last, limit: pageSize, ...room });
      if (mounted.current) dispatch({ type: 'newer', generation, items: page?.items, nextCursor: page?.nextCursor });
    } catch (error) {
      handleRoomError(error);
    } finally {
      newerInFlight.current = false;
    }
  }, [token, room, dispatch, winRef, handleRoomError]);

  const goLive = useCallback(async () => {
    try {
      const page = await chatApi.getChatMessages(token, { limit: pageSize, ...room });
      if (!mounted.current) return;
      dispatch({ type: 'replace', mode: 'live', items: page?.items, nextCursor: page?.nextCursor });
      setBottomKey((k) => k + 1);
    } catch (error) {
      handleRoomError(error);
      if (mounted.current) showToast('최신 메시지를 불러오지 못했어요. 잠시 후 다시 시도해주세요.');
    }
  }, [token, room, dispatch, handleRoomError, showToast]);

  const fetchAround = useCallback(
    async (seq: number, stillCurrent?: () => boolean): Promise<JumpResult> => {
      try {
        const page = await chatApi.getChatMessages(token, { around: seq, limit: pageSize, ...room });
        if (stillCurrent && !stillCurrent()) return 'cancelled';
        const items = Array.isArray(page?.items) ? page.items : [];
        if (items.length === 0) return 'missing';
        dispatch({ type: 'replace', mode: 'anchored', items, nextCursor: page.nextCursor });
        setPendingJumpSeq(seq);
        return items.some((m) => m.seq === seq) ? 'ok' : 'missing';
      } catch (error) {
        handleRoomError(error);
        return 'failed';
      }
    },
    [token, room, dispatch, handleRoomError],
  );

  const jumpToSeq = useCallback(
    async (seq: number, options: { supersede?: boolean; shouldApply?: () => boolean } = {}): Promise<JumpResult> => {
      const forget = () => {
        jumpInFlight.current = null;
        setJumpBusy(false);
      };
      if (jumpInFlight.current && !jumpInFlight.current.stillCurrent()) forget();
      if (jumpInFlight.current && !options.supersede) return 'busy';
      const generation = ++jumpGeneration.current;
      if (jumpInFlight.current) forget();
      const stillCurrent = () =>
        mounted.current && generation === jumpGeneration.current && (!options.shouldApply || options.shouldApply());
      if (!stillCurrent()) return 'cancelled';
      if (winRef.current.messages.some((m) => m.seq === seq)) {
        setPendingJumpSeq(seq);
        return 'ok';
      }
      const mine = { generation, stillCurrent };
      jumpInFlight.current = mine;
      setJumpBusy(true);
      try {
        const result = await fetchAround(seq, stillCurrent);
        return stillCurrent() ? result : 'cancelled';
      } finally {
        if (jumpInFlight.current === mine) forget();
      }
    },
    [fetchAround, winRef],
  );

  const reportJumpResult = useCallback(
    (result: JumpResult) => {
      if (result === 'missing') showToast('메시지를 찾을 수 없어요');
      else if (result === 'failed') showToast('메시지를 불러오지 못했어요. 잠시 후 다시 시도해주세요.');
    },
    [showToast],
  );

  const onQuoteJump = useCallback(
    (seq: number) => void jumpToSeq(seq).then(reportJumpResult),
    [jumpToSeq, reportJumpResult],
  );

  // The jump asked for by whoever opened the room, once the first load has settled.
  useEffect(() => {
    if (!anchorReady || typeof initialJumpSeq !== 'number' || initialJumpSeq === lastInitialJump.current) return;
    lastInitialJump.current = initialJumpSeq;
    void jumpToSeq(initialJumpSeq, { supersede: true }).then((result) => {
      if (result !== 'ok') {
        reportJumpResult(result);
        return;
      }
      setFlashSeq(initialJumpSeq);
      if (flashTimer.current) clearTimeout(flashTimer.current);
      flashTimer.current = setTimeout(() => setFlashSeq(null), jumpFlashMs);
    });
  }, [anchorReady, initialJumpSeq, jumpToSeq, reportJumpResult]);

  const onSent = useCallback(
    (message: Partial<ChatMessage>) => {
      setReplyTarget(null);
      // Reading an older stretch: the sent message is on the newest page, so go back there.
      if (winRef.current.viewMode === 'anchored') void goLive();
      else dispatch({ type: 'sent', message });
    },
    [dispatch, goLive, winRef],
  );

  // Signed media addresses: on every change of the list, every minute while visible, on return.
  const cache = useMemo(() => createSignedMediaCache({ signPaths: makeSignPaths(token, roomId) }), [token, roomId]);
  const messagesRef = useRef(win.messages);
  messagesRef.current = win.messages;
  const refreshSignedMedia = useCallback(async () => {
    const paths = mediaPathsOf(messagesRef.current);
    if (paths.length === 0) return;
    const before = paths.map((p) => `${cache.getUrl(p)}|${cache.getThumbUrl(p)}`).join('\n');
    await cache.ensure(paths);
    const after = paths.map((p) => `${cache.getUrl(p)}|${cache.getThumbUrl(p)}`).join('\n');
    // Redrawing every row is only worth it when an address changed.
    if (mounted.current && after !== before) setSignVersion((v) => v + 1);
  }, [cache]);
  useEffect(() => {
    void refreshSignedMedia();
  }, [win.messages, refreshSignedMedia]);
  useEffect(() => {
    const tick = setInterval(() => {
      if (document.visibilityState !== 'hidden') void refreshSignedMedia();
    }, mediaRefreshMs);
    const onVisible = () => {
      if (document.visibilityState !== 'hidden') void refreshSignedMedia();
    };
    document.addEventListener('visibilitychange', onVisible);
    return () => {
      clearInterval(tick);
      document.removeEventListener('visibilitychange', onVisible);
    };
  }, [refreshSignedMedia]);
  const signUrl = useCallback((path: string) => cache.getUrl(path), [cache]);
  const signThumbUrl = useCallback((path: string) => cache.getThumbUrl(path), [cache]);

  const onMentionClick = useCallback(
    (userId: string, nickname: string) => {
      const start = propsRef.current.onStartDm;
      if (!start || !userId || userId === profile.user_id || userId === systemSenderId) return;
      start(userId, nickname);
    },
    [profile.user_id],
  );

  const openSearch = useCallback(() => {
    setSearchOpen(true);
    setSearchFocusTick((t) => t + 1);
  }, []);

  // Room keys: Alt+Left back, Escape closes the search or hides the window, Ctrl+F searches.
  const keyState = useRef({ overlayOpen, searchOpen, openSearch });
  keyState.current = { overlayOpen, searchOpen, openSearch };
  useEffect(() => {
    const onRoomKeys = (e: KeyboardEvent) => {
      const k = keyState.current;
      if (k.overlayOpen) return;
      if (e.key === 'ArrowLeft' && e.altKey && !e.ctrlKey && !e.metaKey) {
        if (isTextEntryElement(e.target) || k.searchOpen) return;
        const back = propsRef.current.onBack;
        if (back) {
          e.preventDefault();
          back();
        }
      } else if (e.key === 'Escape') {
        if (k.searchOpen) setSearchOpen(false);
        else void hideWindow().catch(() => undefined);
      }
    };
    const onFind = (e: KeyboardEvent) => {
      if ((e.key === 'f' || e.key === 'F') && (e.ctrlKey || e.metaKey) && !e.altKey && !e.shiftKey) {
        e.preventDefault();
        keyState.current.openSearch();
      }
    };
    document.addEventListener('keydown', onRoomKeys);
    document.addEventListener('keydown', onFind);
    return () => {
      document.removeEventListener('keydown', onRoomKeys);
      document.removeEventListener('keydown', onFind);
    };
  }, []);

  const onLogout = async () => {
    if (loggingOut) return;
    setLoggingOut(true);
    try {
      await logout();
    } finally {
      if (mounted.current) setLoggingOut(false);
    }
  };

  const onJumpConsumed = useCallback(() => setPendingJumpSeq(null), []);
  const empty = win.messages.length === 0;

  return (
    <div className="qb-chatroom">
      <header className="qb-chat-header">
        {onBack ? (
          <div className="qb-chat-header__left">
            <button
              type="button"
              className="qb-chat-back"
              aria-label="채팅 목록으로"
              title="채팅 목록으로 (Alt+←)"
              onClick={onBack}
            >
              <Glyph name="chevron-left" size={18} />
            </button>
            {backBadge && (
              <span className="qb-chat-back__badge" aria-label={`다른 방 안 읽음 ${backBadge}건`}>
                {backBadge}
              </span>
            )}
            <h1 className="qb-chat-header__title">{title}</h1>
          </div>
        ) : (
          <h1 className="qb-chat-header__title">{title}</h1>
        )}
        <div className="qb-chat-header__right">
          <button
            type="button"
            className="qb-chat-search-btn"
            aria-label="이 방에서 검색"
            title="이 방에서 검색 (Ctrl+F)"
            onClick={openSearch}
          >
            <Glyph name="search" size={16} />
          </button>
          <span className="qb-chat-me" title={`${profile.nickname} 계정으로 로그인됨`}>
            {profile.nickname}
          </span>
          {/* the connection indicator mounts here, fed by liveStatus */}
          <button type="button" className="qb-logout" disabled={loggingOut} onClick={() => void onLogout()}>
            {loggingOut ? '로그아웃 중…' : '로그아웃'}
          </button>
        </div>
      </header>
      {searchOpen && (
        <RoomSearchBar
          value={searchText}
          onChange={setSearchText}
          onSubmit={() => undefined}
          onClose={() => setSearchOpen(false)}
          onPrev={() => undefined}
          onNext={() => undefined}
          focusTick={searchFocusTick}
        />
      )}
      {jumpBusy && <div className="chat-jump-loading" role="status" aria-label="메시지 불러오는 중" />}
      {notMember ? (
        <div className="chat-load-error" role="alert">
          이 방의 멤버가 아니에요. 채팅 목록으로 돌아갑니다.
        </div>
      ) : (
        loadError &&
        empty && (
          <div className="chat-load-error" role="alert">
            메시지를 불러오지 못했어요.{' '}
            <button type="button" className="chat-load-error__retry" onClick={() => void retryFirstPage()}>
              다시 시도
            </button>
          </div>
        )
      )}
      <div className="chat-body">
        {!anchorReady && empty && !loadError ? (
          <div className="chat-skeleton" aria-busy="true" aria-label="메시지 불러오는 중">
            {[1, 2, 3, 4, 5, 6].map((n) => (
              <div key={n} className={n % 3 === 0 ? 'chat-skeleton__row chat-skeleton__row--mine' : 'chat-skeleton__row'}>
                <div className="chat-skeleton__bubble" />
              </div>
            ))}
          </div>
        ) : (
          <MessageList
            messages={win.messages}
            currentUserId={profile.user_id}
            readDisplayMode={isDm ? 'dm' : 'count'}
            isDmRoom={isDm}
            onMentionClick={onStartDm ? onMentionClick : undefined}
            signUrl={signUrl}
            signThumbUrl={signThumbUrl}
            signVersion={signVersion}
            imageSaveAllowed={isImageSaveAllowed(kind)}
            anchorSeq={anchorSeq}
            anchorReady={anchorReady}
            onLoadOlder={loadOlder}
            onLoadNewer={loadNewer}
            viewMode={win.viewMode}
            onAtBottomChange={onAtBottomChange}
            onQuoteJump={onQuoteJump}
            pendingJumpSeq={pendingJumpSeq}
            onJumpConsumed={onJumpConsumed}
            currentHitSeq={flashSeq}
            bottomKey={bottomKey}
          />
        )}
        <div className="chat-floats">
          {toast && (
            <div className="qb-toast" role="status">
              {toast}
            </div>
          )}
          {win.viewMode === 'anchored' && (
            <button type="button" className="qb-golive" onClick={() => void goLive()}>
              최신으로
            </button>
          )}
        </div>
      </div>
      {!notMember && (
        <Composer
          roomId={roomId}
          onSent={onSent}
          sender={profile}
          replyTarget={replyTarget}
          onClearReply={() => setReplyTarget(null)}
          onNotMember={isGroup ? markNotMember : undefined}
        />
      )}
      {/* message menu, report dialog, image viewer and video player mount here */}
    </div>
  );
}

