import { describe, expect, it } from 'vitest';
import {
  contentMoved,
  decideRowsChange,
  distanceFromBottom,
  edgeRequests,
  firstRowBelow,
  jumpScrollTop,
  pendingScroll,
  resizeWaitsForScroll,
  restoredScrollTop,
  visibleRange,
  type RowsChange,
  type ScrollAnchor,
} from './messageListScroll';

// A box 600 high over 2000 of content: the bottom is at scrollTop 1400.
const box = (scrollTop: number, scrollHeight = 2000, clientHeight = 600) => ({ scrollTop, scrollHeight, clientHeight });
const anchor = (seq: number, offset: number, scrollTop: number): ScrollAnchor => ({ seq, offset, scrollTop });

describe('distances and positions', () => {
  it('measures the distance from the bottom and places jumps below the top', () => {
    expect(distanceFromBottom(box(1400))).toBe(0);
    expect(distanceFromBottom(box(1000))).toBe(400);
    expect(jumpScrollTop(500)).toBe(440);
    expect(jumpScrollTop(20)).toBe(0);
  });

  it.each([
    ['no anchor', box(900), null, 0],
    ['a scroll down since', box(900), anchor(1, 0, 800), 100],
    ['a scroll up since', box(700), anchor(1, 0, 800), -100],
    // the content shrank under a view at its old end: the engine clamped, the member did not scroll
    ['a clamp by shrunk content', box(1400, 2000), anchor(1, 0, 1700), 0],
  ] as const)('pending scroll: %s', (_name, b, a, expected) => {
    expect(pendingScroll(b, a)).toBe(expected);
  });
});

describe('restoredScrollTop', () => {
  it.each([
    ['rows grew above: the anchor row moves down by as much', box(800), anchor(9, 40, 800), 1040, 2000, 1000],
    ['the row stayed put: nothing to do', box(800), anchor(9, 40, 800), 840, 2000, null],
    ['a scroll since is kept on top of the restore', box(850), anchor(9, 40, 800), 1040, 2000, 1050],
    ['the anchor row was trimmed away: back to the top', box(800), anchor(9, 40, 800), null, 2000, 0],
    // the member scrolled to the end while rows above shrank: the engine already holds the bottom
    ['a scroll to the end cut short by shrinking rows', box(1200, 1800), anchor(9, 40, 900), 700, 2000, null],
    ['no anchor', box(800), null, 1040, 2000, null],
  ] as const)('%s', (_name, b, a, rowTop, lastHeight, expected) => {
    expect(restoredScrollTop(b, a, rowTop, lastHeight)).toBe(expected);
  });
});

describe('contentMoved and resizes', () => {
  it('sees a change of height or of the anchor row, and nothing else', () => {
    const a = anchor(3, 20, 500);
    expect(contentMoved(2000, 2000, a, 520)).toBe(false);
    expect(contentMoved(2100, 2000, a, 520)).toBe(true);
    expect(contentMoved(2000, 2000, a, 560)).toBe(true);
    expect(contentMoved(2000, 2000, a, null)).toBe(true);
    expect(contentMoved(2000, 2000, null, null)).toBe(false);
  });

  it('lets a resize wait only for a scroll still on its way away from the bottom', () => {
    expect(resizeWaitsForScroll(500, 30)).toBe(true);
    expect(resizeWaitsForScroll(500, 0)).toBe(false);
    expect(resizeWaitsForScroll(100, 30)).toBe(false);
  });
});

describe('decideRowsChange', () => {
  const change = (c: Partial<RowsChange>): RowsChange => ({
    distanceBefore: 0,
    lastSeq: 10,
    prevLastSeq: 9,
    lastSeenSeq: 9,
    bottomAsked: false,
    wasAnchored: false,
    ...c,
  });

  it.each([
    ['a new row at the bottom is followed, no pill', {}, { toBottom: true, showPill: false, lastSeenSeq: 10 }],
    ['a new row far up raises the pill and holds the view', { distanceBefore: 500 }, { toBottom: false, showPill: true, lastSeenSeq: 10 }],
    ['older rows prepended: no follow, no pill', { lastSeq: 9 }, { toBottom: false, showPill: false, lastSeenSeq: 9 }],
    ['a newer page of an anchored stretch is read through', { wasAnchored: true }, { toBottom: false, showPill: false, lastSeenSeq: 10 }],
    ['the room asked for the bottom', { distanceBefore: 900, lastSeq: 9, bottomAsked: true }, { toBottom: true, showPill: false, lastSeenSeq: 9 }],
    ['a row seen before raises no pill again', { distanceBefore: 500, lastSeq: 8, prevLastSeq: 10, lastSeenSeq: 10 }, { toBottom: false, showPill: false, lastSeenSeq: 10 }],
    ['the first row ever seen', { distanceBefore: 500, lastSeenSeq: null, prevLastSeq: null }, { toBottom: false, showPill: true, lastSeenSeq: 10 }],
    ['the timeline emptied', { lastSeq: null }, { toBottom: true, showPill: false, lastSeenSeq: 9 }],
  ] as const)('%s', (_name, c, expected) => {
    expect(decideRowsChange(change(c))).toEqual(expected);
  });
});

describe('edgeRequests', () => {
  const at = (s: Partial<Parameters<typeof edgeRequests>[0]>) =>
    edgeRequests({ scrollTop: 500, distance: 500, now: 10_000, olderAt: 0, newerAt: 0, anchored: false, ...s });

  it('asks for older pages near the top and newer ones near the end of an anchored stretch, a second apart', () => {
    expect(at({ scrollTop: 60 })).toEqual({ older: true, newer: false });
    expect(at({ scrollTop: 61 })).toEqual({ older: false, newer: false });
    expect(at({ scrollTop: 0, olderAt: 9_001 })).toEqual({ older: false, newer: false });
    expect(at({ scrollTop: 0, olderAt: 9_000 })).toEqual({ older: true, newer: false });
    expect(at({ distance: 100 })).toEqual({ older: false, newer: false });
    expect(at({ distance: 100, anchored: true })).toEqual({ older: false, newer: true });
    expect(at({ distance: 100, anchored: true, newerAt: 9_500 })).toEqual({ older: false, newer: false });
  });
});

describe('row search and visible range', () => {
  it('finds the first row whose bottom is below the top', () => {
    const bottoms = [50, 100, 150, 200];
    expect(firstRowBelow(4, (i) => bottoms[i], 0)).toBe(0);
    expect(firstRowBelow(4, (i) => bottoms[i], 100)).toBe(2);
    expect(firstRowBelow(4, (i) => bottoms[i], 120)).toBe(2);
    expect(firstRowBelow(4, (i) => bottoms[i], 200)).toBe(-1);
    expect(firstRowBelow(0, () => 0, 0)).toBe(-1);
  });

  it('reports the rows at least partly inside the box and stops after it', () => {
    const view = { top: 0, bottom: 100, height: 100 };
    const read: number[] = [];
    const rows = function* () {
      for (const [seq, top, bottom] of [[1, -50, 0], [2, -10, 20], [NaN, 20, 30], [3, 30, 99], [4, 100, 130], [5, 130, 160]]) {
        read.push(seq);
        yield { seq, top, bottom };
      }
    };
    expect(visibleRange(view, rows())).toEqual({ minSeq: 2, maxSeq: 3 });
    expect(read).toEqual([1, 2, NaN, 3, 4]);
    expect(visibleRange({ top: 0, bottom: 0, height: 0 }, rows())).toBeNull();
    expect(visibleRange(view, [{ seq: 1, top: -30, bottom: -1 }])).toBeNull();
  });
});
