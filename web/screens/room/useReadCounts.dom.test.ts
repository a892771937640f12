import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChatMessage } from '../../service/chatRecords';

const { api } = vi.hoisted(() => ({ api: { getChatReadCounts: vi.fn() } }));
vi.mock('../../service/chatApi', () => ({ chatApi: api }));

import { readCountPollMs, readCountPollStuckMs, useReadCounts, type ReadCountsDeps } from './useReadCounts';

const rows = (from: number, to: number, sender = 'u1') =>
  Array.from({ length: to - from + 1 }, (_, i) => ({ seq: from + i, id: `m${from + i}`, sender_id: sender }) as ChatMessage);
const asked = () => api.getChatReadCounts.mock.calls.map((c) => c[1] as number[]);
const countsFor = (seqs: number[], n = 1) => ({ counts: Object.fromEntries(seqs.map((s) => [String(s), n])) });

function mount(extra: Partial<ReadCountsDeps> = {}) {
  const deps: ReadCountsDeps = {
    token: 'tok',
    roomId: 'global',
    messages: rows(1, 120),
    myId: 'me',
    isDmRoom: false,
    focusRef: { current: true },
    onRoomError: vi.fn(),
    ...extra,
  };
  const hook = renderHook((d: ReadCountsDeps) => useReadCounts(d), { initialProps: deps });
  return { ...hook, deps };
}
const settle = () => act(async () => undefined);

beforeEach(() => {
  vi.useFakeTimers();
  api.getChatReadCounts.mockReset();
  api.getChatReadCounts.mockImplementation(async (_t: string, seqs: number[]) => countsFor(seqs));
});
afterEach(() => {
  vi.useRealTimers();
});

describe('read counts', () => {
  it('asks for the newest 50 in one batch, and for each seq only once', async () => {
    const { result, rerender, deps } = mount();
    await settle();
    expect(asked()).toHaveLength(1);
    expect(asked()[0]).toHaveLength(50);
    expect(asked()[0][0]).toBe(120);
    expect(result.current.readCounts['120']).toBe(1);
    rerender({ ...deps, messages: rows(1, 121) });
    await settle();
    expect(asked()[1]).toEqual([121]);
    rerender({ ...deps, messages: rows(1, 121) });
    await settle();
    expect(asked()).toHaveLength(2);
  });

  it('a viewport asks for the rows around it, in batches of 50 at most, skipping those asked', async () => {
    const { result } = mount();
    await settle();
    act(() => result.current.onViewportChange({ minSeq: 20, maxSeq: 40 }));
    await settle();
    const later = asked().slice(1);
    expect(later.every((b) => b.length <= 50)).toBe(true);
    const flat = later.flat();
    expect(Math.max(...flat)).toBe(55);
    expect(Math.min(...flat)).toBe(5);
    expect(flat.some((s) => s > 70)).toBe(false);
  });

  it('a one-to-one room asks only for my own messages', async () => {
    mount({ isDmRoom: true, roomId: 'dm:1', messages: [...rows(1, 3, 'me'), ...rows(4, 6, 'peer')] });
    await settle();
    expect(asked()).toEqual([[3, 2, 1]]);
    expect(api.getChatReadCounts.mock.calls[0][2]).toBe('dm:1');
  });

  it('a failed batch is asked for again on the next trigger, and the other batch still comes', async () => {
    const error = Object.assign(new Error('x'), { status: 500 });
    api.getChatReadCounts.mockRejectedValueOnce(error);
    const { result, deps } = mount();
    act(() => result.current.onViewportChange({ minSeq: 60, maxSeq: 100 }));
    await settle();
    expect(deps.onRoomError).toHaveBeenCalledWith(error);
    expect(asked()[0]).toContain(100);
    act(() => result.current.onViewportChange({ minSeq: 60, maxSeq: 100 }));
    await settle();
    // The failed newest batch is asked for again where the shown messages cover it.
    expect(asked().slice(2).flat()).toEqual(expect.arrayContaining([100, 71]));
  });

  it('polls every 20 s while focused, asking again; a stuck poll blocks the next for 60 s', async () => {
    const focus = { current: false };
    mount({ focusRef: focus });
    await act(async () => vi.advanceTimersByTime(readCountPollMs));
    expect(asked()).toHaveLength(0);
    focus.current = true;
    api.getChatReadCounts.mockImplementation(() => new Promise(() => undefined));
    await act(async () => vi.advanceTimersByTime(readCountPollMs));
    expect(asked()).toHaveLength(1);
    await act(async () => vi.advanceTimersByTime(readCountPollMs * 2));
    expect(asked()).toHaveLength(1);
    await act(async () => vi.advanceTimersByTime(readCountPollStuckMs - readCountPollMs * 2));
    expect(asked()).toHaveLength(2);
  });

  it('keeps the larger count whatever the order of the answers', async () => {
    api.getChatReadCounts.mockResolvedValueOnce({ counts: { '120': 4 } }).mockResolvedValueOnce({ counts: { '120': 2 } });
    const { result } = mount({ messages: rows(120, 120) });
    await settle();
    await act(async () => vi.advanceTimersByTime(readCountPollMs));
    expect(result.current.readCounts['120']).toBe(4);
  });

  it('a returning member re-scans at most once a second', async () => {
    const { result } = mount({ messages: rows(1, 10) });
    await settle();
    act(() => result.current.rescan());
    act(() => result.current.rescan());
    await settle();
    expect(asked()).toHaveLength(2);
    await act(async () => vi.advanceTimersByTime(1000));
    act(() => result.current.rescan());
    await settle();
    expect(asked()).toHaveLength(3);
  });
});
