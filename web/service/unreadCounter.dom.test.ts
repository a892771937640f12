import { act, renderHook } from '@testing-library/react';
import type { UnreadResponse } from './chatRecords';
import { coalesce, unreadCountsFrom, useUnreadCounts } from './unreadCounter';
import { deferred } from '../testing/deferred';

const getChatUnread = vi.hoisted(() => vi.fn());

vi.mock('./chatApi', () => ({ chatApi: { getChatUnread } }));

describe('unread arithmetic', () => {
  it.each([
    [{ total_unread_count: 5, group_unread_count: 2.7 }, { unread: 7, groupUnread: 2 }],
    [{ unread_count: 4, group_unread_count: 1 }, { unread: 5, groupUnread: 1 }],
    [{ total_unread_count: null, unread_count: 4 }, { unread: 4, groupUnread: 0 }],
    [{ total_unread_count: 0, unread_count: 4 }, { unread: 0, groupUnread: 0 }],
    [{ total_unread_count: 5, group_unread_count: -3 }, { unread: 5, groupUnread: 0 }],
    [{ total_unread_count: 5, group_unread_count: '2' }, { unread: 5, groupUnread: 0 }],
    [{ total_unread_count: 5, group_unread_count: Infinity }, { unread: 5, groupUnread: 0 }],
    [{ total_unread_count: '9', group_unread_count: 2 }, { unread: 2, groupUnread: 2 }],
    [{}, { unread: 0, groupUnread: 0 }],
  ])('%j', (answer, expected) => {
    expect(unreadCountsFrom(answer as UnreadResponse)).toMatchObject(expected);
  });

  it('reads the dm count and the capped flag strictly', () => {
    expect(unreadCountsFrom({ dm_unread_count: 3, unread_capped: true })).toMatchObject({ dmUnread: 3, capped: true });
    expect(unreadCountsFrom({ dm_unread_count: '3', unread_capped: 'true' } as unknown as UnreadResponse)).toMatchObject({
      dmUnread: 0,
      capped: false,
    });
    expect(() => unreadCountsFrom(null as unknown as UnreadResponse)).toThrow();
  });
});

describe('coalesce', () => {
  it('runs one more task however often it is asked during a run, whether the run fails or not', async () => {
    const runs: ReturnType<typeof deferred<void>>[] = [];
    const task = vi.fn(() => {
      const d = deferred<void>();
      runs.push(d);
      return d.promise;
    });
    const refresh = coalesce(task);
    const first = refresh();
    await Promise.resolve();
    const joined = Array.from({ length: 10 }, () => refresh());
    expect(new Set(joined).size).toBe(1);
    expect(task).toHaveBeenCalledTimes(1);
    runs[0].reject(new Error('offline'));
    await first;
    expect(task).toHaveBeenCalledTimes(2);
    let settled = false;
    void joined[0].then(() => (settled = true));
    await Promise.resolve();
    expect(settled).toBe(false);
    runs[1].resolve();
    await joined[0];
    expect(task).toHaveBeenCalledTimes(2);
  });
});

describe('useUnreadCounts', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    getChatUnread.mockReset();
  });
  afterEach(() => vi.useRealTimers());

  it('polls every 30 s and keeps the last totals when a poll fails', async () => {
    getChatUnread.mockResolvedValue({ total_unread_count: 3, group_unread_count: 1, dm_unread_count: 2 });
    const { result, unmount } = renderHook(() => useUnreadCounts('tok'));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(result.current).toMatchObject({ unread: 4, dmUnread: 2, groupUnread: 1, capped: false });
    expect(getChatUnread).toHaveBeenCalledWith('tok');
    getChatUnread.mockResolvedValue({ total_unread_count: 3, group_unread_count: 1, dm_unread_count: 9 });
    await act(() => vi.advanceTimersByTimeAsync(30_000));
    expect(getChatUnread).toHaveBeenCalledTimes(2);
    expect(result.current.dmUnread).toBe(9);
    getChatUnread.mockRejectedValue(new Error('500'));
    await act(() => vi.advanceTimersByTimeAsync(30_000));
    expect(result.current.unread).toBe(4);
    unmount();
  });

  it('answers ten refreshes during one fetch with exactly one more fetch', async () => {
    const first = deferred<UnreadResponse>();
    getChatUnread.mockReturnValueOnce(first.promise).mockResolvedValue({ total_unread_count: 8 });
    const { result, unmount } = renderHook(() => useUnreadCounts('tok'));
    await act(() => vi.advanceTimersByTimeAsync(0));
    let all!: Promise<void[]>;
    act(() => {
      all = Promise.all(Array.from({ length: 10 }, () => result.current.refresh()));
    });
    first.resolve({ total_unread_count: 1 });
    await act(() => all);
    expect(getChatUnread).toHaveBeenCalledTimes(2);
    expect(result.current.unread).toBe(8);
    unmount();
  });

  it('resets on an empty token and keeps the start values when a late answer arrives', async () => {
    const late = deferred<UnreadResponse>();
    getChatUnread.mockResolvedValueOnce({ total_unread_count: 5, unread_capped: true }).mockReturnValueOnce(late.promise);
    const { result, rerender, unmount } = renderHook(({ token }) => useUnreadCounts(token), {
      initialProps: { token: 'tok' as string | null },
    });
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(result.current).toMatchObject({ unread: 5, capped: true });
    act(() => void result.current.refresh());
    rerender({ token: null });
    await act(async () => late.resolve({ total_unread_count: 7 }));
    expect(result.current).toMatchObject({ unread: 0, dmUnread: 0, groupUnread: 0, capped: false });
    await act(() => vi.advanceTimersByTimeAsync(90_000));
    expect(getChatUnread).toHaveBeenCalledTimes(2);
    await expect(result.current.refresh()).resolves.toBeUndefined();
    unmount();
  });

  it('restarts polling with an immediate fetch when the token changes', async () => {
    getChatUnread.mockResolvedValue({ total_unread_count: 1 });
    const { rerender, unmount } = renderHook(({ token }) => useUnreadCounts(token), { initialProps: { token: 'a' } });
    await act(() => vi.advanceTimersByTimeAsync(20_000));
    rerender({ token: 'b' });
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(getChatUnread.mock.calls.map((c) => c[0])).toEqual(['a', 'b']);
    await act(() => vi.advanceTimersByTimeAsync(29_999));
    expect(getChatUnread).toHaveBeenCalledTimes(2);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(getChatUnread).toHaveBeenCalledTimes(3);
    unmount();
  });
});
