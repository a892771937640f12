// Behaviour of the list that does not need real layout: edge requests and their spacing, jumps
// asked for rows that are not loaded, and visible ranges. Scrolling and
// positioning themselves are checked in a real browser (e2e/room).
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ChatMessage } from '../../service/chatRecords';
import { visibleSeqRange } from './listRows';
import { MessageList } from './MessageList';

const msg = (seq: number, extra: Partial<ChatMessage> = {}): ChatMessage =>
  ({
    id: `m${seq}`,
    seq,
    sender_id: 'u1',
    sender_nickname: '달',
    sender_avatar_url: null,
    content: `#${seq}`,
    media: [],
    mentions: [],
    reply_to: null,
    created_at: '2026-01-01T00:00:00.000Z',
    ...extra,
  }) as ChatMessage;

function scrollTo(list: HTMLElement, top: number) {
  Object.defineProperty(list, 'scrollTop', { configurable: true, value: top, writable: true });
  fireEvent.scroll(list);
}

afterEach(() => vi.useRealTimers());

describe('edge requests', () => {
  it('asks for older rows near the top at most once a second, and for newer ones only when anchored', () => {
    vi.useFakeTimers({ now: 10_000 });
    const onLoadOlder = vi.fn();
    const onLoadNewer = vi.fn();
    const { rerender } = render(
      <MessageList messages={[msg(1), msg(2)]} currentUserId="me" onLoadOlder={onLoadOlder} onLoadNewer={onLoadNewer} viewMode="live" />,
    );
    const list = screen.getByRole('list');
    // jsdom has no layout: every distance from the bottom is 0, so the bottom is always near
    scrollTo(list, 0);
    scrollTo(list, 10);
    expect(onLoadOlder).toHaveBeenCalledOnce();
    expect(onLoadNewer).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1000);
    scrollTo(list, 0);
    expect(onLoadOlder).toHaveBeenCalledTimes(2);
    scrollTo(list, 61);
    vi.advanceTimersByTime(1000);
    scrollTo(list, 61);
    expect(onLoadOlder).toHaveBeenCalledTimes(2);

    rerender(
      <MessageList messages={[msg(1), msg(2)]} currentUserId="me" onLoadOlder={onLoadOlder} onLoadNewer={onLoadNewer} viewMode="anchored" />,
    );
    scrollTo(list, 100);
    scrollTo(list, 100);
    expect(onLoadNewer).toHaveBeenCalledOnce();
  });
});

describe('jumps', () => {
  it('hands a quote whose message is not loaded to the room, and flashes a loaded one', () => {
    vi.useFakeTimers();
    const onQuoteJump = vi.fn();
    const quoting = (seq: number, target: number) =>
      msg(seq, { reply_to: { seq: target, sender_id: 'u2', sender_nickname: '별', excerpt: 'x', has_media: false, media_kind: null } });
    render(<MessageList messages={[msg(5), quoting(6, 5), quoting(7, 1)]} currentUserId="me" onQuoteJump={onQuoteJump} />);
    const [toLoaded, toMissing] = screen.getAllByRole('button', { name: '원본 메시지로 이동' });
    fireEvent.click(toMissing);
    expect(onQuoteJump).toHaveBeenCalledWith(1);
    fireEvent.click(toLoaded);
    expect(onQuoteJump).toHaveBeenCalledOnce();
    const row = document.querySelector('li[data-seq="5"]')!;
    expect(row).toHaveClass('message--flash');
    act(() => vi.advanceTimersByTime(1500));
    expect(row).not.toHaveClass('message--flash');
  });

  it('consumes a pending jump whether or not its row is present', () => {
    const onJumpConsumed = vi.fn();
    const { rerender } = render(
      <MessageList messages={[msg(1)]} currentUserId="me" pendingJumpSeq={99} onJumpConsumed={onJumpConsumed} />,
    );
    expect(onJumpConsumed).toHaveBeenCalledOnce();
    expect(document.querySelector('.message--flash')).toBeNull();
    rerender(<MessageList messages={[msg(1)]} currentUserId="me" pendingJumpSeq={1} onJumpConsumed={onJumpConsumed} />);
    expect(onJumpConsumed).toHaveBeenCalledTimes(2);
    expect(document.querySelector('li[data-seq="1"]')).toHaveClass('message--flash');
  });
});

describe('visibleSeqRange', () => {
  const box = (top: number, bottom: number) => ({ top, bottom, height: bottom - top }) as DOMRect;
  function listWith(rows: [string | null, number, number][], height = 100) {
    const ul = document.createElement('ul');
    ul.getBoundingClientRect = () => box(0, height);
    for (const [seq, top, bottom] of rows) {
      const li = document.createElement('li');
      if (seq !== null) li.setAttribute('data-seq', seq);
      li.getBoundingClientRect = () => box(top, bottom);
      ul.append(li);
    }
    return ul;
  }

  it.each([
    ['rows partly inside count, rows outside do not', [['1', -50, 0], ['2', -10, 20], ['3', 20, 80], ['4', 90, 120], ['5', 100, 130]], { minSeq: 2, maxSeq: 4 }],
    ['separators carry no seq', [[null, 0, 10], ['7', 10, 50], [null, 50, 60]], { minSeq: 7, maxSeq: 7 }],
    ['nothing visible', [['1', -30, -1]], null],
  ] as const)('%s', (_name, rows, expected) => {
    expect(visibleSeqRange(listWith(rows as unknown as [string | null, number, number][]))).toEqual(expected);
  });

  it('reports nothing for a list of zero height', () => {
    expect(visibleSeqRange(listWith([['1', 0, 10]], 0))).toBeNull();
  });
});
