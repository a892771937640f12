import { act, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { AuthContextValue } from '../../service/session';

const session = vi.hoisted(() => ({ value: null as unknown as Partial<AuthContextValue> }));
vi.mock('../../service/session', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  useAuth: () => ({ submitTicket: vi.fn(), logout: vi.fn(), expireSession: vi.fn(), reason: null, loginError: null, ...session.value }),
}));

import { App, mountApp } from './AppRoot';

const profile = { user_id: 'u1', nickname: '하늘', avatar_url: null };

afterEach(() => {
  document.body.innerHTML = '';
});

describe('App', () => {
  it.each([
    ['ready', { phase: 'ready', token: 't', profile }, '채팅'],
    ['ready without a profile', { phase: 'ready', token: 't', profile: null }, '브라우저로 로그인'],
    ['ready without a token', { phase: 'ready', token: null, profile }, '브라우저로 로그인'],
    ['signed out', { phase: 'loggedOut', token: null, profile: null }, '브라우저로 로그인'],
  ] as const)('%s', (_name, state, text) => {
    session.value = state as Partial<AuthContextValue>;
    const { container } = render(<App />);
    expect(container.firstElementChild).toHaveClass('qb-shell');
    expect(screen.getByText(text)).toBeInTheDocument();
  });

  it('shows the loading text in the start shell, not the sign-in screen, while loading', () => {
    session.value = { phase: 'loading' };
    const { container } = render(<App />);
    expect(container.firstElementChild).toHaveClass('qb-shell');
    expect(screen.getByRole('status')).toHaveTextContent(/^불러오는 중\u2026$/);
    expect(screen.queryByText('브라우저로 로그인')).toBeNull();
  });

  it('shows the notice variant for an ineligible account', () => {
    session.value = { phase: 'ineligible', token: 't', profile, reason: 'onboarding_incomplete' };
    render(<App />);
    expect(screen.getByText('모바일 앱에서 닉네임 설정을 마친 뒤 이용할 수 있어요.')).toBeInTheDocument();
    expect(screen.queryByRole('button')).toBeNull();
  });
});

describe('mountApp', () => {
  it('renders into #root and cancels the default of dropped files without stopping them', async () => {
    session.value = { phase: 'loading' };
    document.body.innerHTML = '<div id="root"></div><div id="zone"></div>';
    await act(async () => mountApp(document));
    expect(screen.getByRole('status')).toHaveTextContent('불러오는 중…');
    const zoneSaw = vi.fn();
    document.getElementById('zone')!.addEventListener('drop', zoneSaw);
    for (const type of ['dragover', 'drop']) {
      const event = new Event(type, { bubbles: true, cancelable: true });
      document.getElementById('zone')!.dispatchEvent(event);
      expect(event.defaultPrevented).toBe(true);
    }
    expect(zoneSaw).toHaveBeenCalledTimes(1);
  });
});
