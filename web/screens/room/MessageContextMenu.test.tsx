import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChatMessage } from '../../service/chatRecords';

const { api } = vi.hoisted(() => ({ api: { deleteChatMessage: vi.fn(), toggleChatReaction: vi.fn() } }));
vi.mock('../../service/chatApi', () => ({ chatApi: api }));

import { MessageContextMenu, type MessageContextMenuProps } from './MessageContextMenu';
import { apiError } from '../../testing/apiError';

const message = { id: 'm7', seq: 7, content: '안녕', sender_id: 'u1', sender_nickname: '달', reaction_count: 2 } as ChatMessage;

function open(extra: Partial<MessageContextMenuProps> = {}) {
  const props: MessageContextMenuProps = {
    message,
    position: { x: 20, y: 30 },
    isOwn: true,
    token: 'tok',
    onClose: vi.fn(),
    onReply: vi.fn(),
    onReacted: vi.fn(),
    onDeleted: vi.fn(),
    onReport: vi.fn(),
    onNotice: vi.fn(),
    onRoomError: vi.fn(),
    onStartDm: vi.fn(),
    confirm: vi.fn(async () => true),
    ...extra,
  };
  render(<MessageContextMenu {...props} />);
  return props;
}

beforeEach(() => {
  api.deleteChatMessage.mockReset();
  api.toggleChatReaction.mockReset();
});

describe('MessageContextMenu', () => {
  it('opens at the click inside the window, with its entries as menu items', () => {
    open();
    const menu = screen.getByRole('menu', { name: '메시지 메뉴' });
    expect(menu).toHaveStyle({ left: '20px', top: '30px' });
    expect(screen.getAllByRole('menuitem').map((b) => b.textContent)).toEqual(['답장', '복사', '하트', '신고', '삭제']);
    expect(screen.getByRole('menuitem', { name: '삭제' })).toHaveClass('msg-menu__item--danger');
  });

  it('declining the delete question sends nothing and keeps the row', async () => {
    const props = open({ confirm: vi.fn(async () => false) });
    fireEvent.click(screen.getByRole('menuitem', { name: '삭제' }));
    expect(props.onClose).toHaveBeenCalled();
    await waitFor(() => expect(props.confirm).toHaveBeenCalledWith('이 메시지를 삭제할까요?'));
    await Promise.resolve();
    expect(api.deleteChatMessage).not.toHaveBeenCalled();
    expect(props.onDeleted).not.toHaveBeenCalled();
  });

  it('a confirmed delete removes the answered seq', async () => {
    api.deleteChatMessage.mockResolvedValue({ seq: 7 });
    const props = open();
    fireEvent.click(screen.getByRole('menuitem', { name: '삭제' }));
    await waitFor(() => expect(props.onDeleted).toHaveBeenCalledWith(7));
    expect(api.deleteChatMessage).toHaveBeenCalledWith('tok', 'm7');
  });

  it('a failed delete keeps the row and says why', async () => {
    const error = apiError(403, 'not_message_owner');
    api.deleteChatMessage.mockRejectedValue(error);
    const props = open();
    fireEvent.click(screen.getByRole('menuitem', { name: '삭제' }));
    await waitFor(() => expect(props.onNotice).toHaveBeenCalledWith('본인이 보낸 메시지만 삭제할 수 있어요.'));
    expect(props.onRoomError).toHaveBeenCalledWith(error);
    expect(props.onDeleted).not.toHaveBeenCalled();
  });

  it('reply, report and 1:1 hand the message on', () => {
    const props = open({ isOwn: false });
    fireEvent.click(screen.getByRole('menuitem', { name: '답장' }));
    fireEvent.click(screen.getByRole('menuitem', { name: '신고' }));
    fireEvent.click(screen.getByRole('menuitem', { name: '1:1 대화' }));
    expect(props.onReply).toHaveBeenCalledWith(message);
    expect(props.onReport).toHaveBeenCalledWith(message);
    expect(props.onStartDm).toHaveBeenCalledWith('u1', '달');
  });

  it('copy writes the text; a refused clipboard is ignored', async () => {
    const writeText = vi.fn(async () => {
      throw new Error('denied');
    });
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    const props = open();
    fireEvent.click(screen.getByRole('menuitem', { name: '복사' }));
    expect(writeText).toHaveBeenCalledWith('안녕');
    await Promise.resolve();
    expect(props.onNotice).not.toHaveBeenCalled();
  });

  it('opens on its first entry; the arrows wrap, Home and End go to the ends', () => {
    open();
    expect(screen.getByRole('menuitem', { name: '답장' })).toHaveFocus();
    const steps: [string, string][] = [
      ['ArrowDown', '복사'],
      ['ArrowUp', '답장'],
      ['ArrowUp', '삭제'],
      ['ArrowDown', '답장'],
      ['End', '삭제'],
      ['Home', '답장'],
    ];
    for (const [key, entry] of steps) {
      const passed = fireEvent.keyDown(document.activeElement!, { key });
      expect(passed, key).toBe(false);
      expect(screen.getByRole('menuitem', { name: entry }), `${key} to ${entry}`).toHaveFocus();
    }
    // Keys of an input-method composition and other keys are left alone.
    expect(fireEvent.keyDown(document.activeElement!, { key: 'ArrowDown', isComposing: true })).toBe(true);
    expect(fireEvent.keyDown(document.activeElement!, { key: 'a' })).toBe(true);
    expect(screen.getByRole('menuitem', { name: '답장' })).toHaveFocus();
  });

  it('Tab closes the menu and gives the focus to the row that opened it, for the browser to move on from', () => {
    const opener = document.createElement('li');
    opener.tabIndex = 0;
    document.body.append(opener);
    opener.focus();
    const props = open();
    expect(screen.getByRole('menuitem', { name: '답장' })).toHaveFocus();
    expect(fireEvent.keyDown(document.activeElement!, { key: 'Tab', shiftKey: true })).toBe(true);
    expect(props.onClose).toHaveBeenCalledTimes(1);
    expect(opener).toHaveFocus();
    opener.remove();
  });

  it('Escape closes only the menu; a press outside closes it, one inside does not', () => {
    const props = open();
    const behind = vi.fn();
    document.addEventListener('keydown', behind);
    fireEvent.keyDown(document.body, { key: 'Escape' });
    document.removeEventListener('keydown', behind);
    expect(props.onClose).toHaveBeenCalledTimes(1);
    expect(behind).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByRole('menu'));
    expect(props.onClose).toHaveBeenCalledTimes(1);
    fireEvent.mouseDown(document.body);
    expect(props.onClose).toHaveBeenCalledTimes(2);
  });
});
