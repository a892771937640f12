import { describe, expect, it } from 'vitest';
import type { ChatMessage } from '../../service/chatRecords';
import {
  initialRoomTimeline,
  mergeAndCap,
  mergeMessages,
  roomTimelineReducer,
  sameDraft,
  timelineCap,
  type RoomTimelineAction,
  type RoomTimelineState,
  type SendDraft,
} from './roomTimeline';
import type { SendOutcome } from './sendMessage';

const msg = (seq: number, extra: Partial<ChatMessage> = {}): ChatMessage =>
  ({ id: `m${seq}`, seq, content: `#${seq}`, sender_id: 'u', ...extra }) as ChatMessage;
const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => msg(from + i));
const seqs = (s: RoomTimelineState | ChatMessage[]) => ('messages' in s ? s.messages : s).map((m) => m.seq);

const run = (actions: RoomTimelineAction[], from: RoomTimelineState = initialRoomTimeline) =>
  actions.reduce(roomTimelineReducer, from);

const draft = (text: string, extra: Partial<SendDraft> = {}): SendDraft => ({ text, attachments: [], replySeq: null, ...extra });
const start = (clientMsgId: string, text = 'hi', force = false): RoomTimelineAction => ({
  type: 'sendStart',
  clientMsgId,
  senderId: 'me',
  draft: draft(text),
  force,
});
const answer = (clientMsgId: string, outcome: SendOutcome): RoomTimelineAction => ({ type: 'sendAnswer', clientMsgId, outcome });
const sent = (clientMsgId: string, message: Partial<ChatMessage>) => answer(clientMsgId, { kind: 'sent', message });
const failed = (clientMsgId: string) =>
  answer(clientMsgId, { kind: 'error', classification: { kind: 'generic', message: '메시지를 보내지 못했어요.' } });
const held = (clientMsgId: string) => answer(clientMsgId, { kind: 'soft_warn', hint: '', clientMsgId });
const echo = (clientMsgId: string, seq = 3, sender = 'me') => msg(seq, { client_msg_id: clientMsgId, sender_id: sender });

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
    const afterSend = run([start('k'), sent('k', msg(302))], anchored);
    expect(afterSend.messages).toBe(anchored.messages);
    expect(afterSend.ownSent?.message.seq).toBe(302);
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
  ])('sent: %s', (_name, reply, expected) => {
    const s = run([
      { type: 'firstPage', ...page(1, 2) },
      start('k'),
      sent('k', { id: 'x', ...reply } as Partial<ChatMessage>),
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

describe("the member's own message", () => {
  const live = (batch: ChatMessage[]): RoomTimelineAction => ({ type: 'live', batch });
  const base = run([{ type: 'firstPage', ...page(1, 2) }]);

  it.each<[string, RoomTimelineAction[], { seqs: number[]; late: boolean; copy: 'answer' | 'echo' }]>([
    ['the answer says it went out', [start('k'), sent('k', { seq: 3, id: 'srv' })], { seqs: [1, 2, 3], late: false, copy: 'answer' }],
    ['the answer wins over a copy that came first', [start('k'), live([echo('k')]), sent('k', { seq: 3, id: 'srv' })], { seqs: [1, 2, 3], late: false, copy: 'answer' }],
    ['the answer is lost but the copy came while it was outstanding', [start('k'), live([echo('k')]), failed('k')], { seqs: [1, 2, 3], late: false, copy: 'echo' }],
    ['the copy comes after the failure was shown', [start('k'), failed('k'), live([echo('k')])], { seqs: [1, 2, 3], late: true, copy: 'echo' }],
    ['the copy comes after the member edited the failed draft', [start('k'), failed('k'), { type: 'sendEdited' }, live([echo('k')])], { seqs: [1, 2, 3], late: true, copy: 'echo' }],
  ])('goes out once when %s', (_name, actions, want) => {
    const s = run(actions, base);
    expect(seqs(s)).toEqual(want.seqs);
    expect(s.ownSend).toBeNull();
    expect(s.ownSent).toMatchObject({ clientMsgId: 'k', draft: draft('hi'), late: want.late });
    expect(s.ownSent!.message.id).toBe(want.copy === 'answer' ? 'srv' : 'm3');
    // A later copy or answer of the same message changes nothing more.
    expect(run([live([echo('k')]), sent('k', { seq: 3 })], s).ownSent).toBe(s.ownSent);
  });

  it("takes no other member's row and no other key for its copy", () => {
    const failedOnce = run([start('k'), failed('k')], base);
    const s = run([live([echo('other', 3), echo('k', 4, 'someone')])], failedOnce);
    expect(s.ownSent).toBeNull();
    expect(s.ownSend).toMatchObject({ clientMsgId: 'k', phase: 'failed', hint: '메시지를 보내지 못했어요.', errorKind: 'generic' });
  });

  it('keeps one key across retries of the same draft, and one attempt at a time', () => {
    let s = run([start('k1', ' hi ')], base);
    expect(run([start('k2')], s)).toBe(s);
    // A late answer of another attempt is dropped.
    expect(run([sent('k0', { seq: 9 })], s)).toBe(s);
    s = run([failed('k1'), start('k2', 'hi')], s);
    expect(s.ownSend).toMatchObject({ clientMsgId: 'k1', phase: 'sending' });
    s = run([failed('k1'), start('k3', 'hi!')], s);
    expect(s.ownSend?.clientMsgId).toBe('k3');
    s = run([sent('k3', { seq: 3 }), start('k4', 'hi!')], s);
    expect(s.ownSend?.clientMsgId).toBe('k4');
  });

  it('forces a held message only as it was warned about, and an edit puts the hold aside', () => {
    const heldOnce = run([start('k'), held('k')], base);
    expect(heldOnce.ownSend).toMatchObject({ phase: 'held', hint: '전송이 보류되었습니다.' });
    expect(run([start('x', 'hi', true)], heldOnce).ownSend).toMatchObject({ clientMsgId: 'k', force: true });
    expect(run([start('x', 'hi?', true)], heldOnce).ownSend).toMatchObject({ clientMsgId: 'x', force: false });
    const edited = run([{ type: 'sendEdited' }], heldOnce);
    expect(edited.ownSend).toMatchObject({ phase: 'edited', hint: '' });
    expect(run([start('x', 'hi', true)], edited).ownSend).toMatchObject({ clientMsgId: 'k', force: false });
    expect(run([{ type: 'sendEdited' }], run([start('k')], base)).ownSend?.phase).toBe('sending');
  });

  it.each<[string, SendDraft, boolean]>([
    ['the same text with other spaces', draft('  hi \n'), true],
    ['other text', draft('hi!'), false],
    ['another reply', draft('hi', { replySeq: 4 }), false],
    ['a picture more', draft('hi', { attachments: ['blob:1'] }), false],
  ])('a draft with %s is the same message: %s', (_name, other, same) => {
    expect(sameDraft(draft('hi'), other)).toBe(same);
  });
});
