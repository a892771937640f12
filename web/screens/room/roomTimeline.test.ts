import { describe, expect, it } from 'vitest';
import type { ChatMessage } from '../../service/chatRecords';
import {
  initialRoomTimeline,
  mergeAndCap,
  mergeMessages,
  roomTimelineReducer,
  timelineCap,
  type RoomTimelineAction,
  type RoomTimelineState,
} from './roomTimeline';

const msg = (seq: number, extra: Partial<ChatMessage> = {}): ChatMessage =>
  ({ id: `m${seq}`, seq, content: `#${seq}`, sender_id: 'u', ...extra }) as ChatMessage;
const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => msg(from + i));
const seqs = (s: RoomTimelineState | ChatMessage[]) => ('messages' in s ? s.messages : s).map((m) => m.seq);

const run = (actions: RoomTimelineAction[], from: RoomTimelineState = initialRoomTimeline) =>
  actions.reduce(roomTimelineReducer, from);

describe('mergeMessages and mergeAndCap', () => {
  it.each([
    ['appends newer rows', [1, 2, 3], [4, 5], [1, 2, 3, 4, 5]],
    ['puts older rows in front', [5, 6], [1, 2], [1, 2, 5, 6]],
    ['interleaves and sorts', [1, 5], [3, 2, 9], [1, 2, 3, 5, 9]],
    ['keeps one entry per seq', [1, 2, 3], [2, 3, 4], [1, 2, 3, 4]],
    ['accepts an empty side', [], [2, 1], [1, 2]],
  ])('%s', (_name, a, b, expected) => {
    expect(seqs(mergeMessages(a.map((s) => msg(s)), b.map((s) => msg(s))))).toEqual(expected);
  });

  it('lets the later copy of a seq win', () => {
    const merged = mergeMessages([msg(1), msg(2, { content: 'old' })], [msg(2, { content: 'new' })]);
    expect(merged.map((m) => m.content)).toEqual(['#1', 'new']);
  });

  it('drops records without a numeric seq', () => {
    const bad = { id: 'x', seq: 'nope' } as unknown as ChatMessage;
    expect(seqs(mergeMessages([msg(1)], [bad, msg(2)]))).toEqual([1, 2]);
  });

  it('keeps the newest entries over the cap', () => {
    expect(seqs(mergeAndCap(range(1, 400), range(401, 403)))).toEqual(seqs(range(4, 403)));
    expect(seqs(mergeAndCap(range(1, 5), range(6, 7), 3))).toEqual([5, 6, 7]);
  });
});

const page = (from: number, to: number, nextCursor: unknown = 'more') => ({ items: range(from, to), nextCursor });

describe('roomTimelineReducer', () => {
  it('takes a first page: latest seq, cursor and the go-ahead for drains', () => {
    const s = run([{ type: 'firstPage', ...page(101, 150, null) }]);
    expect(s).toMatchObject({ latestSeq: 150, hasMoreOlder: false, firstPageLoaded: true });
    expect(seqs(s)).toHaveLength(50);
  });

  it('keeps 400 in live mode when a batch of 3 arrives: the 3 oldest drop out', () => {
    const loaded = { ...initialRoomTimeline, messages: range(1, 400), latestSeq: 400, firstPageLoaded: true };
    const s = run([{ type: 'live', batch: range(401, 403) }], loaded);
    expect(s.messages).toHaveLength(400);
    expect(s.messages[0].seq).toBe(4);
    expect(s.latestSeq).toBe(403);
  });

  it('replaces repeated seqs of a batch without duplicating them', () => {
    const s = run([
      { type: 'firstPage', ...page(1, 3) },
      { type: 'live', batch: [msg(3, { content: 'edited' }), msg(4)] },
    ]);
    expect(seqs(s)).toEqual([1, 2, 3, 4]);
    expect(s.messages[2].content).toBe('edited');
  });

  it('grows past 400 while scrolled up and trims back on reaching the bottom', () => {
    let s = run([
      { type: 'firstPage', ...page(351, 400) },
      { type: 'older', generation: 0, ...page(301, 350) },
    ]);
    // at the bottom the cap still holds
    expect(s.uncapped).toBe(false);
    s = { ...s, messages: range(1, 400) };
    s = run(
      [
        { type: 'atBottom', value: false },
        { type: 'older', generation: 0, items: range(-49, 0), nextCursor: null },
      ],
      s,
    );
    expect(s.messages).toHaveLength(450);
    expect(s).toMatchObject({ uncapped: true, hasMoreOlder: false });
    s = run([{ type: 'live', batch: [msg(401)] }], s);
    expect(s.messages).toHaveLength(451);
    s = run([{ type: 'atBottom', value: true }], s);
    expect(s.messages).toHaveLength(timelineCap);
    expect(s.messages[timelineCap - 1].seq).toBe(401);
    expect(s).toMatchObject({ uncapped: false, hasMoreOlder: true });
  });

  it('drops older and newer pages asked for a timeline that a jump or "최신으로" replaced', () => {
    const live = run([{ type: 'firstPage', ...page(151, 200) }]);
    const askedAt = live.generation;
    const jumped = run([{ type: 'replace', mode: 'anchored', ...page(40, 60) }], live);
    expect(jumped).toMatchObject({ viewMode: 'anchored', uncapped: true, generation: askedAt + 1 });
    const lateOlder = run([{ type: 'older', generation: askedAt, ...page(101, 150) }], jumped);
    expect(lateOlder).toBe(jumped);
    const back = run([{ type: 'replace', mode: 'live', ...page(151, 200) }], jumped);
    const lateNewer = run([{ type: 'newer', generation: jumped.generation, ...page(61, 110) }], back);
    expect(lateNewer).toBe(back);
  });

  it('pages newer in anchored mode and returns to live at the end', () => {
    let s = run([
      { type: 'firstPage', ...page(251, 300) },
      { type: 'replace', mode: 'anchored', ...page(40, 60) },
    ]);
    s = run([{ type: 'newer', generation: s.generation, ...page(61, 110) }], s);
    expect(s).toMatchObject({ viewMode: 'anchored', latestSeq: 300 });
    s = run([{ type: 'newer', generation: s.generation, items: range(111, 130), nextCursor: null }], s);
    expect(s).toMatchObject({ viewMode: 'live', uncapped: false, latestSeq: 300 });
    expect(seqs(s)[0]).toBe(40);
    expect(seqs(s).at(-1)).toBe(130);
  });

  it('ignores live batches and sends while anchored', () => {
    const anchored = run([
      { type: 'firstPage', ...page(251, 300) },
      { type: 'replace', mode: 'anchored', ...page(40, 60) },
    ]);
    expect(run([{ type: 'live', batch: [msg(301)] }], anchored)).toBe(anchored);
    expect(run([{ type: 'sent', message: msg(302) }], anchored)).toBe(anchored);
  });

  it('goes live with the newest page and raises the latest seq', () => {
    const s = run([
      { type: 'firstPage', ...page(251, 300) },
      { type: 'replace', mode: 'anchored', ...page(40, 60) },
      { type: 'replace', mode: 'live', ...page(261, 310) },
    ]);
    expect(s).toMatchObject({ viewMode: 'live', uncapped: false, latestSeq: 310 });
    expect(seqs(s)[0]).toBe(261);
  });

  it.each([
    ['an integer seq is merged', { seq: 7 }, [1, 2, 7]],
    ['a numeric text seq is merged as a number', { seq: '8' }, [1, 2, 8]],
    ['an answer without seq is not merged', {}, [1, 2]],
    ['a fractional seq is not merged', { seq: 2.5 }, [1, 2]],
  ])('sent: %s', (_name, answer, expected) => {
    const s = run([
      { type: 'firstPage', ...page(1, 2) },
      { type: 'sent', message: { id: 'x', ...answer } as Partial<ChatMessage> },
    ]);
    expect(seqs(s)).toEqual(expected);
    expect(typeof s.messages.at(-1)!.seq).toBe('number');
  });

  it('removes by seq and applies reaction counts floored at 0', () => {
    let s = run([{ type: 'firstPage', ...page(1, 3) }]);
    s = run([{ type: 'remove', seq: 2 }, { type: 'reaction', messageId: 'm3', count: -2 }], s);
    expect(seqs(s)).toEqual([1, 3]);
    expect(s.messages[1].reaction_count).toBe(0);
    expect(run([{ type: 'remove', seq: 99 }, { type: 'reaction', messageId: 'none', count: 1 }], s)).toBe(s);
  });
});
