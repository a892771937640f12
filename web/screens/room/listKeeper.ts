// Keeps the message list's view where it belongs: measures the scroll box and the first row on
// screen, asks messageListScroll.ts what to do, and applies the answer. One per mounted list.
import { firstVisibleRow, rowOf, rowTopOf, visibleSeqRange } from './listRows';
import {
  contentMoved,
  decideRowsChange,
  distanceFromBottom,
  edgeRequests,
  jumpScrollTop,
  nearBottom,
  newBookkeeping,
  pendingScroll,
  resizeWaitsForScroll,
  restoredScrollTop,
  type ListBookkeeping,
  type VisibleSeqRange,
} from './messageListScroll';

const viewportReportDelayMs = 300;

/** What the keeper reads of the list's current props. */
export interface KeeperProps {
  viewMode?: 'live' | 'anchored';
  onAtBottomChange?: (atBottom: boolean) => void;
  onViewportChange?: (range: VisibleSeqRange) => void;
  onLoadOlder?: () => void;
  onLoadNewer?: () => void;
}

export interface RowsLayout {
  anchorReady: boolean;
  count: number;
  anchorSeq: number | null | undefined;
  lastSeq: number | null;
  bottomKey: number | undefined;
  viewMode: 'live' | 'anchored' | undefined;
}

export interface ListKeeper {
  readonly book: ListBookkeeping;
  measure(): void;
  reportAtBottom(): void;
  scheduleViewportReport(): void;
  scrollToBottom(): void;
  /** Before the new rows are painted: open at the anchor or the bottom, then follow or hold. True when the pill should show. */
  layoutRows(layout: RowsLayout): boolean;
  /** Rows changed height (a picture loaded, media signed). */
  settleResize(): void;
  /** A scroll event: keep the view, report, ask for pages at the edges. True when near the bottom. */
  scrolled(): boolean;
  /** Places a loaded row a little below the top; 'missing' when it is not loaded. */
  scrollToRow(seq: number): 'placed' | 'missing' | 'detached';
  dispose(): void;
}

export function createListKeeper(
  list: { readonly current: HTMLElement | null },
  props: () => KeeperProps,
  start: { bottomKey: number | undefined; viewMode: 'live' | 'anchored' | undefined },
): ListKeeper {
  const book = newBookkeeping(start.bottomKey, start.viewMode);

  const measure = () => {
    const el = list.current;
    if (!el) return;
    book.distance = distanceFromBottom(el);
    book.lastScrollHeight = el.scrollHeight;
    const row = firstVisibleRow(el);
    book.anchor = row
      ? { seq: Number(row.getAttribute('data-seq')), offset: row.offsetTop - el.scrollTop, scrollTop: el.scrollTop }
      : null;
  };

  const reportAtBottom = () => {
    const atBottom = nearBottom(book.distance);
    if (atBottom === book.reportedAtBottom) return;
    book.reportedAtBottom = atBottom;
    props().onAtBottomChange?.(atBottom);
  };

  const scheduleViewportReport = () => {
    if (!props().onViewportChange) return;
    if (book.viewportTimer) clearTimeout(book.viewportTimer);
    book.viewportTimer = setTimeout(() => {
      book.viewportTimer = null;
      const el = list.current;
      const report = props().onViewportChange;
      if (!el || !report) return;
      const range = visibleSeqRange(el);
      if (range) report(range);
    }, viewportReportDelayMs);
  };

  const scrollToBottom = () => {
    const el = list.current;
    if (el) el.scrollTop = el.scrollHeight;
  };

  const pendingScrollNow = () => {
    const el = list.current;
    return el ? pendingScroll(el, book.anchor) : 0;
  };

  /** The distance from the bottom before the latest change of the content. */
  const distanceBefore = () => book.distance - pendingScrollNow();

  /** Puts the row that was at the top of the view back where it was (plus any scroll since). */
  const restoreAnchor = () => {
    const el = list.current;
    const anchor = book.anchor;
    if (!el || !anchor) return;
    const target = restoredScrollTop(el, anchor, rowTopOf(el, anchor.seq), book.lastScrollHeight);
    if (target !== null) el.scrollTop = target;
  };

  const rowsMoved = () => {
    const el = list.current;
    if (!el) return false;
    const anchor = book.anchor;
    return contentMoved(el.scrollHeight, book.lastScrollHeight, anchor, anchor ? rowTopOf(el, anchor.seq) : null);
  };

  /** After a change of the content: follow the bottom, or keep the view where it was. */
  const keepView = () => {
    if (nearBottom(distanceBefore())) scrollToBottom();
    else restoreAnchor();
  };

  const layoutRows = (layout: RowsLayout): boolean => {
    const el = list.current;
    if (!el) return false;
    let showPill = false;
    if (!book.initialized) {
      if (layout.anchorReady && layout.count > 0) {
        book.initialized = true;
        if (typeof layout.anchorSeq === 'number') {
          const rowTop = rowTopOf(el, layout.anchorSeq);
          el.scrollTop = rowTop === null ? 0 : jumpScrollTop(rowTop);
        } else {
          scrollToBottom();
        }
        measure();
        reportAtBottom();
      }
      book.lastSeenSeq = layout.lastSeq;
    } else {
      const decision = decideRowsChange({
        distanceBefore: distanceBefore(),
        lastSeq: layout.lastSeq,
        prevLastSeq: book.prevLastSeq,
        lastSeenSeq: book.lastSeenSeq,
        bottomAsked: layout.bottomKey !== book.bottomKey,
        wasAnchored: book.prevViewMode === 'anchored',
      });
      book.bottomKey = layout.bottomKey;
      if (decision.toBottom) scrollToBottom();
      else restoreAnchor();
      book.lastSeenSeq = decision.lastSeenSeq;
      showPill = decision.showPill;
      measure();
      reportAtBottom();
    }
    book.prevLastSeq = layout.lastSeq;
    book.prevViewMode = layout.viewMode;
    scheduleViewportReport();
    return showPill;
  };

  // While a scroll of the member's is still on its way its position stands, and the
  // measurement waits for that scroll's event, which settles both together.
  const settleResize = () => {
    if (!book.initialized) return;
    if (resizeWaitsForScroll(distanceBefore(), pendingScrollNow())) return;
    keepView();
    measure();
  };

  const scrolled = (): boolean => {
    const el = list.current;
    if (!el) return false;
    if (book.initialized && rowsMoved()) keepView();
    measure();
    reportAtBottom();
    const p = props();
    const now = Date.now();
    const edges = edgeRequests({
      scrollTop: el.scrollTop,
      distance: book.distance,
      now,
      olderAt: book.olderAt,
      newerAt: book.newerAt,
      anchored: p.viewMode === 'anchored',
    });
    if (p.onLoadOlder && edges.older) {
      book.olderAt = now;
      p.onLoadOlder();
    }
    if (p.onLoadNewer && edges.newer) {
      book.newerAt = now;
      p.onLoadNewer();
    }
    scheduleViewportReport();
    return nearBottom(book.distance);
  };

  const scrollToRow = (seq: number): 'placed' | 'missing' | 'detached' => {
    const el = list.current;
    if (!el) return 'detached';
    const row = rowOf(el, seq);
    if (!row) return 'missing';
    el.scrollTop = jumpScrollTop(row.offsetTop);
    measure();
    reportAtBottom();
    return 'placed';
  };

  const dispose = () => {
    if (book.viewportTimer) clearTimeout(book.viewportTimer);
    book.viewportTimer = null;
  };

  return {
    book,
    measure,
    reportAtBottom,
    scheduleViewportReport,
    scrollToBottom,
    layoutRows,
    settleResize,
    scrolled,
    scrollToRow,
    dispose,
  };
}
