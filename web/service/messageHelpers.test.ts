import type { ChatMessage } from './chatRecords';
import {
  applyReactionUpdate,
  canLoadOlder,
  firstUnreadSeq,
  hasMoreFromCursor,
  hasReactionCount,
  hasReactions,
  hasUnrequestedReadCounts,
  isSystemMessage,
  lowestSeq,
  mergeReadCounts,
  optimisticReaction,
  reactionErrorMessage,
  readCountBatches,
  readCountSeqOf,
  systemSenderId,
  unrequestedBatches,
} from './messageHelpers';

const msg = (seq: number, fields: Partial<ChatMessage> = {}): Partial<ChatMessage> => ({
  id: `m${seq}`,
  seq,
  sender_id: 'other',
  reply_to: null,
  ...fields,
});

/** Messages 1..n; index i of the descending list is seq n - i. */
const counted = (n: number) => Array.from({ length: n }, (_, i) => msg(i + 1));
const seqAt = (n: number, index: number) => n - index;

describe('paging', () => {
  it('finds the lowest numeric seq', () => {
    expect(lowestSeq([msg(7), msg(3), { seq: 'x' as unknown as number }, msg(5)] as ChatMessage[])).toBe(3);
    expect(lowestSeq([])).toBeNull();
  });

  it('reads any cursor but null and absent as more', () => {
    expect([null, undefined, 0, '', 'c'].map(hasMoreFromCursor)).toEqual([false, false, true, true, true]);
  });

  it.each([
    [{ hasToken: true, inFlight: false, hasMoreOlder: true, oldest: 10 }, true],
    [{ hasToken: true, inFlight: true, hasMoreOlder: true, oldest: 10 }, false],
    [{ hasToken: false, inFlight: false, hasMoreOlder: true, oldest: 10 }, false],
    [{ hasToken: true, inFlight: false, hasMoreOlder: false, oldest: 10 }, false],
    [{ hasToken: true, inFlight: false, hasMoreOlder: true, oldest: null }, false],
    [{ hasToken: true, inFlight: false, hasMoreOlder: true, oldest: 0 }, true],
  ])('canLoadOlder %#', (state, expected) => {
    expect(canLoadOlder(state)).toBe(expected);
  });
});

describe('read counts', () => {
  it('counts only own messages in a one-to-one room, and skips system lines elsewhere', () => {
    const system = msg(3, { sender_id: systemSenderId });
    const systemReply = msg(4, { sender_id: systemSenderId, reply_to: { seq: 1 } as ChatMessage['reply_to'] });
    expect(readCountSeqOf(msg(1, { sender_id: 'me' }), 'me', true)).toBe(1);
    expect(readCountSeqOf(msg(2), 'me', true)).toBeNull();
    expect(readCountSeqOf(system, 'me', false)).toBeNull();
    expect(readCountSeqOf(systemReply, 'me', false)).toBe(4);
    expect(readCountSeqOf({ seq: undefined }, 'me', false)).toBeNull();
    expect(isSystemMessage(system)).toBe(true);
    expect(isSystemMessage(systemReply)).toBe(false);
  });

  it.each([
    ['no viewport: the newest 50', undefined, [[0, 49]]],
    ['visible at 40..60: 25..75 in batches of 50 and 1', [40, 60], [[25, 74], [75, 75]]],
    ['visible at 10..120: the first 100 of 0..130', [10, 120], [[0, 49], [50, 99]]],
    ['visible at 0..2: 0..17', [0, 2], [[0, 17]]],
  ])('130 counted messages, %s', (_name, visible, expected) => {
    const n = 130;
    const viewport = visible ? { minSeq: seqAt(n, visible[1]), maxSeq: seqAt(n, visible[0]) } : undefined;
    const batches = readCountBatches(counted(n), { myId: 'me', isDmRoom: false, viewport });
    expect(batches.map((b) => [n - b[0], n - b[b.length - 1]])).toEqual(expected);
    for (const b of batches) expect(b).toEqual([...b].sort((x, y) => y - x));
  });

  it('a viewport with no counted message falls back to the newest 50', () => {
    const batches = readCountBatches(counted(80), { myId: 'me', isDmRoom: false, viewport: { minSeq: 500, maxSeq: 600 } });
    expect(batches).toHaveLength(1);
    expect(batches[0][0]).toBe(80);
    expect(batches[0]).toHaveLength(50);
  });

  it('drops duplicates and gives nothing without counted messages', () => {
    expect(readCountBatches([msg(2), msg(2), msg(1)], { myId: 'me', isDmRoom: false })).toEqual([[2, 1]]);
    expect(readCountBatches([msg(1)], { myId: 'me', isDmRoom: true })).toEqual([]);
  });

  it('tells and cuts what has not been requested yet', () => {
    const requested = new Set([1, 2]);
    expect(hasUnrequestedReadCounts([msg(1), msg(2)], requested, { myId: 'me', isDmRoom: false })).toBe(false);
    expect(hasUnrequestedReadCounts([msg(1), msg(3)], requested, { myId: 'me', isDmRoom: false })).toBe(true);
    expect(hasUnrequestedReadCounts([msg(3)], requested, { myId: 'me', isDmRoom: true })).toBe(false);
    const batches = [Array.from({ length: 50 }, (_, i) => 100 - i), [50, 2, 1]];
    const rest = unrequestedBatches(batches, new Set([100, 99]));
    expect(rest.map((b) => b.length)).toEqual([50, 1]);
    expect(rest[1]).toEqual([1]);
  });

  it('merges only larger counts and keeps identity when nothing changes', () => {
    const counts = { '5': 2 };
    expect(mergeReadCounts(counts, { '5': 1 })).toBe(counts);
    expect(mergeReadCounts(counts, undefined)).toBe(counts);
    expect(mergeReadCounts(counts, {})).toBe(counts);
    const merged = mergeReadCounts(counts, { '5': 3, '6': 1 });
    expect(merged).not.toBe(counts);
    expect(merged).toEqual({ '5': 3, '6': 1 });
    expect(counts).toEqual({ '5': 2 });
  });
});

describe('message helpers', () => {
  it('finds the first unread message not sent by me', () => {
    const messages = [msg(5, { sender_id: 'me' }), msg(7), msg(6)];
    expect(firstUnreadSeq(messages, 4, 'me')).toBe(6);
    expect(firstUnreadSeq(messages, 7, 'me')).toBeNull();
    expect(firstUnreadSeq(messages, 4)).toBe(5);
  });

  it('applies a reaction update to one message, or returns the same list', () => {
    const list = [msg(1, { reaction_count: 1, reacted: false }), msg(2)];
    expect(applyReactionUpdate(list, 'm9', { count: 4 })).toBe(list);
    expect(applyReactionUpdate(list, '', { count: 4 })).toBe(list);
    const updated = applyReactionUpdate(list, 'm1', { count: 4 });
    expect(updated[0]).toMatchObject({ reaction_count: 4, reacted: false });
    expect(updated[1]).toBe(list[1]);
    expect(applyReactionUpdate(list, 'm2', { count: 1, reacted: true })[1]).toMatchObject({ reaction_count: 1, reacted: true });
  });

  it.each([
    [{ reaction_count: 0, reacted: true }, { reacted: false, count: 0 }],
    [{}, { reacted: true, count: 1 }],
    [{ reaction_count: 4, reacted: true }, { reacted: false, count: 3 }],
    [{ reaction_count: 4, reacted: 'true' as unknown as boolean }, { reacted: true, count: 5 }],
  ])('optimisticReaction %#', (fields, expected) => {
    expect(optimisticReaction(msg(1, fields))).toEqual(expected);
  });

  it('offers a heart only with a count, and shows it only above 0', () => {
    expect([hasReactionCount(msg(1)), hasReactions(msg(1))]).toEqual([false, false]);
    expect([hasReactionCount(msg(1, { reaction_count: 0 })), hasReactions(msg(1, { reaction_count: 0 }))]).toEqual([true, false]);
    expect(hasReactions(msg(1, { reaction_count: 2 }))).toBe(true);
  });

  it.each([
    ['message_not_available', '삭제된 메시지예요.'],
    ['message_not_found', '삭제된 메시지예요.'],
    ['not_room_member', '참여 중인 채팅방에서만 가능해요.'],
    ['rate_limited', '좋아요가 너무 빨라요. 잠시 후 다시 시도해주세요.'],
    ['boom', '잠시 후 다시 시도해주세요.'],
    [undefined, '잠시 후 다시 시도해주세요.'],
  ])('reaction error %s', (code, text) => {
    expect(reactionErrorMessage(code)).toBe(text);
  });
});
