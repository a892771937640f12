import { act, renderHook } from '@testing-library/react';

const api = vi.hoisted(() => ({ getChatRooms: vi.fn(), getChatUnread: vi.fn(), getDmRooms: vi.fn(), setChatRoomMuted: vi.fn() }));
vi.mock('../../service/chatApi', () => ({ chatApi: api }));

import { loadRoomList, useRoomList } from './useRoomList';
import { deferred } from '../../testing/deferred';

function apiError(status: number, code?: string) {
  return Object.assign(new Error(code ?? 'x'), { status, code });
}

const globalRow = { kind: 'global', roomId: 'global', lastMessage: null, unreadCount: 0 };
const answer = { items: [globalRow], groupRooms: [], dmEnabled: true };

beforeEach(() => {
  for (const f of Object.values(api)) f.mockReset();
});

describe('loadRoomList', () => {
  it('falls back to the unread answer and the DM list when /rooms is missing, DMs switched off on 503', async () => {
    api.getChatRooms.mockRejectedValue(apiError(404));
    api.getChatUnread.mockResolvedValue({ unread_count: 4 });
    api.getDmRooms.mockRejectedValue(apiError(503, 'feature_disabled'));
    const result = await loadRoomList('tok');
    expect(result.dmEnabled).toBe(false);
    expect(result.items.map((r) => [r.roomId, r.unreadCount])).toEqual([['global', 4]]);
  });

  it.each([
    ['rooms fail other than 404', () => api.getChatRooms.mockRejectedValue(apiError(500))],
    ['unread fails in the fallback', () => {
      api.getChatRooms.mockRejectedValue(apiError(404));
      api.getChatUnread.mockRejectedValue(apiError(500));
    }],
    ['DMs answer 503 with another code', () => {
      api.getChatRooms.mockRejectedValue(apiError(404));
      api.getChatUnread.mockResolvedValue({});
      api.getDmRooms.mockRejectedValue(apiError(503, 'maintenance'));
    }],
  ])('fails when %s', async (_name, arrange) => {
    arrange();
    await expect(loadRoomList('tok')).rejects.toThrow();
  });
});

describe('useRoomList', () => {
  afterEach(() => vi.useRealTimers());

  it('collapses calls during a load into one more load', async () => {
    const first = deferred<typeof answer>();
    api.getChatRooms.mockReturnValueOnce(first.promise).mockResolvedValue(answer);
    const onLoaded = vi.fn();
    const { result } = renderHook(() => useRoomList('tok', { active: true, onLoaded }));
    expect(result.current.phase).toBe('loading');
    act(() => {
      result.current.refresh();
      result.current.refresh();
      result.current.refresh();
    });
    await act(async () => first.resolve(answer));
    await act(async () => {});
    expect(api.getChatRooms).toHaveBeenCalledTimes(2);
    expect(result.current.phase).toBe('ready');
    expect(result.current.dmEnabled).toBe(true);
    expect(onLoaded).toHaveBeenCalledTimes(2);
  });

  it('shows the error only before the first success, then keeps the old rows', async () => {
    api.getChatRooms.mockRejectedValueOnce(apiError(500)).mockResolvedValueOnce(answer).mockRejectedValue(apiError(500));
    const { result } = renderHook(() => useRoomList('tok', { active: true }));
    await act(async () => {});
    expect(result.current.phase).toBe('error');
    await act(async () => result.current.refresh());
    expect(result.current.phase).toBe('ready');
    await act(async () => result.current.refresh());
    expect(result.current.phase).toBe('ready');
    expect(result.current.rows).toHaveLength(1);
  });

  it('reloads once for two focus events within a second, and refreshSoon only while active', async () => {
    vi.useFakeTimers();
    api.getChatRooms.mockResolvedValue(answer);
    const { result, rerender } = renderHook(({ active }) => useRoomList('tok', { active }), { initialProps: { active: true } });
    await act(async () => {});
    expect(api.getChatRooms).toHaveBeenCalledTimes(1);
    await act(async () => {
      window.dispatchEvent(new Event('focus'));
      window.dispatchEvent(new Event('focus'));
    });
    expect(api.getChatRooms).toHaveBeenCalledTimes(2);

    act(() => {
      result.current.refreshSoon();
      result.current.refreshSoon();
    });
    await act(async () => vi.advanceTimersByTime(1_000));
    expect(api.getChatRooms).toHaveBeenCalledTimes(3);

    rerender({ active: false });
    act(() => result.current.refreshSoon());
    await act(async () => vi.advanceTimersByTime(5_000));
    await act(async () => {
      vi.advanceTimersByTime(2_000);
      window.dispatchEvent(new Event('focus'));
    });
    expect(api.getChatRooms).toHaveBeenCalledTimes(3);
  });
});
