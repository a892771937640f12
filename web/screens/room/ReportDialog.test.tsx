import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChatMessage } from '../../service/chatRecords';

const { api } = vi.hoisted(() => ({ api: { reportChatMessage: vi.fn() } }));
vi.mock('../../service/chatApi', () => ({ chatApi: api }));

import { ReportDialog } from './ReportDialog';
import { apiError } from '../../testing/apiError';

const message = { id: 'm7', seq: 7, content: 'x', sender_id: 'u1', sender_nickname: '달' } as ChatMessage;

function open() {
  const props = { onClose: vi.fn(), onDone: vi.fn(), onRoomError: vi.fn() };
  render(<ReportDialog message={message} token="tok" {...props} />);
  return props;
}
const submit = () => screen.getByRole('button', { name: /신고하기|접수 중/ });

beforeEach(() => {
  api.reportChatMessage.mockReset();
});

describe('ReportDialog', () => {
  it('sends the chosen reason; while it runs the button is busy and a second press does nothing', async () => {
    let finish!: () => void;
    api.reportChatMessage.mockReturnValue(new Promise<void>((r) => (finish = r)));
    const props = open();
    expect(screen.getByRole('dialog', { name: '메시지 신고' })).toHaveTextContent('달님의 메시지를 신고합니다. 사유를 선택해주세요.');
    expect(screen.getByRole('radio', { name: '음란·선정적 내용' })).toBeChecked();
    fireEvent.click(screen.getByRole('radio', { name: '사기·사칭' }));
    fireEvent.click(submit());
    expect(submit()).toHaveTextContent('접수 중…');
    expect(submit()).toBeDisabled();
    fireEvent.click(submit());
    expect(api.reportChatMessage).toHaveBeenCalledTimes(1);
    expect(api.reportChatMessage).toHaveBeenCalledWith('tok', 'm7', 'fraud');
    await act(async () => finish());
    expect(props.onDone).toHaveBeenCalledWith('신고가 접수되었어요');
    expect(props.onClose).toHaveBeenCalled();
  });

  it.each([
    [apiError(409), '이미 신고한 메시지예요.'],
    [apiError(429), '신고는 분당 1회만 가능해요.'],
    [new Error('network'), '신고를 접수하지 못했어요. 잠시 후 다시 시도해주세요.'],
  ])('a refusal stays open with its text and allows another try', async (error, text) => {
    api.reportChatMessage.mockRejectedValue(error);
    const props = open();
    fireEvent.click(submit());
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
    expect(props.onClose).not.toHaveBeenCalled();
    expect(props.onRoomError).toHaveBeenCalledWith(error);
    expect(submit()).toBeEnabled();
    expect(submit()).toHaveTextContent('신고하기');
  });

  it('Escape and a press on the backdrop close it; a press inside does not', () => {
    const props = open();
    fireEvent.mouseDown(screen.getByRole('dialog'));
    expect(props.onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(document.querySelector('.qb-dialog-backdrop')!);
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(props.onClose).toHaveBeenCalledTimes(2);
  });

  it('keeps the focus inside: Tab wraps both ways, a busy submit is skipped, and the focus comes back on closing', async () => {
    const opener = document.createElement('button');
    document.body.appendChild(opener);
    opener.focus();
    api.reportChatMessage.mockReturnValue(new Promise(() => undefined));
    const { unmount } = render(<ReportDialog message={message} token="tok" onClose={vi.fn()} onDone={vi.fn()} onRoomError={vi.fn()} />);
    const first = screen.getByRole('radio', { name: '음란·선정적 내용' });
    expect(first).toHaveFocus();
    fireEvent.keyDown(document, { key: 'Tab', shiftKey: true });
    expect(submit()).toHaveFocus();
    fireEvent.keyDown(document, { key: 'Tab' });
    expect(first).toHaveFocus();
    // Focus that escapes by another route is pulled back.
    opener.focus();
    expect(first).toHaveFocus();
    fireEvent.click(submit());
    await waitFor(() => expect(submit()).toBeDisabled());
    screen.getByRole('button', { name: '취소' }).focus();
    fireEvent.keyDown(document, { key: 'Tab' });
    expect(first).toHaveFocus();
    unmount();
    expect(opener).toHaveFocus();
    opener.remove();
  });

  it('a checked radio other than the first is the group\'s one stop: Shift+Tab from it goes to the last control', () => {
    render(<ReportDialog message={message} token="tok" onClose={vi.fn()} onDone={vi.fn()} onRoomError={vi.fn()} />);
    const third = screen.getByRole('radio', { name: '사기·사칭' });
    fireEvent.click(third);
    third.focus();
    fireEvent.keyDown(document, { key: 'Tab', shiftKey: true });
    expect(submit()).toHaveFocus();
    fireEvent.keyDown(document, { key: 'Tab' });
    expect(third).toHaveFocus();
  });
});
