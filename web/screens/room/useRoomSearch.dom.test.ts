import { act, renderHook } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { JumpResult } from './useRoomJumps';

const { api } = vi.hoisted(() => ({ api: { searchChatMessages: vi.fn() } }));
vi.mock('../../service/chatApi', () => ({ chatApi: api }));

import { useRoomSearch, type RoomSearchDeps } from './useRoomSearch';
import { deferred } from '../../testing/deferred';

const page = (seqs: number[], nextCursor: unknown = null) => ({ items: seqs.map((seq) => ({ seq })), nextCursor });

function mount(extra: Partial<RoomSearchDeps> = {}) {
  const deps: RoomSearchDeps = {
    token: 'tok',
    roomId: 'global',
    jumpToSeq: vi.fn(async (): Promise<JumpResult> => 'ok'),
    reportJumpResult: vi.fn(),
    showToast: vi.fn(),
    onRoomError: vi.fn(),
    forgetStaleJump: vi.fn(),
    jumpBusy: false,
    ...extra,
  };
  const hook = renderHook((d: RoomSearchDeps) => useRoomSearch(d), { initialProps: deps });
  return { ...hook, deps };
}

async function search(result: { current: ReturnType<typeof useRoomSearch> }, text: string) {
  act(() => result.current.openSearch());
  act(() => result.current.setQuery(text));
  await act(async () => result.current.runSearch());
}

beforeEach(() => {
  api.searchChatMessages.mockReset();
});

describe('in-room search', () => {
  it.each([
    [' 가 ', '검색어는 2자 이상 입력해 주세요'],
    ['가'.repeat(51), '검색어는 50자까지 입력할 수 있어요'],
  ])('refuses %j with a toast and sends nothing', async (text, toast) => {
    const { result, deps } = mount();
    await search(result, text);
    expect(deps.showToast).toHaveBeenCalledWith(toast);
    expect(api.searchChatMessages).not.toHaveBeenCalled();
    expect(result.current.count).toBeNull();
  });

  it('takes four pages at most, caps at 200 and jumps to the newest hit', async () => {
    let n = 0;
    api.searchChatMessages.mockImplementation(async () => {
      n += 1;
      return page(Array.from({ length: 50 }, (_, i) => 1000 - (n - 1) * 50 - i), `c${n}`);
    });
    const { result, deps } = mount({ roomId: 'group:a' });
    await search(result, ' 안녕 ');
    expect(api.searchChatMessages.mock.calls.map((c) => c[1])).toEqual([
      { q: '안녕', room_id: 'group:a', limit: 50 },
      { q: '안녕', room_id: 'group:a', limit: 50, before: 'c1' },
      { q: '안녕', room_id: 'group:a', limit: 50, before: 'c2' },
      { q: '안녕', room_id: 'group:a', limit: 50, before: 'c3' },
    ]);
    expect(result.current.count).toEqual({ cur: 0, total: 200, capped: true });
    expect(deps.jumpToSeq).toHaveBeenCalledWith(1000, expect.objectContaining({ supersede: true }));
    expect(result.current.currentHit).toBe(1000);
  });

  it('steps older and newer between hits, each step a jump', async () => {
    api.searchChatMessages.mockResolvedValue(page([90, 70, 40]));
    const { result, deps } = mount();
    await search(result, '달빛');
    const jumps = () => (deps.jumpToSeq as ReturnType<typeof vi.fn>).mock.calls.map((c) => c[0]);
    await act(async () => result.current.stepHit('older'));
    await act(async () => result.current.stepHit('older'));
    await act(async () => result.current.stepHit('older'));
    expect(result.current.currentHit).toBe(40);
    await act(async () => result.current.stepHit('newer'));
    expect(result.current.currentHit).toBe(70);
    expect(jumps()).toEqual([90, 70, 40, 70]);
  });

  it('no hits: "결과 없음" state, no jump', async () => {
    api.searchChatMessages.mockResolvedValue(page([]));
    const { result, deps } = mount();
    await search(result, '없는말');
    expect(result.current.count).toEqual({ cur: 0, total: 0, capped: false });
    expect(deps.jumpToSeq).not.toHaveBeenCalled();
  });

  it('closing while the first hit loads leaves the room where it was: no late jump result, no toast', async () => {
    const answer = deferred<ReturnType<typeof page>>();
    api.searchChatMessages.mockReturnValue(answer.promise);
    const { result, deps } = mount();
    act(() => result.current.openSearch());
    act(() => result.current.setQuery('달빛'));
    let run!: Promise<void>;
    act(() => {
      run = result.current.runSearch();
    });
    act(() => result.current.closeSearch());
    expect(deps.forgetStaleJump).toHaveBeenCalled();
    await act(async () => {
      answer.resolve(page([5]));
      await run;
    });
    expect(deps.jumpToSeq).not.toHaveBeenCalled();
    expect(result.current.search.open).toBe(false);
    expect(result.current.count).toBeNull();

    // A jump already under way when the search closes reports nothing.
    const jump = deferred<JumpResult>();
    api.searchChatMessages.mockResolvedValue(page([9]));
    (deps.jumpToSeq as ReturnType<typeof vi.fn>).mockReturnValue(jump.promise);
    act(() => result.current.openSearch());
    act(() => result.current.setQuery('달빛'));
    act(() => {
      run = result.current.runSearch();
    });
    await act(async () => undefined);
    const { shouldApply } = (deps.jumpToSeq as ReturnType<typeof vi.fn>).mock.calls[0][1];
    act(() => result.current.closeSearch());
    expect(shouldApply()).toBe(false);
    await act(async () => {
      jump.resolve('missing');
      await run;
    });
    expect(deps.reportJumpResult).not.toHaveBeenCalled();
  });

  it('a failure keeps the earlier hits and shows the failure toast', async () => {
    api.searchChatMessages.mockResolvedValueOnce(page([3, 2]));
    const { result, deps } = mount();
    await search(result, '달빛');
    const error = Object.assign(new Error('x'), { status: 500 });
    api.searchChatMessages.mockRejectedValueOnce(error);
    await act(async () => result.current.runSearch());
    expect(deps.onRoomError).toHaveBeenCalledWith(error);
    expect(deps.showToast).toHaveBeenCalledWith('검색에 실패했어요. 잠시 후 다시 시도해 주세요');
    expect(result.current.count?.total).toBe(2);
  });

  it('opening again only refocuses; opening after closing starts empty', async () => {
    api.searchChatMessages.mockResolvedValue(page([3]));
    const { result } = mount();
    await search(result, '달빛');
    const tick = result.current.search.focusTick;
    act(() => result.current.openSearch());
    expect(result.current.search.focusTick).toBe(tick + 1);
    expect(result.current.search.query).toBe('달빛');
    expect(result.current.count).not.toBeNull();
    act(() => result.current.closeSearch());
    expect(result.current.search.query).toBe('달빛');
    act(() => result.current.openSearch());
    expect(result.current.search.query).toBe('');
  });

  it('a step while a jump runs is ignored', async () => {
    api.searchChatMessages.mockResolvedValue(page([3, 2, 1]));
    const { result, deps, rerender } = mount();
    await search(result, '달빛');
    rerender({ ...deps, jumpBusy: true });
    await act(async () => result.current.stepHit('older'));
    expect(result.current.currentHit).toBe(3);
  });
});
