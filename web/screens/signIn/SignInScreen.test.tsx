import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AuthContextValue } from '../../service/session';

const session = vi.hoisted(() => ({ value: null as unknown as AuthContextValue }));
vi.mock('../../service/session', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  useAuth: () => session.value,
}));
const shell = vi.hoisted(() => ({ openInBrowser: vi.fn() }));
vi.mock('../../shell', async (importOriginal) => ({ ...(await importOriginal<object>()), ...shell }));

import { LoginScreen } from './SignInScreen';
import { loginPageUrl } from '../../service/config';

const INACTIVE = '이 계정은 현재 이용할 수 없어요. 모바일 앱에서 상태를 확인해주세요.';
const BROWSER_ERROR =
  '브라우저를 열지 못했어요. 아래 "자동으로 돌아오지 않나요?"를 펼쳐 로그인 코드로 진행해 주세요.';

function withSession(fields: Partial<AuthContextValue> = {}) {
  session.value = {
    phase: 'loggedOut',
    token: null,
    profile: null,
    reason: null,
    loginError: null,
    submitTicket: vi.fn(() => new Promise<void>(() => {})),
    logout: vi.fn(),
    expireSession: vi.fn(),
    ...fields,
  } as AuthContextValue;
  return session.value;
}

beforeEach(() => shell.openInBrowser.mockReset().mockResolvedValue(undefined));
afterEach(() => vi.restoreAllMocks());

describe('sign-in variant', () => {
  it('shows the heading, browser button, hint and a closed code section', () => {
    withSession();
    render(<LoginScreen />);
    expect(screen.getByRole('heading', { level: 1, name: '소르바네홀드 채팅' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '브라우저로 로그인' })).toBeInTheDocument();
    expect(screen.getByText('브라우저에서 로그인하면 이 창으로 자동으로 돌아와요.')).toHaveClass('qb-login__hint');
    expect(screen.getByText('자동으로 돌아오지 않나요?').closest('details')).not.toHaveAttribute('open');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it.each([
    ['15 characters', 'a'.repeat(15), false],
    ['16 characters', 'a'.repeat(16), true],
    ['15 characters inside white space', `   ${'a'.repeat(15)}   `, false],
    ['16 characters inside white space', `  ${'a'.repeat(16)}\t`, true],
    ['a very long code', 'x'.repeat(300), true],
  ])('the confirm button with %s', async (_name, code, enabled) => {
    const { submitTicket } = withSession();
    const user = userEvent.setup();
    render(<LoginScreen />);
    await user.click(screen.getByText('자동으로 돌아오지 않나요?'));
    // Codes are pasted; typing 300 keys one by one only measures the machine's load.
    await user.click(screen.getByPlaceholderText('로그인 코드'));
    await user.paste(code);
    const confirm = screen.getByRole('button', { name: '확인' });
    if (enabled) {
      expect(confirm).toBeEnabled();
      await user.click(confirm);
      expect(submitTicket).toHaveBeenCalledWith(code);
    } else {
      expect(confirm).toBeDisabled();
    }
  });

  it('Enter does not submit; a press shows the check under way, and the code stays after confirming', async () => {
    let finish!: () => void;
    const { submitTicket } = withSession({ submitTicket: vi.fn(() => new Promise<void>((r) => (finish = r))) });
    const user = userEvent.setup();
    render(<LoginScreen />);
    await user.click(screen.getByText('자동으로 돌아오지 않나요?'));
    const field = screen.getByRole('textbox', { name: '로그인 코드' });
    await user.type(field, `${'k'.repeat(20)}{Enter}`);
    expect(submitTicket).not.toHaveBeenCalled();
    await user.click(screen.getByRole('button', { name: '확인' }));
    const busy = screen.getByRole('button', { name: '확인 중…' });
    expect(busy).toBeDisabled();
    await user.click(busy);
    expect(submitTicket).toHaveBeenCalledTimes(1);
    await act(async () => finish());
    expect(screen.getByRole('button', { name: '확인' })).toBeEnabled();
    expect(field).toHaveValue('k'.repeat(20));
  });

  it('editing the code takes its error line away; the next failure shows it again', async () => {
    const value = withSession({ loginError: '로그인 코드가 올바르지 않아요.', submitTicket: vi.fn(async () => undefined) });
    const user = userEvent.setup();
    const { rerender } = render(<LoginScreen />);
    await user.click(screen.getByText('자동으로 돌아오지 않나요?'));
    expect(screen.getByRole('alert')).toHaveTextContent('로그인 코드가 올바르지 않아요.');
    await user.type(screen.getByRole('textbox', { name: '로그인 코드' }), 'a'.repeat(16));
    expect(screen.queryByRole('alert')).toBeNull();
    await user.click(screen.getByRole('button', { name: '확인' }));
    expect(value.submitTicket).toHaveBeenCalled();
    rerender(<LoginScreen />);
    expect(screen.getByRole('alert')).toHaveTextContent('로그인 코드가 올바르지 않아요.');
  });

  it('opens the sign-in page, and shows the browser error above the session line when that fails', async () => {
    withSession({ loginError: '연결을 확인한 뒤 앱을 다시 실행해 주세요.' });
    const user = userEvent.setup();
    render(<LoginScreen />);
    await user.click(screen.getByRole('button', { name: '브라우저로 로그인' }));
    expect(shell.openInBrowser).toHaveBeenCalledWith(loginPageUrl);
    expect(screen.getAllByRole('alert').map((p) => p.textContent)).toEqual(['연결을 확인한 뒤 앱을 다시 실행해 주세요.']);

    shell.openInBrowser.mockRejectedValueOnce(new Error('no browser'));
    await user.click(screen.getByRole('button', { name: '브라우저로 로그인' }));
    const alerts = await screen.findAllByRole('alert');
    expect(alerts.map((p) => p.textContent)).toEqual([BROWSER_ERROR, '연결을 확인한 뒤 앱을 다시 실행해 주세요.']);
    alerts.forEach((p) => expect(p).toHaveClass('qb-login__error'));

    // A later successful attempt clears the browser error.
    await user.click(screen.getByRole('button', { name: '브라우저로 로그인' }));
    expect(screen.getAllByRole('alert')).toHaveLength(1);
  });
});

describe('notice variant', () => {
  it.each([
    ['onboarding_incomplete', '모바일 앱에서 닉네임 설정을 마친 뒤 이용할 수 있어요.'],
    ['account_inactive', INACTIVE],
    ['not_in_table', INACTIVE],
    [null, INACTIVE],
  ])('for reason %j shows only the heading and the notice', (reason, text) => {
    withSession({ phase: 'ineligible', reason, loginError: 'hidden' });
    const { container } = render(<LoginScreen />);
    expect(container.firstElementChild).toHaveClass('qb-login');
    expect(screen.getByRole('heading', { level: 1, name: '소르바네홀드 채팅' })).toBeInTheDocument();
    expect(screen.getByText(text)).toBeInTheDocument();
    expect(screen.queryByRole('button')).toBeNull();
    expect(screen.queryByRole('textbox')).toBeNull();
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
