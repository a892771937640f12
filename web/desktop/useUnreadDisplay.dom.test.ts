import { act, renderHook } from '@testing-library/react';
import type { UnreadResponse } from '../service/chatRecords';
import { useUnreadCounts } from '../service/unreadCounter';
import { useUnreadDisplay } from './useUnreadDisplay';
import { deferred } from '../testing/deferred';

const getChatUnread = vi.hoisted(() => vi.fn());
const showUnread = vi.hoisted(() => vi.fn(async (_count: number, _capped?: boolean) => undefined));

vi.mock('../service/chatApi', () => ({ chatApi: { getChatUnread } }));
vi.mock('./unreadDisplay', () => ({ showUnread }));

// The signed-in home: the counter's totals handed on to the title, tray and taskbar.
function useCountsInShell(token: string) {
  const counts = useUnreadCounts(token);
  useUnreadDisplay(counts.unread, counts.capped);
  return counts;
}

describe('useUnreadDisplay', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    getChatUnread.mockReset();
    showUnread.mockClear();
  });
  afterEach(() => vi.useRealTimers());

  it('shows the total only when it changes, and none once signed out', async () => {
    getChatUnread.mockResolvedValue({ total_unread_count: 3, group_unread_count: 1, dm_unread_count: 2 });
    const { result, unmount } = renderHook(() => useCountsInShell('tok'));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(showUnread.mock.calls).toEqual([
      [0, false],
      [4, false],
    ]);
    getChatUnread.mockResolvedValue({ total_unread_count: 3, group_unread_count: 1, dm_unread_count: 9 });
    await act(() => vi.advanceTimersByTimeAsync(30_000));
    expect(result.current.dmUnread).toBe(9);
    expect(showUnread).toHaveBeenCalledTimes(2);
    getChatUnread.mockResolvedValue({ total_unread_count: 150, unread_capped: true });
    await act(() => vi.advanceTimersByTimeAsync(30_000));
    expect(showUnread).toHaveBeenLastCalledWith(150, true);
    unmount();
    expect(showUnread).toHaveBeenLastCalledWith(0, false);
  });

  it('signing out while a fetch is in flight leaves no unread messages shown', async () => {
    const inFlight = deferred<UnreadResponse>();
    getChatUnread.mockReturnValueOnce(inFlight.promise);
    const { unmount } = renderHook(() => useCountsInShell('tok'));
    await act(() => vi.advanceTimersByTimeAsync(0));
    unmount();
    inFlight.resolve({ total_unread_count: 12 });
    await vi.advanceTimersByTimeAsync(0);
    expect(showUnread.mock.calls.at(-1)).toEqual([0, false]);
    expect(showUnread.mock.calls.some(([count]) => count === 12)).toBe(false);
  });
});
