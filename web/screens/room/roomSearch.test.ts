import { describe, expect, it, vi } from 'vitest';
import type { SearchPage } from '../../service/chatRecords';
import { collectRoomSearchHits, hitIndexStep } from './roomSearch';

describe('hitIndexStep', () => {
  it.each([
    [0, 3, 'older', 1],
    [1, 3, 'older', 2],
    [2, 3, 'older', 2],
    [1, 3, 'newer', 0],
    [0, 3, 'newer', 0],
    [0, 0, 'older', 0],
    [4, -1, 'newer', 0],
    [9, 3, 'older', 2],
  ] as const)('from %i of %i, %s → %i', (index, count, direction, next) => {
    expect(hitIndexStep(index, count, direction)).toBe(next);
  });
});

const page = (from: number, n: number, nextCursor: unknown): SearchPage =>
  ({ items: Array.from({ length: n }, (_, i) => ({ seq: from - i })), nextCursor }) as SearchPage;

describe('collectRoomSearchHits', () => {
  it('stops after four pages and says so', async () => {
    const fetchPage = vi.fn(async (before: unknown) => page(before === undefined ? 1000 : Number(before), 50, (before === undefined ? 1000 : Number(before)) - 50));
    const found = await collectRoomSearchHits(fetchPage, () => true);
    expect(fetchPage.mock.calls.map((c) => c[0])).toEqual([undefined, 950, 900, 850]);
    expect(found?.seqs).toHaveLength(200);
    expect(found?.capped).toBe(true);
  });

  it.each([null, undefined])('a %s cursor ends it without capping', async (cursor) => {
    const fetchPage = vi.fn().mockResolvedValueOnce(page(90, 2, 'c')).mockResolvedValueOnce(page(40, 1, cursor));
    expect(await collectRoomSearchHits(fetchPage, () => true)).toEqual({ seqs: [90, 89, 40], capped: false });
  });

  it('the fourth page ending the hits is not capped', async () => {
    const fetchPage = vi
      .fn()
      .mockResolvedValueOnce(page(9, 1, 'a'))
      .mockResolvedValueOnce(page(8, 1, 'b'))
      .mockResolvedValueOnce(page(7, 1, 'c'))
      .mockResolvedValueOnce(page(6, 1, null));
    expect((await collectRoomSearchHits(fetchPage, () => true))?.capped).toBe(false);
  });

  it('an answer after the search moved on is void and asks for nothing more', async () => {
    let current = true;
    const fetchPage = vi.fn(async () => {
      current = false;
      return page(10, 1, 'more');
    });
    expect(await collectRoomSearchHits(fetchPage, () => current)).toBeNull();
    expect(fetchPage).toHaveBeenCalledTimes(1);
  });
});
