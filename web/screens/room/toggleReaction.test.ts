import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChatMessage } from '../../service/chatRecords';

const { api } = vi.hoisted(() => ({ api: { toggleChatReaction: vi.fn() } }));
vi.mock('../../service/chatApi', () => ({ chatApi: api }));

import { toggleReaction } from './toggleReaction';
import { deferred } from '../../testing/deferred';
import { apiError } from '../../testing/apiError';

const message = (extra: Partial<ChatMessage> = {}) => ({ id: 'm1', seq: 1, reaction_count: 0, ...extra }) as ChatMessage;

beforeEach(() => {
  api.toggleChatReaction.mockReset();
});

describe('toggleReaction', () => {
  it('shows the heart at once, then takes the service state', async () => {
    const answer = deferred<{ count: number; reacted: boolean }>();
    api.toggleChatReaction.mockReturnValue(answer.promise);
    const apply = vi.fn();
    const done = toggleReaction('tok', message(), apply, vi.fn());
    expect(apply).toHaveBeenLastCalledWith('m1', { count: 1, reacted: true });
    answer.resolve({ count: 5, reacted: true });
    await done;
    expect(apply).toHaveBeenLastCalledWith('m1', { count: 5, reacted: true });
    expect(api.toggleChatReaction).toHaveBeenCalledWith('tok', 'm1');
  });

  it('taking a heart back never goes below 0', async () => {
    api.toggleChatReaction.mockResolvedValue({ count: 0, reacted: false });
    const apply = vi.fn();
    await toggleReaction('tok', message({ reacted: true, reaction_count: 0 }), apply, vi.fn());
    expect(apply.mock.calls[0][1]).toEqual({ count: 0, reacted: false });
  });

  it('a failure puts the state back and tells why', async () => {
    const error = apiError(429, 'rate_limited');
    api.toggleChatReaction.mockRejectedValue(error);
    const apply = vi.fn();
    const notice = vi.fn();
    const roomError = vi.fn();
    await toggleReaction('tok', message(), apply, notice, roomError);
    expect(apply.mock.calls.map((c) => c[1])).toEqual([
      { count: 1, reacted: true },
      { count: 0, reacted: false },
    ]);
    expect(notice).toHaveBeenCalledWith('좋아요가 너무 빨라요. 잠시 후 다시 시도해주세요.');
    expect(roomError.mock.calls[0][0]).toBe(error);
  });

  it('a second press while the first is unanswered is dropped, so a late failure rolls back only its own toggle', async () => {
    const first = deferred<never>();
    api.toggleChatReaction.mockReturnValueOnce(first.promise);
    const apply = vi.fn();
    const one = toggleReaction('tok', message(), apply, vi.fn());
    await toggleReaction('tok', message({ reacted: true, reaction_count: 1 }), apply, vi.fn());
    expect(api.toggleChatReaction).toHaveBeenCalledTimes(1);
    first.reject(apiError(500));
    await one;
    expect(apply.mock.calls.map((c) => c[1])).toEqual([
      { count: 1, reacted: true },
      { count: 0, reacted: false },
    ]);
    // Settled: the next press goes out again, and another message was never blocked.
    api.toggleChatReaction.mockResolvedValue({ count: 1, reacted: true });
    await toggleReaction('tok', message(), apply, vi.fn());
    await toggleReaction('tok', message({ id: 'm2' }), apply, vi.fn());
    expect(api.toggleChatReaction).toHaveBeenCalledTimes(3);
  });
});
