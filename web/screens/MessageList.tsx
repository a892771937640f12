// The scrolling list of one room's messages. It owns everything that depends on the scroll
// position: where the list opens, following new rows, the "새 메시지" pill, edge paging,
// keeping the view steady when rows come or go above, jumps with a flash, and viewport reports.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type JSX, type KeyboardEvent } from 'react';
import type { ChatMessage } from '../service/chatRecords';
import type { ReadCountMap } from '../service/messageHelpers';
import { inShell, onWindowFocusChanged } from '../shell';
import { Glyph } from './Glyph';
import { MessageItem, type ContextMenuPosition } from './MessageItem';
import type { SignPath } from './MessageMedia';
import type { ReadDisplayMode } from './messageFormat';

export const bottomThresholdPx = 140;
export const topThresholdPx = 60;
export const edgeRequestSpacingMs = 1000;
export const viewportReportDelayMs = 300;
export const jumpOffsetPx = 60;
export const flashMs = 1500;

export interface VisibleSeqRange {
  minSeq: number;
  maxSeq: number;
}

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
  /** Raised by the room when it replaced the window with the newest page: show its bottom. */
  bottomKey?: number;
}

export function visibleSeqRange(el: Element): VisibleSeqRange | null {
  const box = el.getBoundingClientRect();
  if (!(box.height > 0)) return null;
  let minSeq = Infinity;
  let maxSeq = -Infinity;
  for (const li of el.querySelectorAll('li[data-seq]')) {
    const rect = li.getBoundingClientRect();
    if (rect.top >= box.bottom) break;
    if (rect.bottom <= box.top) continue;
    const seq = Number(li.getAttribute('data-seq'));
    if (!Number.isFinite(seq)) continue;
    if (seq < minSeq) minSeq = seq;
    if (seq > maxSeq) maxSeq = seq;
  }
  return minSeq === Infinity ? null : { minSeq, maxSeq };
}

function rowOf(list: HTMLElement, seq: number): HTMLElement | null {
  return list.querySelector<HTMLElement>(`li[data-seq="${seq}"]`);
}

/** The first message row whose bottom is below the scroll top (binary search: rows are in order). */
function firstVisibleRow(list: HTMLElement): HTMLElement | null {
  const rows = list.children;
  let lo = 0;
  let hi = rows.length - 1;
  let found = -1;
  const top = list.scrollTop;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    const el = rows[mid] as HTMLElement;
    if (el.offsetTop + el.offsetHeight > top) {
      found = mid;
      hi = mid - 1;
    } else lo = mid + 1;
  }
  if (found < 0) return null;
  for (let i = found; i < rows.length; i++) {
    const el = rows[i] as HTMLElement;
    if (el.hasAttribute('data-seq')) return el;
  }
  return null;
}

interface ScrollAnchor {
  seq: number;
  /** The row's distance from the top of the visible box. */
  offset: number;
  /** The scroll position it was taken at. */
  scrollTop: number;
}

interface ListBookkeeping {
  initialized: boolean;
  distance: number;
  /** The scroll height as of the last measurement, before any rows that came since. */
  lastScrollHeight: number;
  lastSeenSeq: number | null;
  prevLastSeq: number | null;
  olderAt: number;
  newerAt: number;
  reportedAtBottom: boolean | undefined;
  anchor: ScrollAnchor | null;
  bottomKey: number | undefined;
  viewportTimer: ReturnType<typeof setTimeout> | null;
  flashTimer: ReturnType<typeof setTimeout> | null;
  flashSeq: number | null;
  prevViewMode: 'live' | 'anchored' | undefined;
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
  const book = useRef<ListBookkeeping>({
    initialized: false,
    distance: 0,
    lastScrollHeight: 0,
    lastSeenSeq: null,
    prevLastSeq: null,
    olderAt: 0,
    newerAt: 0,
    reportedAtBottom: undefined,
    anchor: null,
    bottomKey: props.bottomKey,
    prevViewMode: props.viewMode,
    viewportTimer: null,
    flashTimer: null,
    flashSeq: null,
  }).current;
  const [pillShown, setPillShown] = useState(false);
  const [flashSeq, setFlashSeqState] = useState<number | null>(null);

  const setFlashSeq = useCallback(
    (seq: number | null) => {
      book.flashSeq = seq;
      setFlashSeqState(seq);
    },
    [book],
  );

  const measure = useCallback(() => {
    const el = listRef.current;
    if (!el) return;
    book.distance = el.scrollHeight - el.scrollTop - el.clientHeight;
    book.lastScrollHeight = el.scrollHeight;
    const row = firstVisibleRow(el);
    book.anchor = row
      ? { seq: Number(row.getAttribute('data-seq')), offset: row.offsetTop - el.scrollTop, scrollTop: el.scrollTop }
      : null;
  }, [book]);

  const reportAtBottom = useCallback(() => {
    const atBottom = book.distance < bottomThresholdPx;
    if (atBottom === book.reportedAtBottom) return;
    book.reportedAtBottom = atBottom;
    propsRef.current.onAtBottomChange?.(atBottom);
  }, [book]);

  const scheduleViewportReport = useCallback(() => {
    if (!propsRef.current.onViewportChange) return;
    if (book.viewportTimer) clearTimeout(book.viewportTimer);
    book.viewportTimer = setTimeout(() => {
      book.viewportTimer = null;
      const el = listRef.current;
      const report = propsRef.current.onViewportChange;
      if (!el || !report) return;
      const range = visibleSeqRange(el);
      if (range) report(range);
    }, viewportReportDelayMs);
  }, [book]);

  const scrollToBottom = useCallback(() => {
    const el = listRef.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, []);

  /**
   * A scroll since the last measurement whose event has not been handled yet (WebKit sends
   * scroll events with the next frame). An engine clamping the position because the content
   * shrank is not one.
   */
  const pendingScroll = useCallback(() => {
    const el = listRef.current;
    const anchor = book.anchor;
    if (!el || !anchor) return 0;
    const max = el.scrollHeight - el.clientHeight;
    const clamped = anchor.scrollTop > max + 1 && el.scrollTop >= max - 1;
    return clamped ? 0 : el.scrollTop - anchor.scrollTop;
  }, [book]);

  /** The distance from the bottom before the latest change of the content. */
  const distanceBefore = useCallback(() => book.distance - pendingScroll(), [book, pendingScroll]);

  /** Puts the row that was at the top of the view back where it was (plus any scroll since). */
  const restoreAnchor = useCallback(() => {
    const el = listRef.current;
    const anchor = book.anchor;
    if (!el || !anchor) return;
    // A scroll of the member's down to the end, cut short by rows above that shrank: the engine
    // already holds the view at the bottom, where the member went.
    const max = el.scrollHeight - el.clientHeight;
    if (el.scrollTop > anchor.scrollTop + 1 && el.scrollHeight < book.lastScrollHeight - 1 && el.scrollTop >= max - 1) return;
    const row = rowOf(el, anchor.seq);
    if (row) {
      const target = row.offsetTop - anchor.offset + pendingScroll();
      if (Math.abs(el.scrollTop - target) >= 1) el.scrollTop = target;
    } else {
      // The row itself was trimmed away: the view was at the very top.
      el.scrollTop = 0;
    }
  }, [book, pendingScroll]);

  /**
   * Whether rows changed height since the last measurement. A picture is laid out at its size
   * before its load event, so a scroll or another report can come first and must not take the
   * changed content as the member's own position.
   */
  const contentMoved = useCallback(() => {
    const el = listRef.current;
    if (!el) return false;
    if (Math.abs(el.scrollHeight - book.lastScrollHeight) >= 1) return true;
    const anchor = book.anchor;
    if (!anchor) return false;
    const row = rowOf(el, anchor.seq);
    return !row || Math.abs(row.offsetTop - (anchor.offset + anchor.scrollTop)) >= 1;
  }, [book]);

  /** After a change of the content: follow the bottom, or keep the view where it was. */
  const keepView = useCallback(() => {
    if (distanceBefore() < bottomThresholdPx) scrollToBottom();
    else restoreAnchor();
  }, [distanceBefore, restoreAnchor, scrollToBottom]);

  /**
   * A report that rows changed height (a picture loaded, media signed). While a scroll of the
   * member's is still on its way its position stands, and the measurement waits for that scroll's
   * event, which settles both together.
   */
  const settleResize = useCallback(() => {
    if (!book.initialized) return;
    if (distanceBefore() >= bottomThresholdPx && pendingScroll() !== 0) return;
    keepView();
    measure();
  }, [book, distanceBefore, keepView, measure, pendingScroll]);

  const jumpTo = useCallback(
    (seq: number) => {
      const el = listRef.current;
      if (!el) return;
      const row = rowOf(el, seq);
      if (!row) {
        propsRef.current.onQuoteJump?.(seq);
        return;
      }
      el.scrollTop = Math.max(0, row.offsetTop - jumpOffsetPx);
      measure();
      reportAtBottom();
      if (book.flashTimer) clearTimeout(book.flashTimer);
      if (book.flashSeq === seq) {
        // Same row again: take the class off for a frame so the highlight starts over.
        setFlashSeq(null);
        requestAnimationFrame(() => setFlashSeq(seq));
      } else {
        setFlashSeq(seq);
      }
      book.flashTimer = setTimeout(() => {
        book.flashTimer = null;
        setFlashSeq(null);
      }, flashMs);
    },
    [book, measure, reportAtBottom, setFlashSeq],
  );

  const count = messages.length;
  const lastSeq = count > 0 ? messages[count - 1].seq : null;

  // Positioning, following and steadiness, before the new rows are painted.
  useLayoutEffect(() => {
    const el = listRef.current;
    if (!el) return;
    if (!book.initialized) {
      if (anchorReady && count > 0) {
        book.initialized = true;
        if (typeof anchorSeq === 'number') {
          const row = rowOf(el, anchorSeq);
          el.scrollTop = row ? Math.max(0, row.offsetTop - jumpOffsetPx) : 0;
        } else {
          scrollToBottom();
        }
        measure();
        reportAtBottom();
      }
      book.lastSeenSeq = lastSeq;
    } else {
      // Both decisions use the distance as it was before these rows were laid out, so a
      // tall new row is still followed and never raises the pill by its own height.
      const before = distanceBefore();
      const newestChanged = lastSeq !== book.prevLastSeq;
      const bottomAsked = bottomKey !== book.bottomKey;
      book.bottomKey = bottomKey;
      // Newer pages of an anchored stretch are read through, not skipped to their end.
      const follows = book.prevViewMode !== 'anchored';
      if (bottomAsked || (follows && newestChanged && before < bottomThresholdPx)) scrollToBottom();
      else restoreAnchor();
      if (newestChanged && lastSeq !== null && (book.lastSeenSeq === null || lastSeq > book.lastSeenSeq)) {
        book.lastSeenSeq = lastSeq;
        if (before >= bottomThresholdPx) setPillShown(true);
      }
      measure();
      reportAtBottom();
    }
    book.prevLastSeq = lastSeq;
    book.prevViewMode = viewMode;
    scheduleViewportReport();
  }, [messages, count, lastSeq, anchorReady, anchorSeq, bottomKey, viewMode, book, distanceBefore, measure, reportAtBottom, restoreAnchor, scrollToBottom, scheduleViewportReport]);

  // Newly signed media replace their placeholders at their own sizes: keep the view where it
  // was (engines without scroll anchoring would otherwise shift it).
  const seenSignVersion = useRef(signVersion);
  useLayoutEffect(() => {
    if (seenSignVersion.current === signVersion) return;
    seenSignVersion.current = signVersion;
    settleResize();
  }, [signVersion, settleResize]);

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
      if (book.initialized && contentMoved()) keepView();
      measure();
      if (book.distance < bottomThresholdPx) setPillShown(false);
      reportAtBottom();
      const p = propsRef.current;
      const now = Date.now();
      if (p.onLoadOlder && el.scrollTop <= topThresholdPx && now - book.olderAt >= edgeRequestSpacingMs) {
        book.olderAt = now;
        p.onLoadOlder();
      }
      if (
        p.onLoadNewer &&
        p.viewMode === 'anchored' &&
        book.distance < bottomThresholdPx &&
        now - book.newerAt >= edgeRequestSpacingMs
      ) {
        book.newerAt = now;
        p.onLoadNewer();
      }
      scheduleViewportReport();
    };
    el.addEventListener('scroll', onScroll, { passive: true });
    // A picture that finishes loading changes its row's height after the row was placed:
    // follow the bottom or keep the view, as for new rows (load does not bubble; capture it).
    const onMediaLoad = (e: Event) => {
      if (e.target instanceof HTMLImageElement) settleResize();
    };
    el.addEventListener('load', onMediaLoad, true);
    let observer: ResizeObserver | null = null;
    if (typeof ResizeObserver === 'function') {
      observer = new ResizeObserver(() => {
        if (book.initialized) settleResize();
        else measure();
        scheduleViewportReport();
      });
      observer.observe(el);
    }
    return () => {
      el.removeEventListener('scroll', onScroll);
      el.removeEventListener('load', onMediaLoad, true);
      observer?.disconnect();
    };
  }, [book, contentMoved, keepView, measure, reportAtBottom, scheduleViewportReport, settleResize]);

  useEffect(
    () => () => {
      if (book.viewportTimer) clearTimeout(book.viewportTimer);
      if (book.flashTimer) clearTimeout(book.flashTimer);
    },
    [book],
  );

  const onQuoteClick = useCallback((seq: number) => jumpTo(seq), [jumpTo]);

  const onPill = () => {
    scrollToBottom();
    measure();
    reportAtBottom();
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

export interface RoomSearchCount {
  cur: number;
  total: number;
  capped: boolean;
}

export interface RoomSearchBarProps {
  value: string;
  onChange: (value: string) => void;
  onSubmit: () => void;
  onClose: () => void;
  count?: RoomSearchCount | null;
  onPrev: () => void;
  onNext: () => void;
  busy?: boolean;
  focusTick?: number;
}

export function RoomSearchBar({
  value,
  onChange,
  onSubmit,
  onClose,
  count,
  onPrev,
  onNext,
  busy = false,
  focusTick = 0,
}: RoomSearchBarProps): JSX.Element {
  const inputRef = useRef<HTMLInputElement>(null);
  useEffect(() => {
    const input = inputRef.current;
    if (!input) return;
    input.focus();
    input.select();
  }, [focusTick]);
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key !== 'Enter' || e.nativeEvent.isComposing) return;
    e.preventDefault();
    onSubmit();
  };
  const navEnabled = !!count && count.total > 0 && !busy;
  return (
    <div className="qb-room-search">
      <div className="qb-room-search__bar">
        <button type="button" className="qb-room-search__back" aria-label="검색 닫기" onClick={onClose}>
          <Glyph name="chevron-left" size={18} />
        </button>
        <input
          ref={inputRef}
          className="qb-room-search__input"
          type="text"
          value={value}
          placeholder="이 방에서 검색"
          aria-label="이 방에서 검색"
          autoComplete="off"
          spellCheck={false}
          onChange={(e) => onChange(e.target.value)}
          onKeyDown={onKeyDown}
        />
        <button type="button" className="qb-room-search__close" aria-label="검색 취소" onClick={onClose}>
          <Glyph name="x" size={16} />
        </button>
      </div>
      {count && (
        <div className="qb-room-search__count">
          <span className="qb-room-search__counter">
            {count.total > 0 ? `${count.cur + 1}/${count.total}` : '결과 없음'}
          </span>
          {count.capped && <span className="qb-room-search__capped">최근 200개까지만 찾았어요</span>}
          <span className="qb-room-search__nav">
            <button
              type="button"
              className="qb-room-search__navbtn"
              aria-label="이전(더 과거) 결과"
              disabled={!navEnabled}
              onClick={onPrev}
            >
              <Glyph name="chevron-up" size={14} />
            </button>
            <button
              type="button"
              className="qb-room-search__navbtn"
              aria-label="다음(더 최신) 결과"
              disabled={!navEnabled}
              onClick={onNext}
            >
              <Glyph name="chevron-down" size={14} />
            </button>
          </span>
        </div>
      )}
    </div>
  );
}

/** A reference that holds whether the program's window has the focus. */
export function useWindowFocusRef(): { readonly current: boolean } {
  const ref = useRef<boolean>(typeof document === 'undefined' ? true : document.hasFocus());
  useEffect(() => {
    const onFocus = () => {
      ref.current = true;
    };
    const onBlur = () => {
      ref.current = false;
    };
    window.addEventListener('focus', onFocus);
    window.addEventListener('blur', onBlur);
    let gone = false;
    let unsubscribe: (() => void) | null = null;
    if (inShell) {
      onWindowFocusChanged((focused) => {
        ref.current = focused;
      }).then(
        (off) => {
          if (gone) off();
          else unsubscribe = off;
        },
        () => undefined,
      );
    }
    return () => {
      gone = true;
      window.removeEventListener('focus', onFocus);
      window.removeEventListener('blur', onBlur);
      unsubscribe?.();
    };
  }, []);
  return ref;
}
