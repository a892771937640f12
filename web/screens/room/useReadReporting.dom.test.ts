import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChatMessage } from '../../service/chatRecords';

const { api } = vi.hoisted(() => ({ api: { setChatLastRead: vi.fn() } }));
vi.mock('../../service/chatApi', () => ({ chatApi: api }));

import { readReportMs, useReadReporting, type ReadReportingDeps } from './useReadReporting';
import { apiError } from '../../testing/apiError';

const rows = (...seqs: number[]) => seqs.map((seq) => ({ seq, id: `m${seq}` }) as ChatMessage);

function mount(extra: Partial<ReadReportingDeps> = {}) {
  const focus = { current: true };
  const deps: ReadReportingDeps = {
    token: 'tok',
    roomId: 'global',
    messages: rows(140, 150),
    anchorReady: true,
    focusRef: focus,
    onReported: vi.fn(),
    onRoomError: vi.fn(),
    ...extra,
  };
  const hook = renderHook((d: ReadReportingDeps) => useReadReporting(d), { initialProps: deps });
  return { ...hook, deps, focus };
}
const settle = () => act(async () => undefined);

beforeEach(() => {
  vi.useFakeTimers();
  api.setChatLastRead.mockReset();
  api.setChatLastRead.mockResolvedValue({ last_read_seq: 0 });
});
afterEach(() => {
  vi.useRealTimers();
});

describe('read reporting', () => {
  it('reports the highest loaded seq once, then only a higher one', async () => {
    const { rerender, deps, result } = mount({ roomId: 'group:abc' });
    await settle();
    expect(api.setChatLastRead.mock.calls).toEqual([['tok', 150, 'group:abc']]);
    expect(deps.onReported).toHaveBeenCalledTimes(1);
    act(() => result.current());
    await act(async () => vi.advanceTimersByTime(readReportMs));
    expect(api.setChatLastRead).toHaveBeenCalledTimes(1);
    rerender({ ...deps, messages: rows(140, 150, 151) });
    await act(async () => vi.advanceTimersByTime(readReportMs));
    expect(api.setChatLastRead.mock.calls[1]).toEqual(['tok', 151, 'group:abc']);
  });

  it('the global room sends no room id', async () => {
    mount();
    await settle();
    expect(api.setChatLastRead).toHaveBeenCalledWith('tok', 150, undefined);
  });

  it('sends nothing while the window is in the background, and reports on the next focus', async () => {
    const focus = { current: false };
    const { result } = mount({ focusRef: focus });
    await act(async () => vi.advanceTimersByTime(readReportMs * 3));
    expect(api.setChatLastRead).not.toHaveBeenCalled();
    focus.current = true;
    act(() => result.current());
    expect(api.setChatLastRead).toHaveBeenCalledWith('tok', 150, undefined);
  });

  it.each([
    ['a hidden page', { anchorReady: true }, true],
    ['an unplaced anchor', { anchorReady: false }, false],
    ['an empty list', { anchorReady: true, messages: [] }, false],
  ])('sends nothing for %s', async (_name, extra, hidden) => {
    if (hidden) Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
    mount(extra);
    await act(async () => vi.advanceTimersByTime(readReportMs));
    expect(api.setChatLastRead).not.toHaveBeenCalled();
    Object.defineProperty(document, 'visibilityState', { value: 'visible', configurable: true });
  });

  it('reports every 12 s while new rows come', async () => {
    const { rerender, deps } = mount();
    await settle();
    rerender({ ...deps, messages: rows(150, 160) });
    await act(async () => vi.advanceTimersByTime(readReportMs - 1));
    expect(api.setChatLastRead).toHaveBeenCalledTimes(1);
    await act(async () => vi.advanceTimersByTime(1));
    expect(api.setChatLastRead).toHaveBeenCalledTimes(2);
  });

  it('a 5xx or a lost connection is tried again on the next tick; a 4xx is not and goes to the room', async () => {
    api.setChatLastRead.mockRejectedValueOnce(apiError(503)).mockRejectedValueOnce(new TypeError('Load failed'));
    const { deps } = mount();
    await settle();
    await act(async () => vi.advanceTimersByTime(readReportMs));
    await act(async () => vi.advanceTimersByTime(readReportMs));
    expect(api.setChatLastRead).toHaveBeenCalledTimes(3);
    expect(deps.onReported).toHaveBeenCalledTimes(1);

    api.setChatLastRead.mockReset();
    const refused = apiError(403);
    api.setChatLastRead.mockRejectedValue(refused);
    const other = mount({ roomId: 'group:x' });
    await settle();
    await act(async () => vi.advanceTimersByTime(readReportMs * 2));
    expect(api.setChatLastRead).toHaveBeenCalledTimes(1);
    expect(other.deps.onRoomError).toHaveBeenCalledWith(refused);
  });
});
