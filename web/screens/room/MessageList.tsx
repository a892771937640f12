// The scrolling list of one room's messages. It owns everything that depends on the scroll
// position: where the list opens, following new rows, the "새 메시지" pill, edge paging,
// keeping the view steady when rows come or go above, jumps with a flash, and viewport reports.
// It measures and applies; the decisions are the plain functions of messageListScroll.ts.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type JSX } from 'react';
import type { ChatMessage } from '../../service/chatRecords';
import type { ReadCountMap } from '../../service/messageHelpers';
import { Glyph } from '../common/Glyph';
import type { ReadDisplayMode } from '../common/messageFormat';
import { MessageItem, type ContextMenuPosition } from './MessageItem';
import type { SignPath } from './MessageMedia';
import { createListKeeper } from './listKeeper';
import type { VisibleSeqRange } from './messageListScroll';
import { useRowFlash } from './useRowFlash';

export type { VisibleSeqRange } from './messageListScroll';

const flashMs = 1500;

export interface MessageListProps {
  messages: ChatMessage[];
  currentUserId: string;
  readCounts?: ReadCountMap | null;
  readDisplayMode?: ReadDisplayMode;
  isDmRoom?: boolean;
  signUrl?: SignPath;
  signThumbUrl?: SignPath;
  signVersion?: number;
  onImageClick?: (url: string) => void;
  onVideoClick?: (path: string) => void;
  imageSaveAllowed?: boolean;
  anchorSeq?: number | null;
  anchorReady?: boolean;
  onLoadOlder?: () => void;
  onLoadNewer?: () => void;
  viewMode?: 'live' | 'anchored';
  onAtBottomChange?: (atBottom: boolean) => void;
  onViewportChange?: (range: VisibleSeqRange) => void;
  onContextMenu?: (message: ChatMessage, position: ContextMenuPosition) => void;
  onToggleReaction?: (message: ChatMessage) => void;
  onMentionClick?: (userId: string, nickname: string) => void;
  onQuoteJump?: (seq: number) => void;
  pendingJumpSeq?: number | null;
  onJumpConsumed?: () => void;
  hitSeqs?: readonly number[];
  currentHitSeq?: number | null;
  /** Raised by the room when it replaced the timeline with the newest page: show its bottom. */
  bottomKey?: number;
}

export function MessageList(props: MessageListProps): JSX.Element {
  const {
    messages,
    currentUserId,
    readCounts,
    readDisplayMode = 'count',
    isDmRoom = false,
    signUrl,
    signThumbUrl,
    signVersion = 0,
    onImageClick,
    onVideoClick,
    imageSaveAllowed = false,
    anchorSeq,
    anchorReady = true,
    onContextMenu,
    onToggleReaction,
    onMentionClick,
    pendingJumpSeq,
    hitSeqs,
    currentHitSeq,
    bottomKey,
    viewMode,
  } = props;
  const listRef = useRef<HTMLUListElement>(null);
  const propsRef = useRef(props);
  propsRef.current = props;
  const [keeper] = useState(() =>
    createListKeeper(listRef, () => propsRef.current, { bottomKey: props.bottomKey, viewMode: props.viewMode }),
  );
  const [pillShown, setPillShown] = useState(false);
  const { flashSeq, flash } = useRowFlash(flashMs);

  const jumpTo = useCallback(
    (seq: number) => {
      const placed = keeper.scrollToRow(seq);
      if (placed === 'missing') propsRef.current.onQuoteJump?.(seq);
      else if (placed === 'placed') flash(seq);
    },
    [keeper, flash],
  );

  const count = messages.length;
  const lastSeq = count > 0 ? messages[count - 1].seq : null;

  // Positioning, following and steadiness, before the new rows are painted.
  useLayoutEffect(() => {
    if (keeper.layoutRows({ anchorReady, count, anchorSeq, lastSeq, bottomKey, viewMode })) setPillShown(true);
  }, [messages, count, lastSeq, anchorReady, anchorSeq, bottomKey, viewMode, keeper]);

  // Newly signed media replace their placeholders at their own sizes: keep the view where it
  // was (engines without scroll anchoring would otherwise shift it).
  const seenSignVersion = useRef(signVersion);
  useLayoutEffect(() => {
    if (seenSignVersion.current === signVersion) return;
    seenSignVersion.current = signVersion;
    keeper.settleResize();
  }, [signVersion, keeper]);

  // A jump asked for by the room, once its row is present (or consumed without one).
  useLayoutEffect(() => {
    if (pendingJumpSeq === null || pendingJumpSeq === undefined) return;
    if (messages.some((m) => m.seq === pendingJumpSeq)) jumpTo(pendingJumpSeq);
    propsRef.current.onJumpConsumed?.();
  }, [pendingJumpSeq, messages, jumpTo]);

  useEffect(() => {
    const el = listRef.current;
    if (!el) return;
    const onScroll = () => {
      if (keeper.scrolled()) setPillShown(false);
    };
    el.addEventListener('scroll', onScroll, { passive: true });
    // A picture that finishes loading changes its row's height after the row was placed:
    // follow the bottom or keep the view, as for new rows (load does not bubble; capture it).
    const onMediaLoad = (e: Event) => {
      if (e.target instanceof HTMLImageElement) keeper.settleResize();
    };
    el.addEventListener('load', onMediaLoad, true);
    let observer: ResizeObserver | null = null;
    if (typeof ResizeObserver === 'function') {
      observer = new ResizeObserver(() => {
        if (keeper.book.initialized) keeper.settleResize();
        else keeper.measure();
        keeper.scheduleViewportReport();
      });
      observer.observe(el);
    }
    return () => {
      el.removeEventListener('scroll', onScroll);
      el.removeEventListener('load', onMediaLoad, true);
      observer?.disconnect();
    };
  }, [keeper]);

  useEffect(() => () => keeper.dispose(), [keeper]);

  const onQuoteClick = useCallback((seq: number) => jumpTo(seq), [jumpTo]);

  const onPill = () => {
    keeper.scrollToBottom();
    keeper.measure();
    keeper.reportAtBottom();
    setPillShown(false);
  };

  const hitSet = hitSeqs && hitSeqs.length > 0 ? new Set(hitSeqs) : null;
  const hasCurrentHit = currentHitSeq !== null && currentHitSeq !== undefined;

  return (
    <ul className="message-list" role="list" ref={listRef}>
      {messages.map((m, i) => (
        <MessageItem
          key={m.seq}
          m={m}
          prev={i > 0 ? messages[i - 1] : null}
          own={m.sender_id === currentUserId}
          readCount={readCounts ? readCounts[String(m.seq)] : undefined}
          readDisplayMode={readDisplayMode}
          isDmRoom={isDmRoom}
          signUrl={signUrl}
          signThumbUrl={signThumbUrl}
          signVersion={signVersion}
          isAnchor={m.seq === anchorSeq}
          isFlash={m.seq === flashSeq}
          isHit={hasCurrentHit && m.seq === currentHitSeq}
          isHitDim={!!hitSet && hitSet.has(m.seq) && m.seq !== currentHitSeq}
          onImageClick={onImageClick}
          onVideoClick={onVideoClick}
          onContextMenu={onContextMenu}
          onToggleReaction={onToggleReaction}
          onMentionClick={onMentionClick}
          onQuoteClick={onQuoteClick}
          imageSaveAllowed={imageSaveAllowed}
        />
      ))}
      {pillShown && (
        <li className="msg-new-pill-li">
          <button type="button" className="msg-new-pill" onClick={onPill}>
            새 메시지 <Glyph name="chevron-down" size={14} />
          </button>
        </li>
      )}
    </ul>
  );
}
