import { act, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

const api = vi.hoisted(() => ({ getDesktopSession: vi.fn(() => new Promise(() => {})) }));
vi.mock('../../service/apiClient', async (importOriginal) => ({ ...(await importOriginal<object>()), ...api }));

import { mountApp } from './AppRoot';
import { signedOutMarkup, startShellMarkup } from './startMarkup';

// The page as the build writes it: the start shell, then #root holding the signed-out screen.
function loadBuiltPage() {
  document.body.innerHTML = `${startShellMarkup()}\n<div id="root">${signedOutMarkup()}</div>`;
}

afterEach(() => {
  document.body.innerHTML = '';
  vi.restoreAllMocks();
});

describe('the first render and the prerendered page', () => {
  it('keeps the prerendered sign-in screen when no token is stored', async () => {
    loadBuiltPage();
    const errors = vi.spyOn(console, 'error');
    const screenBefore = document.querySelector('.qb-login');
    const fieldBefore = screen.getByLabelText('로그인 코드');
    await act(async () => mountApp(document));

    expect(document.getElementById('qb-start')).toBeNull();
    expect(document.querySelector('.qb-login')).toBe(screenBefore);
    expect(screen.getByLabelText('로그인 코드')).toBe(fieldBefore);
    expect(document.querySelector('[aria-busy]')).toBeNull();
    expect(errors).not.toHaveBeenCalled();
    // The kept markup is React's now: typing a code enables the confirm button.
    fireEvent.change(fieldBefore, { target: { value: 'A'.repeat(40) } });
    expect(screen.getByRole('button', { name: '확인' })).toBeEnabled();
  });

  it('shows the loading text, never the sign-in screen, before and while a stored token is checked', async () => {
    localStorage.setItem('desktop_jwt', 'stored-token');
    loadBuiltPage();
    // Before any script: the page's own start shell already holds the text.
    expect(document.querySelector('#qb-start [role="status"]')).toHaveTextContent('불러오는 중…');
    await act(async () => mountApp(document));

    expect(api.getDesktopSession).toHaveBeenCalledWith('stored-token');
    expect(document.getElementById('qb-start')).toBeNull();
    expect(document.querySelector('.qb-login')).toBeNull();
    expect(document.querySelector('#root > .qb-shell > .qb-home [role="status"]')).toHaveTextContent('불러오는 중…');
    expect(screen.queryByText('브라우저로 로그인')).toBeNull();
  });

  it('renders the sign-in screen with the offline notice when the store cannot be read', async () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('storage is off');
    });
    loadBuiltPage();
    await act(async () => mountApp(document));

    expect(document.getElementById('qb-start')).toBeNull();
    expect(document.querySelectorAll('.qb-login')).toHaveLength(1);
    expect(screen.getByRole('alert')).toHaveTextContent('연결을 확인한 뒤 앱을 다시 실행해 주세요.');
  });
});
