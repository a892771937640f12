import { fireEvent, render, screen } from '@testing-library/react';
import type { ChatMessage } from '../../service/chatRecords';
import { MessageItem, type MessageItemProps } from './MessageItem';

vi.mock('../../shell', () => ({ inShell: false, openInBrowser: vi.fn(), copyImagePng: vi.fn(), saveImageDialog: vi.fn() }));

const base = new Date(2024, 2, 9, 15, 5, 0).getTime();

function msg(over: Partial<ChatMessage> = {}): ChatMessage {
  return {
    id: 'm1',
    seq: 10,
    room_id: 'global',
    sender_id: 'u2',
    sender_nickname: '하늘',
    sender_avatar_url: null,
    content: '안녕',
    media: [],
    media_expired: false,
    mentions: [],
    reply_to: null,
    created_at: new Date(base).toISOString(),
    client_msg_id: 'c1',
    sender_level: null,
    sender_title: null,
    sender_weekly_badge: null,
    ...over,
  };
}

function draw(props: Partial<MessageItemProps> & { m: ChatMessage }) {
  return render(
    <ul>
      <MessageItem own={false} readDisplayMode="count" isDmRoom={false} imageSaveAllowed {...props} />
    </ul>,
  );
}

const image = (path: string) => ({ path, width: 100, height: 80, blur: '' });

describe('MessageItem', () => {
  it.each([
    [59_000, true],
    [60_000, false],
    [-5_000, true],
  ])('a message %i ms after the same sender groups: %s', (gap, grouped) => {
    const prev = msg({ seq: 9 });
    const m = msg({ created_at: new Date(base + gap).toISOString() });
    const { container } = draw({ m, prev });
    const row = container.querySelector('li.message')!;
    expect(row.classList.contains('message--grouped')).toBe(grouped);
    expect(container.querySelector('.msg-nickname') === null).toBe(grouped);
    expect(container.querySelector('.msg-datesep')).toBeNull();
  });

  it('does not group across midnight and draws a date separator', () => {
    const prev = msg({ created_at: new Date(2024, 2, 8, 23, 59, 50).toISOString() });
    const m = msg({ created_at: new Date(2024, 2, 9, 0, 0, 10).toISOString() });
    const { container } = draw({ m, prev });
    expect(container.querySelector('.msg-datesep')).toHaveTextContent('2024년 3월 9일');
    expect(container.querySelector('li.message')).not.toHaveClass('message--grouped');
  });

  it('draws the unread divider before the row when it is the anchor', () => {
    const { container } = draw({ m: msg(), prev: msg({ seq: 9 }), isAnchor: true });
    const items = [...container.querySelectorAll('li')].map((li) => li.className);
    expect(items).toEqual(['msg-unread-divider', 'message message--other message--grouped']);
  });

  it('draws a system message as a chip outside one-to-one rooms only', () => {
    const system = msg({ sender_id: '000000000000000000000000', content: '공지' });
    const { container, unmount } = draw({ m: system });
    expect(screen.getByLabelText('시스템 메시지')).toHaveClass('msg-system');
    expect(container.querySelector('.msg-system__chip')).toHaveTextContent('공지');
    unmount();
    const dm = draw({ m: system, isDmRoom: true });
    expect(dm.container.querySelector('li.message')).not.toBeNull();
  });

  it.each([
    ['dm', true, undefined, '1'],
    ['dm', true, 1, null],
    ['count', false, 3, '읽음 3'],
    ['count', false, 0, null],
  ] as const)('read text in %s mode (own %s, count %s)', (mode, own, readCount, expected) => {
    const { container } = draw({ m: msg(), own, readDisplayMode: mode, readCount, isDmRoom: mode === 'dm' });
    expect(container.querySelector('.msg-readcount')?.textContent ?? null).toBe(expected);
  });

  it('draws media without text without a bubble, and images inside the bubble above text', () => {
    const sign = (p: string) => `https://m/${p}`;
    const onImageClick = vi.fn();
    const { container, unmount } = draw({ m: msg({ content: '', media: [image('a'), image('b')] }), signUrl: sign, onImageClick });
    expect(container.querySelector('.bubble')).toBeNull();
    expect(container.querySelectorAll('.msg-stack .msg-media__img')).toHaveLength(2);
    fireEvent.click(screen.getAllByRole('button', { name: '이미지 크게 보기' })[0]);
    expect(onImageClick).toHaveBeenCalledWith('https://m/a');
    unmount();
    const withText = draw({ m: msg({ content: '사진', media: [image('a')] }) });
    const bubble = withText.container.querySelector('.bubble')!;
    expect(bubble.firstElementChild).toHaveClass('msg-media');
    expect(screen.getByRole('img', { name: '이미지 불러오는 중' })).toBeInTheDocument();
  });

  it('shows only the expiry note for expired media', () => {
    const { container } = draw({ m: msg({ content: '', media: [image('a'), { ...image('v'), type: 'video' }], media_expired: true }) });
    expect(container.querySelector('.msg-media')).toHaveTextContent('보관 기간이 지난 미디어');
    expect(container.querySelectorAll('.msg-media__img, .msg-media__pending')).toHaveLength(0);
  });

  it('labels a video with its duration or with 동영상', () => {
    const onVideoClick = vi.fn();
    const video = { path: 'v1', poster_path: 'p1', type: 'video', width: 0, height: 0, blur: '' };
    draw({ m: msg({ content: '', media: [{ ...video, duration: 65 }, { ...video, path: 'v2' }] }), onVideoClick, signUrl: (p) => `https://m/${p}` });
    fireEvent.click(screen.getByRole('button', { name: '동영상 재생, 1:05' }));
    expect(onVideoClick).toHaveBeenCalledWith('v1');
    expect(screen.getByRole('button', { name: '동영상 재생' })).toHaveTextContent('동영상');
  });

  it.each([
    [undefined, false],
    [0, false],
    [2, true],
  ])('heart button with reaction_count %s: %s', (count, present) => {
    const onToggleReaction = vi.fn();
    draw({ m: msg({ reaction_count: count, reacted: true }), onToggleReaction });
    const button = screen.queryByRole('button', { name: /좋아요/ });
    expect(button !== null).toBe(present);
    if (button) {
      expect(button).toHaveAccessibleName('좋아요 취소, 현재 2명');
      expect(button).toHaveAttribute('aria-pressed', 'true');
      fireEvent.click(button);
      expect(onToggleReaction).toHaveBeenCalled();
    }
  });

  it('quotes the replied message and jumps to it', () => {
    const onQuoteClick = vi.fn();
    const reply = { seq: 4, sender_id: 'u3', sender_nickname: '바다', excerpt: '', has_media: true, media_kind: 'image' as const };
    draw({ m: msg({ reply_to: reply }), onQuoteClick });
    const quote = screen.getByRole('button', { name: '원본 메시지로 이동' });
    expect(quote).toHaveTextContent('바다에게 답장사진');
    fireEvent.click(quote);
    expect(onQuoteClick).toHaveBeenCalledWith(4);
  });

  it('hands the right-click position to the context menu', () => {
    const onContextMenu = vi.fn();
    const { container } = draw({ m: msg(), own: true, onContextMenu });
    const row = container.querySelector('li.message--mine')!;
    expect(row).toHaveAttribute('data-own', 'true');
    fireEvent.contextMenu(row, { clientX: 30, clientY: 40 });
    expect(onContextMenu).toHaveBeenCalledWith(expect.objectContaining({ id: 'm1' }), { x: 30, y: 40 });
  });

  it('a row with a menu takes the focus and opens it with the context-menu key or Shift+F10 at its bubble', () => {
    const onContextMenu = vi.fn();
    const onToggleReaction = vi.fn();
    const { container } = draw({ m: msg({ reaction_count: 2 }), onContextMenu, onToggleReaction });
    const row = container.querySelector<HTMLElement>('li.message')!;
    expect(row.tabIndex).toBe(0);
    const bubble = row.querySelector('.bubble')!;
    bubble.getBoundingClientRect = () => ({ left: 50, bottom: 90 }) as DOMRect;
    fireEvent.keyDown(row, { key: 'ContextMenu' });
    fireEvent.keyDown(row, { key: 'F10', shiftKey: true });
    fireEvent.keyDown(row, { key: 'F10' });
    // A key meant for a control inside the row stays with it.
    fireEvent.keyDown(screen.getByRole('button', { name: /좋아요/ }), { key: 'ContextMenu' });
    expect(onContextMenu.mock.calls).toEqual([
      [expect.objectContaining({ id: 'm1' }), { x: 50, y: 90 }],
      [expect.objectContaining({ id: 'm1' }), { x: 50, y: 90 }],
    ]);
  });

  it('a row without a menu takes no Tab stop', () => {
    const { container } = draw({ m: msg() });
    expect(container.querySelector('li.message')).not.toHaveAttribute('tabindex');
  });
});
