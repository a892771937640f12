// The message list's scroll decisions as plain arithmetic over measured numbers: the list
// measures (scroll box, row offsets) and applies the answers; nothing here reads the page.

export const bottomThresholdPx = 140;
export const topThresholdPx = 60;
export const edgeRequestSpacingMs = 1000;
export const jumpOffsetPx = 60;

/** The scroll box as measured. */
export interface ScrollBox {
  scrollTop: number;
  scrollHeight: number;
  clientHeight: number;
}

/** The first row on screen when the box was last measured. */
export interface ScrollAnchor {
  seq: number;
  /** The row's distance from the top of the visible box. */
  offset: number;
  /** The scroll position it was taken at. */
  scrollTop: number;
}

export interface VisibleSeqRange {
  minSeq: number;
  maxSeq: number;
}

export function distanceFromBottom(box: ScrollBox): number {
  return box.scrollHeight - box.scrollTop - box.clientHeight;
}

export function nearBottom(distance: number): boolean {
  return distance < bottomThresholdPx;
}

/** Where the list stands for a row at the given offset: a little below the top. */
export function jumpScrollTop(rowTop: number): number {
  return Math.max(0, rowTop - jumpOffsetPx);
}

/**
 * A scroll since the last measurement whose event has not been handled yet (WebKit sends
 * scroll events with the next frame). An engine clamping the position because the content
 * shrank is not one.
 */
export function pendingScroll(box: ScrollBox, anchor: ScrollAnchor | null): number {
  if (!anchor) return 0;
  const max = box.scrollHeight - box.clientHeight;
  const clamped = anchor.scrollTop > max + 1 && box.scrollTop >= max - 1;
  return clamped ? 0 : box.scrollTop - anchor.scrollTop;
}

/**
 * The scroll position that puts the anchor row back where it was (plus any scroll since), or
 * null to leave the position alone. `rowTop` is the anchor row's offset now, null when the row
 * is gone; `lastScrollHeight` is the content height at the last measurement.
 */
export function restoredScrollTop(
  box: ScrollBox,
  anchor: ScrollAnchor | null,
  rowTop: number | null,
  lastScrollHeight: number,
): number | null {
  if (!anchor) return null;
  // A scroll of the member's down to the end, cut short by rows above that shrank: the engine
  // already holds the view at the bottom, where the member went.
  const max = box.scrollHeight - box.clientHeight;
  if (box.scrollTop > anchor.scrollTop + 1 && box.scrollHeight < lastScrollHeight - 1 && box.scrollTop >= max - 1) return null;
  // The row itself was trimmed away: the view was at the very top.
  if (rowTop === null) return 0;
  const target = rowTop - anchor.offset + pendingScroll(box, anchor);
  return Math.abs(box.scrollTop - target) >= 1 ? target : null;
}

/**
 * Whether rows changed height since the last measurement. A picture is laid out at its size
 * before its load event, so a scroll or another report can come first and must not take the
 * changed content as the member's own position.
 */
export function contentMoved(
  scrollHeight: number,
  lastScrollHeight: number,
  anchor: ScrollAnchor | null,
  rowTop: number | null,
): boolean {
  if (Math.abs(scrollHeight - lastScrollHeight) >= 1) return true;
  if (!anchor) return false;
  return rowTop === null || Math.abs(rowTop - (anchor.offset + anchor.scrollTop)) >= 1;
}

/**
 * A report that rows changed height waits while a scroll of the member's is still on its way
 * and the view is not following the bottom: that scroll's event settles both together.
 */
export function resizeWaitsForScroll(distanceBefore: number, pending: number): boolean {
  return !nearBottom(distanceBefore) && pending !== 0;
}

export interface RowsChange {
  /** The distance from the bottom before these rows were laid out. */
  distanceBefore: number;
  lastSeq: number | null;
  prevLastSeq: number | null;
  /** The newest seq the member has been shown or told about. */
  lastSeenSeq: number | null;
  /** The room asked for the bottom (it replaced the timeline with the newest page). */
  bottomAsked: boolean;
  /** The timeline was anchored before this change: newer pages are read through, not skipped. */
  wasAnchored: boolean;
}

export interface RowsDecision {
  toBottom: boolean;
  showPill: boolean;
  lastSeenSeq: number | null;
}

/**
 * After rows came or went: follow the bottom or keep the view, and raise the "새 메시지" pill
 * for a newer row the member is too far up to see. Both use the distance as it was before the
 * rows were laid out, so a tall new row is still followed and never raises the pill by its own
 * height.
 */
export function decideRowsChange(c: RowsChange): RowsDecision {
  const newestChanged = c.lastSeq !== c.prevLastSeq;
  const follows = !c.wasAnchored;
  const toBottom = c.bottomAsked || (follows && newestChanged && nearBottom(c.distanceBefore));
  const newer = newestChanged && c.lastSeq !== null && (c.lastSeenSeq === null || c.lastSeq > c.lastSeenSeq);
  return {
    toBottom,
    showPill: newer && !nearBottom(c.distanceBefore),
    lastSeenSeq: newer ? c.lastSeq : c.lastSeenSeq,
  };
}

export interface EdgeState {
  scrollTop: number;
  distance: number;
  now: number;
  olderAt: number;
  newerAt: number;
  anchored: boolean;
}

/** Which pages a scroll asks for: older near the top, newer near the end of an anchored stretch, each at most once a second. */
export function edgeRequests(s: EdgeState): { older: boolean; newer: boolean } {
  return {
    older: s.scrollTop <= topThresholdPx && s.now - s.olderAt >= edgeRequestSpacingMs,
    newer: s.anchored && nearBottom(s.distance) && s.now - s.newerAt >= edgeRequestSpacingMs,
  };
}

/**
 * The index of the first row whose bottom is below `scrollTop`, or -1. Rows are in order, so
 * this is a binary search over `bottomOf(i)`.
 */
export function firstRowBelow(count: number, bottomOf: (index: number) => number, scrollTop: number): number {
  let lo = 0;
  let hi = count - 1;
  let found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (bottomOf(mid) > scrollTop) {
      found = mid;
      hi = mid - 1;
    } else lo = mid + 1;
  }
  return found;
}

export interface RowBox {
  /** NaN for rows that are not messages (separators). */
  seq: number;
  top: number;
  bottom: number;
}

/** The seqs of the rows at least partly inside the box; rows come in order, top to bottom. */
export function visibleRange(box: { top: number; bottom: number; height: number }, rows: Iterable<RowBox>): VisibleSeqRange | null {
  if (!(box.height > 0)) return null;
  let minSeq = Infinity;
  let maxSeq = -Infinity;
  for (const row of rows) {
    if (row.top >= box.bottom) break;
    if (row.bottom <= box.top) continue;
    if (!Number.isFinite(row.seq)) continue;
    if (row.seq < minSeq) minSeq = row.seq;
    if (row.seq > maxSeq) maxSeq = row.seq;
  }
  return minSeq === Infinity ? null : { minSeq, maxSeq };
}

/** What the list remembers between measurements. */
export interface ListBookkeeping {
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
  prevViewMode: 'live' | 'anchored' | undefined;
}

export function newBookkeeping(bottomKey: number | undefined, viewMode: 'live' | 'anchored' | undefined): ListBookkeeping {
  return {
    initialized: false,
    distance: 0,
    lastScrollHeight: 0,
    lastSeenSeq: null,
    prevLastSeq: null,
    olderAt: 0,
    newerAt: 0,
    reportedAtBottom: undefined,
    anchor: null,
    bottomKey,
    prevViewMode: viewMode,
    viewportTimer: null,
  };
}
