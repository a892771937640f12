import { act, renderHook } from '@testing-library/react';
import type { UnreadResponse } from '../service/chatRecords';
import { useUnreadCounts } from '../service/unreadCounter';
import { useUnreadShell } from './useUnreadShell';
import { deferred } from '../testing/deferred';

const getChatUnread = vi.hoisted(() => vi.fn());
const applyUnreadToShell = vi.hoisted(() => vi.fn(async (_count: number, _capped?: boolean) => undefined));

vi.mock('../service/chatApi', () => ({ chatApi: { getChatUnread } }));
vi.mock('./unreadShell', () => ({ applyUnreadToShell }));

// The signed-in home: the counter's totals handed on to the shell.
function useCountsInShell(token: string) {
  const counts = useUnreadCounts(token);
  useUnreadShell(counts.unread, counts.capped);
  return counts;
}

describe('useUnreadShell', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    getChatUnread.mockReset();
    applyUnreadToShell.mockClear();
  });
  afterEach(() => vi.useRealTimers());

  it('hands the total to the shell only when it changes, and none once signed out', async () => {
    getChatUnread.mockResolvedValue({ total_unread_count: 3, group_unread_count: 1, dm_unread_count: 2 });
    const { result, unmount } = renderHook(() => useCountsInShell('tok'));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(applyUnreadToShell.mock.calls).toEqual([
      [0, false],
      [4, false],
    ]);
    getChatUnread.mockResolvedValue({ total_unread_count: 3, group_unread_count: 1, dm_unread_count: 9 });
    await act(() => vi.advanceTimersByTimeAsync(30_000));
    expect(result.current.dmUnread).toBe(9);
    expect(applyUnreadToShell).toHaveBeenCalledTimes(2);
    getChatUnread.mockResolvedValue({ total_unread_count: 150, unread_capped: true });
    await act(() => vi.advanceTimersByTimeAsync(30_000));
    expect(applyUnreadToShell).toHaveBeenLastCalledWith(150, true);
    unmount();
    expect(applyUnreadToShell).toHaveBeenLastCalledWith(0, false);
  });

  it('signing out while a fetch is in flight leaves the shell with no unread messages', async () => {
    const inFlight = deferred<UnreadResponse>();
    getChatUnread.mockReturnValueOnce(inFlight.promise);
    const { unmount } = renderHook(() => useCountsInShell('tok'));
    await act(() => vi.advanceTimersByTimeAsync(0));
    unmount();
    inFlight.resolve({ total_unread_count: 12 });
    await vi.advanceTimersByTimeAsync(0);
    expect(applyUnreadToShell.mock.calls.at(-1)).toEqual([0, false]);
    expect(applyUnreadToShell.mock.calls.some(([count]) => count === 12)).toBe(false);
  });
});
