// The screen of one open room: the header, the search bar, the list, the composer and the
// overlays, wired to the room's timeline (useRoomTimeline), the member's sends (useSend), its
// signed media (useSignedMedia), its reads (useRoomReads), its search (useRoomSearch) and its
// keys (useRoomKeys).
import { useCallback, useRef, useState, type JSX } from 'react';
import type { Profile } from '../../service/apiClient';
import type { ChatMessage } from '../../service/chatRecords';
import { systemSenderId } from '../../service/messageHelpers';
import { roomKindOf } from '../../service/rooms';
import { useAuth } from '../../service/session';
import { useNotifier } from '../../desktop/notifier';
import { Glyph } from '../common/Glyph';
import { Composer } from './Composer';
import { ConnectionIndicator } from './ConnectionIndicator';
import { MessageList } from './MessageList';
import { RoomSearchBar } from './RoomSearchBar';
import { isImageSaveAllowed } from './mediaSave';
import { useRoomKeys } from './useRoomKeys';
import { useRoomNotices } from './useRoomNotices';
import { useRoomOverlays } from './RoomOverlays';
import { useRoomReads } from './useRoomReads';
import { useRoomSearch } from './useRoomSearch';
import { useRoomTimeline } from './useRoomTimeline';
import { useSend } from './useSend';
import { useSignedMedia } from './useSignedMedia';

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

export function shownTitle(props: Pick<ChatRoomProps, 'title' | 'onBack' | 'peerNickname'>): string {
  if (props.title) return props.title;
  if (props.onBack) return props.peerNickname || '회원';
  return '소르바네홀드 채팅';
}

function highest(items: readonly ChatMessage[]): number {
  let high = 0;
  for (const m of items) if (typeof m.seq === 'number' && m.seq > high) high = m.seq;
  return high;
}

export function ChatRoom(props: ChatRoomProps): JSX.Element {
  const { profile, token, roomId, onBack, onStartDm, backBadge = null, initialJumpSeq } = props;
  const { logout, expireSession } = useAuth();
  const notifier = useNotifier(profile.user_id);
  const kind = roomKindOf(roomId);
  const isGroup = kind === 'group';
  const isDm = kind === 'dm';
  const title = shownTitle(props);
  const propsRef = useRef(props);
  propsRef.current = props;

  const [replyTarget, setReplyTarget] = useState<ChatMessage | null>(null);
  const [loggingOut, setLoggingOut] = useState(false);

  const { toast, showToast, notMember, markNotMember, handleRoomError } = useRoomNotices(isGroup, () =>
    propsRef.current.onNotMember?.(),
  );

  const timeline = useRoomTimeline({
    token,
    roomId,
    userId: profile.user_id,
    initialJumpSeq,
    onFirstPage: (items) => notifier.seedWatermark(highest(items)),
    onLive: (batch) => {
      notifier.notify(batch, isGroup ? { roomTitle: propsRef.current.title } : undefined);
      propsRef.current.onBadgeRefresh?.();
    },
    onModerated: (seq) => removeMessage(seq),
    onSessionExpired: () => void expireSession(token),
    onNotMember: markNotMember,
    onError: handleRoomError,
    showToast,
  });
  const { shown, anchorSeq, anchorReady, loadError, removeFromTimeline } = timeline;

  const removeMessage = useCallback(
    (seq: number) => {
      removeFromTimeline(seq);
      setReplyTarget((target) => (target && target.seq === seq ? null : target));
    },
    [removeFromTimeline],
  );

  const { signUrl, signThumbUrl, signVersion } = useSignedMedia(token, roomId, shown.messages);

  const { applyReaction } = timeline;
  const onReacted = useCallback(
    (id: string, state: { count: number; reacted: boolean }) => applyReaction(id, state.count, state.reacted),
    [applyReaction],
  );
  const onReadReported = useCallback(() => propsRef.current.onReadReported?.(), []);
  const overlays = useRoomOverlays({
    token,
    roomId,
    myId: profile.user_id,
    onReply: setReplyTarget,
    onReacted,
    onDeleted: removeMessage,
    onNotice: showToast,
    onRoomError: handleRoomError,
    onStartDm,
  });

  const reads = useRoomReads({
    token,
    roomId,
    messages: shown.messages,
    anchorReady,
    myId: profile.user_id,
    isDmRoom: isDm,
    onReadReported,
    onRoomError: handleRoomError,
  });

  const roomSearch = useRoomSearch({
    token,
    roomId,
    jumpToSeq: timeline.jumpToSeq,
    reportJumpResult: timeline.reportJumpResult,
    showToast,
    onRoomError: handleRoomError,
    forgetStaleJump: timeline.forgetStaleJump,
    jumpBusy: timeline.jumpBusy,
  });
  const { search } = roomSearch;

  const send = useSend({
    token,
    roomId,
    sender: profile,
    model: timeline.model,
    onNotMember: isGroup ? markNotMember : undefined,
  });

  const onMentionClick = useCallback(
    (userId: string, nickname: string) => {
      const start = propsRef.current.onStartDm;
      if (!start || !userId || userId === profile.user_id || userId === systemSenderId) return;
      start(userId, nickname);
    },
    [profile.user_id],
  );

  useRoomKeys({
    overlayOpen: overlays.open,
    searchOpen: search.open,
    openSearch: roomSearch.openSearch,
    closeSearch: roomSearch.closeSearch,
    onBack,
  });

  const onLogout = async () => {
    if (loggingOut) return;
    setLoggingOut(true);
    try {
      await logout();
    } finally {
      setLoggingOut(false);
    }
  };

  const empty = shown.messages.length === 0;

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
              // A name on a plain span never reaches the accessibility tree; as an image the
              // badge is read by its name rather than by its bare count.
              <span className="qb-chat-back__badge" role="img" aria-label={`다른 방 안 읽음 ${backBadge}건`}>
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
            onClick={roomSearch.openSearch}
          >
            <Glyph name="search" size={16} />
          </button>
          <span className="qb-chat-me" title={`${profile.nickname} 계정으로 로그인됨`}>
            {profile.nickname}
          </span>
          <ConnectionIndicator status={timeline.liveStatus} />
          <button type="button" className="qb-logout" disabled={loggingOut} onClick={() => void onLogout()}>
            {loggingOut ? '로그아웃 중…' : '로그아웃'}
          </button>
        </div>
      </header>
      {search.open && (
        <RoomSearchBar
          value={search.query}
          onChange={roomSearch.setQuery}
          onSubmit={() => void roomSearch.runSearch()}
          onClose={roomSearch.closeSearch}
          count={roomSearch.count}
          onPrev={() => roomSearch.stepHit('older')}
          onNext={() => roomSearch.stepHit('newer')}
          busy={timeline.jumpBusy}
          focusTick={search.focusTick}
        />
      )}
      {timeline.jumpBusy && <div className="chat-jump-loading" role="status" aria-label="메시지 불러오는 중" />}
      {notMember ? (
        <div className="chat-load-error" role="alert">
          이 방의 멤버가 아니에요. 채팅 목록으로 돌아갑니다.
        </div>
      ) : (
        loadError &&
        empty && (
          <div className="chat-load-error" role="alert">
            메시지를 불러오지 못했어요.{' '}
            <button type="button" className="chat-load-error__retry" onClick={() => void timeline.retryFirstPage()}>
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
            messages={shown.messages}
            currentUserId={profile.user_id}
            readCounts={reads.readCounts}
            readDisplayMode={isDm ? 'dm' : 'count'}
            isDmRoom={isDm}
            onMentionClick={onStartDm ? onMentionClick : undefined}
            signUrl={signUrl}
            signThumbUrl={signThumbUrl}
            signVersion={signVersion}
            imageSaveAllowed={isImageSaveAllowed(kind)}
            anchorSeq={anchorSeq}
            anchorReady={anchorReady}
            onLoadOlder={timeline.loadOlder}
            onLoadNewer={timeline.loadNewer}
            viewMode={shown.viewMode}
            onAtBottomChange={timeline.onAtBottomChange}
            onViewportChange={reads.onViewportChange}
            onContextMenu={overlays.openMenu}
            onToggleReaction={overlays.toggleHeart}
            onImageClick={overlays.openImage}
            onVideoClick={overlays.openVideo}
            onQuoteJump={timeline.onQuoteJump}
            pendingJumpSeq={timeline.pendingJumpSeq}
            onJumpConsumed={timeline.onJumpConsumed}
            hitSeqs={search.hits}
            currentHitSeq={roomSearch.currentHit}
            bottomKey={timeline.bottomKey}
          />
        )}
        <div className="chat-floats">
          {toast && (
            <div className="qb-toast" role="status">
              {toast}
            </div>
          )}
          {shown.viewMode === 'anchored' && (
            <button type="button" className="qb-golive" onClick={() => void timeline.goLive()}>
              최신으로
            </button>
          )}
        </div>
      </div>
      {!notMember && (
        <Composer roomId={roomId} send={send} replyTarget={replyTarget} onClearReply={() => setReplyTarget(null)} />
      )}
      {overlays.element}
    </div>
  );
}

