import { StrictMode } from 'react';
import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from './apiClient';
import type { AuthContextValue } from './session';
import { deferred } from '../testing/deferred';

const api = vi.hoisted(() => ({
  exchangeTicket: vi.fn(),
  getDesktopSession: vi.fn(),
  refreshDesktopJwt: vi.fn(),
}));
vi.mock('./apiClient', async (importOriginal) => ({ ...(await importOriginal<object>()), ...api }));

const OFFLINE = '연결을 확인한 뒤 앱을 다시 실행해 주세요.';
const TWELVE_HOURS = 43_200_000;
const profile = { user_id: 'u1', nickname: '하늘', avatar_url: null };
const eligible = { eligible: true, profile };
const ticket = (c: string) => c.repeat(20);

const settle = () =>
  act(async () => {
    for (let i = 0; i < 30; i++) await Promise.resolve();
  });

let auth: AuthContextValue;

async function mount(options: { strict?: boolean } = {}) {
  const { AuthProvider, useAuth } = await import('./session');
  function Probe() {
    auth = useAuth();
    return null;
  }
  const tree = (
    <AuthProvider>
      <Probe />
    </AuthProvider>
  );
  const view = render(options.strict ? <StrictMode>{tree}</StrictMode> : tree);
  await settle();
  return view;
}

const stored = () => localStorage.getItem('desktop_jwt');

beforeEach(() => {
  vi.resetModules();
  api.exchangeTicket.mockReset();
  api.getDesktopSession.mockReset().mockResolvedValue(eligible);
  api.refreshDesktopJwt.mockReset().mockReturnValue(new Promise(() => {}));
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('start-up check', () => {
  it('with no stored token is signed out without a line and asks nothing', async () => {
    await mount();
    expect(auth).toMatchObject({ phase: 'loggedOut', loginError: null, token: null });
    expect(api.getDesktopSession).not.toHaveBeenCalled();
  });

  it.each([
    ['eligible', () => Promise.resolve(eligible), { phase: 'ready', token: 'old', loginError: null }, 'old'],
    [
      'ineligible',
      () => Promise.resolve({ eligible: false, profile, reason: 'account_inactive' }),
      { phase: 'ineligible', token: 'old', reason: 'account_inactive' },
      'old',
    ],
    ['refused with 401', () => Promise.reject(new ApiError('x', 401)), { phase: 'loggedOut', loginError: null }, null],
    ['refused with 403', () => Promise.reject(new ApiError('x', 403)), { phase: 'loggedOut', loginError: null }, null],
    ['a 500', () => Promise.reject(new ApiError('x', 500)), { phase: 'loggedOut', loginError: OFFLINE }, 'old'],
    [
      'no connection',
      () => Promise.reject(new TypeError('Failed to fetch')),
      { phase: 'loggedOut', loginError: OFFLINE },
      'old',
    ],
  ])('answered %s', async (_name, answer, state, left) => {
    localStorage.setItem('desktop_jwt', 'old');
    api.getDesktopSession.mockImplementation(answer);
    await mount();
    expect(api.getDesktopSession).toHaveBeenCalledWith('old');
    expect(auth).toMatchObject(state);
    expect(stored()).toBe(left);
  });

  it('treats a token store that cannot be read like an unreachable service and deletes nothing', async () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('storage broken');
    });
    const remove = vi.spyOn(Storage.prototype, 'removeItem');
    await mount();
    expect(auth).toMatchObject({ phase: 'loggedOut', loginError: OFFLINE });
    expect(remove).not.toHaveBeenCalled();
  });

  it('treats a failed save after a good check like an unreachable service', async () => {
    localStorage.setItem('desktop_jwt', 'old');
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('quota');
    });
    await mount();
    expect(auth).toMatchObject({ phase: 'loggedOut', loginError: OFFLINE });
    expect(stored()).toBe('old');
  });

  it('does not refresh an ineligible account', async () => {
    localStorage.setItem('desktop_jwt', 'old');
    api.getDesktopSession.mockResolvedValue({ eligible: false, profile, reason: 'x' });
    await mount();
    expect(api.refreshDesktopJwt).not.toHaveBeenCalled();
  });
});

describe('signing in with a ticket', () => {
  it('exchanges the trimmed text, checks the new token and stores it', async () => {
    await mount();
    api.exchangeTicket.mockResolvedValue({ desktop_jwt: 'fresh' });
    await act(() => auth.submitTicket(`  ${ticket('a')}\n`));
    expect(api.exchangeTicket).toHaveBeenCalledWith(ticket('a'));
    expect(api.getDesktopSession).toHaveBeenCalledWith('fresh');
    expect(auth).toMatchObject({ phase: 'ready', token: 'fresh', profile });
    expect(stored()).toBe('fresh');
  });

  it.each([[{}], [{ desktop_jwt: '' }], [{ desktop_jwt: 42 }]])(
    'a success without a token text (%j) is a failure with the generic text',
    async (answer) => {
      await mount();
      api.exchangeTicket.mockResolvedValue(answer);
      await act(() => auth.submitTicket(ticket('a')));
      expect(auth).toMatchObject({ phase: 'loggedOut', loginError: '로그인에 실패했어요. 잠시 후 다시 시도해주세요.' });
      expect(api.getDesktopSession).not.toHaveBeenCalled();
    },
  );

  it('a failed exchange while signed in keeps the member signed in with the stored token', async () => {
    localStorage.setItem('desktop_jwt', 'old');
    await mount();
    api.exchangeTicket.mockRejectedValue(new ApiError('invalid_ticket', 400, 'invalid_ticket'));
    await act(() => auth.submitTicket(ticket('b')));
    expect(auth).toMatchObject({ phase: 'ready', token: 'old', profile, loginError: null });
    expect(stored()).toBe('old');
  });

  it('drops a second ticket while the first exchange is in flight', async () => {
    await mount();
    const first = deferred<unknown>();
    api.exchangeTicket.mockReturnValueOnce(first.promise);
    void auth.submitTicket(ticket('a'));
    await act(() => auth.submitTicket(ticket('b')));
    expect(api.exchangeTicket).toHaveBeenCalledTimes(1);
    first.resolve({ desktop_jwt: 'fresh' });
    await settle();
    expect(auth.token).toBe('fresh');
    // Once it is done the next ticket is taken again.
    api.exchangeTicket.mockResolvedValue({ desktop_jwt: 'again' });
    await act(() => auth.submitTicket(ticket('c')));
    expect(auth.token).toBe('again');
  });
});

describe('late answers', () => {
  it('a logout while the start-up check runs makes its answer change nothing', async () => {
    localStorage.setItem('desktop_jwt', 'old');
    const check = deferred<unknown>();
    api.getDesktopSession.mockReturnValueOnce(check.promise);
    await mount();
    await act(() => auth.logout());
    check.resolve(eligible);
    await settle();
    expect(auth).toMatchObject({ phase: 'loggedOut', token: null });
    expect(stored()).toBeNull();
  });

  it('a slow start-up check loses to a ticket sign-in that started later', async () => {
    localStorage.setItem('desktop_jwt', 'old');
    const check = deferred<unknown>();
    api.getDesktopSession.mockReturnValueOnce(check.promise);
    await mount();
    api.exchangeTicket.mockResolvedValue({ desktop_jwt: 'fresh' });
    await act(() => auth.submitTicket(ticket('a')));
    check.reject(new ApiError('gone', 401));
    await settle();
    expect(auth).toMatchObject({ phase: 'ready', token: 'fresh' });
    expect(stored()).toBe('fresh');
  });

  it('a 401 for an older token changes nothing; one for the current token signs out without a line', async () => {
    localStorage.setItem('desktop_jwt', 'old');
    vi.spyOn(console, 'log').mockImplementation(() => {});
    await mount();
    api.exchangeTicket.mockResolvedValue({ desktop_jwt: 'fresh' });
    await act(() => auth.submitTicket(ticket('a')));
    const { chatApi } = await import('./chatApi');
    chatApi.handleUnauthorized('old');
    await settle();
    expect(auth).toMatchObject({ phase: 'ready', token: 'fresh' });
    chatApi.handleUnauthorized('fresh');
    await settle();
    expect(auth).toMatchObject({ phase: 'loggedOut', loginError: null, token: null });
    expect(stored()).toBeNull();
  });

  it('signs out in the page even when the stored token cannot be deleted', async () => {
    localStorage.setItem('desktop_jwt', 'old');
    await mount();
    vi.spyOn(Storage.prototype, 'removeItem').mockImplementation(() => {
      throw new Error('locked');
    });
    await act(() => auth.logout());
    expect(auth).toMatchObject({ phase: 'loggedOut', token: null, loginError: null });
  });
});

describe('token refresh', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'setTimeout', 'clearTimeout'] });
    localStorage.setItem('desktop_jwt', 'old');
  });

  it('refreshes at once and every 12 hours; the new token is stored for the next start only', async () => {
    api.refreshDesktopJwt.mockResolvedValueOnce({ desktop_jwt: 'r1' }).mockResolvedValueOnce({ desktop_jwt: 'r2' });
    await mount();
    expect(api.refreshDesktopJwt).toHaveBeenCalledTimes(1);
    expect(stored()).toBe('r1');
    expect(auth.token).toBe('old');
    await act(() => vi.advanceTimersByTimeAsync(TWELVE_HOURS - 1));
    expect(api.refreshDesktopJwt).toHaveBeenCalledTimes(1);
    await act(() => vi.advanceTimersByTimeAsync(1));
    await settle();
    expect(api.refreshDesktopJwt).toHaveBeenCalledTimes(2);
    expect(api.refreshDesktopJwt).toHaveBeenLastCalledWith('old');
    expect(stored()).toBe('r2');
    expect(auth.token).toBe('old');
  });

  it.each([
    ['401', new ApiError('x', 401), { phase: 'loggedOut', loginError: null }, null],
    [
      '403 account_inactive',
      new ApiError('x', 403, 'account_inactive'),
      { phase: 'loggedOut', loginError: '이 계정은 현재 이용할 수 없어요. 모바일 앱에서 상태를 확인해주세요.' },
      null,
    ],
    [
      '403 with an unknown code',
      new ApiError('x', 403, 'weird'),
      { phase: 'loggedOut', loginError: '로그인에 실패했어요. 잠시 후 다시 시도해주세요.' },
      null,
    ],
    ['500', new ApiError('x', 500), { phase: 'ready', token: 'old' }, 'old'],
    ['no connection', new TypeError('Failed to fetch'), { phase: 'ready', token: 'old' }, 'old'],
  ])('a refresh failing with %s', async (_name, error, state, left) => {
    api.refreshDesktopJwt.mockRejectedValue(error);
    await mount();
    expect(auth).toMatchObject(state);
    expect(stored()).toBe(left);
  });

  it('ignores a success without a token and tries again with the timer', async () => {
    api.refreshDesktopJwt.mockResolvedValue({});
    await mount();
    expect(stored()).toBe('old');
    await act(() => vi.advanceTimersByTimeAsync(TWELVE_HOURS));
    expect(api.refreshDesktopJwt).toHaveBeenCalledTimes(2);
    expect(auth.phase).toBe('ready');
  });

  it('drops answers that come back after the token was replaced, and refreshes the new one', async () => {
    const late = deferred<unknown>();
    api.refreshDesktopJwt.mockReturnValueOnce(late.promise).mockReturnValue(new Promise(() => {}));
    await mount();
    api.exchangeTicket.mockResolvedValue({ desktop_jwt: 'fresh' });
    await act(() => auth.submitTicket(ticket('a')));
    expect(api.refreshDesktopJwt).toHaveBeenLastCalledWith('fresh');
    late.resolve({ desktop_jwt: 'stale-refresh' });
    await settle();
    expect(stored()).toBe('fresh');
  });

  it('stops after sign-out', async () => {
    api.refreshDesktopJwt.mockResolvedValue({ desktop_jwt: 'r' });
    await mount();
    await act(() => auth.logout());
    await act(() => vi.advanceTimersByTimeAsync(3 * TWELVE_HOURS));
    expect(api.refreshDesktopJwt).toHaveBeenCalledTimes(1);
  });
});

describe('sign-in links inside the host', () => {
  let secrets: Map<string, string>;
  let secretsAtStart = new Map<string, string>();

  async function mountInShell(links: unknown, options: { strict?: boolean } = {}) {
    const { installFakeShell } = await import('../testing/fakeShell');
    secrets = new Map(secretsAtStart);
    const shell = installFakeShell({
      'plugin:deep-link|get_current': () => links,
      secret_load: (a) => secrets.get(String(a.key)) ?? null,
      secret_save: (a) => void secrets.set(String(a.key), String(a.value)),
      secret_delete: (a) => void secrets.delete(String(a.key)),
    });
    vi.resetModules();
    await mount(options);
    return shell;
  }

  afterEach(() => {
    delete window.__QB_INTERNALS__;
    secretsAtStart = new Map();
    sessionStorage.clear();
  });

  it('takes the first valid start-up ticket once, and keeps the token in the credential store', async () => {
    api.exchangeTicket.mockResolvedValue({ desktop_jwt: 'fresh' });
    await mountInShell(
      ['sorvanehold://login?ticket=short', `sorvanehold://login?ticket=${ticket('a')}`, `sorvanehold://login?ticket=${ticket('b')}`],
      { strict: true },
    );
    expect(api.exchangeTicket).toHaveBeenCalledTimes(1);
    expect(api.exchangeTicket).toHaveBeenCalledWith(ticket('a'));
    expect(auth).toMatchObject({ phase: 'ready', token: 'fresh' });
    expect(secrets.get('desktop_jwt')).toBe('fresh');
    expect(localStorage.getItem('desktop_jwt')).toBeNull();
  });

  it('a link handed over while signed in changes nothing; signed out, the next link signs in', async () => {
    const shell = await mountInShell(null);
    api.exchangeTicket.mockResolvedValue({ desktop_jwt: 'first' });
    await act(() => auth.submitTicket(ticket('a')));
    api.exchangeTicket.mockClear().mockResolvedValue({ desktop_jwt: 'second' });
    shell.emit('deep-link://new-url', ['https://other', `sorvanehold://login?ticket=${ticket('b')}`]);
    await settle();
    expect(api.exchangeTicket).not.toHaveBeenCalled();
    expect(auth).toMatchObject({ phase: 'ready', token: 'first', loginError: null });
    expect(secrets.get('desktop_jwt')).toBe('first');

    await act(() => auth.logout());
    shell.emit('deep-link://new-url', [`sorvanehold://login?ticket=${ticket('c')}`]);
    await settle();
    expect(api.exchangeTicket).toHaveBeenCalledWith(ticket('c'));
    expect(auth.token).toBe('second');
    expect(api.refreshDesktopJwt).toHaveBeenLastCalledWith('second');
  });

  it('a start-up link is not exchanged when the stored token is valid', async () => {
    secretsAtStart = new Map([['desktop_jwt', 'old']]);
    await mountInShell([`sorvanehold://login?ticket=${ticket('a')}`]);
    expect(api.exchangeTicket).not.toHaveBeenCalled();
    expect(auth).toMatchObject({ phase: 'ready', token: 'old', loginError: null });
  });

  it('a start-up link waits for the start-up check and signs in when the stored token is refused', async () => {
    secretsAtStart = new Map([['desktop_jwt', 'old']]);
    const check = deferred<unknown>();
    api.getDesktopSession.mockReturnValueOnce(check.promise);
    api.exchangeTicket.mockResolvedValue({ desktop_jwt: 'fresh' });
    await mountInShell([`sorvanehold://login?ticket=${ticket('a')}`]);
    expect(api.exchangeTicket).not.toHaveBeenCalled();
    check.reject(new ApiError('expired', 401));
    await settle();
    expect(api.exchangeTicket).toHaveBeenCalledWith(ticket('a'));
    expect(auth).toMatchObject({ phase: 'ready', token: 'fresh' });
  });

  it('takes the start-up links once per process, not again on a page reload', async () => {
    api.exchangeTicket.mockResolvedValue({ desktop_jwt: 'fresh' });
    await mountInShell([`sorvanehold://login?ticket=${ticket('a')}`]);
    expect(auth.token).toBe('fresh');
    cleanup();
    // The reloaded page runs in the same process: the link was used and is not sent again.
    await mountInShell([`sorvanehold://login?ticket=${ticket('a')}`]);
    expect(api.exchangeTicket).toHaveBeenCalledTimes(1);
    expect(auth).toMatchObject({ phase: 'loggedOut', loginError: null });
  });

  it.each([
    ['a locked collection', "Couldn't access platform secure storage: the collection that holds the entry is locked"],
    ['no Secret Service', "Couldn't access platform secure storage: The name org.freedesktop.secrets was not provided by any .service files"],
  ])('a credential store that fails to read (%s) is treated like an unreachable service, the token left as stored', async (_name, text) => {
    const { installFakeShell } = await import('../testing/fakeShell');
    const shell = installFakeShell({
      secret_load: () => {
        throw new Error(text);
      },
      secret_save: () => null,
      secret_delete: () => null,
    });
    vi.resetModules();
    await mount();
    expect(auth).toMatchObject({ phase: 'loggedOut', loginError: OFFLINE });
    expect(api.getDesktopSession).not.toHaveBeenCalled();
    expect(shell.commands('secret_delete')).toEqual([]);
    expect(shell.commands('secret_save')).toEqual([]);
  });

  it('ignores a failing start-up link query', async () => {
    const { installFakeShell } = await import('../testing/fakeShell');
    installFakeShell({ secret_load: () => null });
    vi.resetModules();
    await mount();
    expect(auth).toMatchObject({ phase: 'loggedOut', loginError: null });
  });
});
