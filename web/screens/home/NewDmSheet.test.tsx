import { act, fireEvent, render, screen } from '@testing-library/react';
import type { MentionSuggestions } from '../../service/chatRecords';

const api = vi.hoisted(() => ({ getChatMentionSuggestions: vi.fn(), openDmRoom: vi.fn() }));
vi.mock('../../service/chatApi', () => ({ chatApi: api }));

import { NewDmSheet } from './NewDmSheet';
import { deferred } from '../../testing/deferred';

const users = { users: [{ userId: 'u2', nickname: '바람개비' }, { userId: 'u3', nickname: '바람소리' }] };

function draw() {
  const props = { onClose: vi.fn(), onOpened: vi.fn() };
  render(<NewDmSheet token="tok" {...props} />);
  return props;
}

function type(text: string) {
  fireEvent.change(screen.getByPlaceholderText('닉네임으로 검색'), { target: { value: text } });
}

async function pass(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

beforeEach(() => {
  vi.useFakeTimers();
  for (const f of Object.values(api)) f.mockReset();
  api.getChatMentionSuggestions.mockResolvedValue(users);
});
afterEach(() => vi.useRealTimers());

describe('NewDmSheet', () => {
  it('asks once for the full text after a pause in typing', async () => {
    draw();
    expect(screen.getByPlaceholderText('닉네임으로 검색')).toHaveFocus();
    expect(screen.getByText('두 글자 이상 입력해 주세요.')).toBeInTheDocument();
    for (const text of ['바', '바람', '바람개', '바람개비', ' 바람개비 ']) {
      type(text);
      await pass(100);
    }
    expect(api.getChatMentionSuggestions).not.toHaveBeenCalled();
    await pass(50);
    expect(api.getChatMentionSuggestions).toHaveBeenCalledTimes(1);
    expect(api.getChatMentionSuggestions).toHaveBeenCalledWith('tok', '바람개비');
    expect(screen.getByRole('button', { name: '바람개비' })).toBeInTheDocument();
  });

  it('goes back to the hint at once for one character, sending nothing', async () => {
    draw();
    type('바람');
    await pass(150);
    expect(screen.getByRole('button', { name: '바람소리' })).toBeInTheDocument();
    type('바');
    expect(screen.getByText('두 글자 이상 입력해 주세요.')).toBeInTheDocument();
    await pass(500);
    expect(api.getChatMentionSuggestions).toHaveBeenCalledTimes(1);
  });

  it('shows no stale answer, and a failure as no results', async () => {
    draw();
    const slow = deferred<MentionSuggestions>();
    api.getChatMentionSuggestions.mockReturnValueOnce(slow.promise).mockRejectedValueOnce(new Error('down'));
    type('바람');
    await pass(150);
    type('구름');
    await pass(150);
    expect(screen.getByText('검색 결과가 없어요.')).toBeInTheDocument();
    await act(async () => slow.resolve(users));
    expect(screen.queryByRole('button', { name: '바람개비' })).toBeNull();
    expect(screen.getByText('검색 결과가 없어요.')).toBeInTheDocument();
  });

  it('opens one conversation at a time and closes once it is open', async () => {
    const { onOpened, onClose } = draw();
    type('바람');
    await pass(150);
    const opening = deferred<unknown>();
    api.openDmRoom.mockReturnValueOnce(opening.promise);
    fireEvent.click(screen.getByRole('button', { name: '바람개비' }));
    expect(screen.getByRole('button', { name: '바람소리' })).toBeDisabled();
    fireEvent.click(screen.getByRole('button', { name: '바람소리' }));
    fireEvent.click(screen.getByRole('button', { name: '바람개비' }));
    expect(api.openDmRoom).toHaveBeenCalledTimes(1);
    await act(async () => opening.resolve({ roomId: 'dm:u1_u2', peer: { nickname: '' } }));
    expect(onOpened).toHaveBeenCalledWith({ roomId: 'dm:u1_u2', peerNickname: '바람개비' });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['dm_daily_limit_exceeded', '오늘 새로 시작할 수 있는 1:1 대화를 다 썼어요. 내일 다시 시도해 주세요.'],
    ['blocked', '지금은 이 회원과 대화할 수 없어요.'],
    ['target_not_found', '회원을 찾을 수 없어요.'],
    ['nickname_not_set', '모바일 앱에서 닉네임 설정을 마친 뒤 이용할 수 있어요.'],
    ['self_dm_not_allowed', '자기 자신과는 1:1 대화를 할 수 없어요.'],
    ['something_else', '지금은 처리하지 못했어요. 잠시 후 다시 시도해 주세요.'],
  ])('shows the failure %s inside the sheet and stays open', async (code, text) => {
    const { onOpened, onClose } = draw();
    type('바람');
    await pass(150);
    api.openDmRoom.mockRejectedValueOnce(Object.assign(new Error(code), { code }));
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: '바람개비' }));
    });
    expect(screen.getByRole('alert')).toHaveTextContent(text);
    expect(screen.getByRole('dialog', { name: '새 대화' })).toContainElement(screen.getByRole('alert'));
    expect(screen.getByRole('button', { name: '바람개비' })).toBeEnabled();
    expect(onOpened).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
  });

  it('closes from its close button', () => {
    const { onClose } = draw();
    fireEvent.click(screen.getByRole('button', { name: '닫기' }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
