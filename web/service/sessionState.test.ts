import { describe, expect, it } from 'vitest';
import type { DesktopSession } from './apiClient';
import { authReducer, initialAuthState } from './sessionState';
import type { AuthAction, AuthState } from './sessionState';

const profile = { user_id: 'u1', nickname: '하늘', avatar_url: null };
const signedIn: AuthState = { phase: 'ready', token: 'tok', profile, reason: null, loginError: null };
const loggedOut: AuthState = { ...initialAuthState, phase: 'loggedOut' };

describe('authReducer', () => {
  it.each<[string, AuthState, AuthAction, AuthState]>([
    ['no stored token', initialAuthState, { type: 'BOOT_NO_TOKEN' }, loggedOut],
    [
      'eligible session',
      { ...loggedOut, loginError: 'old' },
      { type: 'SESSION_OK', token: 'tok', session: { eligible: true, profile, reason: 'ignored' } },
      signedIn,
    ],
    [
      'ineligible session',
      initialAuthState,
      { type: 'SESSION_OK', token: 'tok', session: { eligible: false, profile, reason: 'onboarding_incomplete' } },
      { phase: 'ineligible', token: 'tok', profile, reason: 'onboarding_incomplete', loginError: null },
    ],
    [
      'an answer without profile or reason',
      initialAuthState,
      { type: 'SESSION_OK', token: 'tok', session: {} as DesktopSession },
      { phase: 'ineligible', token: 'tok', profile: null, reason: null, loginError: null },
    ],
    ['session refused', signedIn, { type: 'SESSION_FAIL' }, loggedOut],
    ['logout without notice', signedIn, { type: 'LOGOUT' }, loggedOut],
    ['logout with notice', signedIn, { type: 'LOGOUT', notice: '멈춤' }, { ...loggedOut, loginError: '멈춤' }],
    [
      'offline at start',
      initialAuthState,
      { type: 'BOOT_OFFLINE' },
      { ...loggedOut, loginError: '연결을 확인한 뒤 앱을 다시 실행해 주세요.' },
    ],
    ['a failed exchange leaves a signed-in member signed in', signedIn, { type: 'EXCHANGE_FAIL', message: '실패' }, signedIn],
    [
      'a failed exchange of an ineligible account keeps token and profile',
      { ...signedIn, phase: 'ineligible', reason: 'account_inactive' },
      { type: 'EXCHANGE_FAIL', message: '실패' },
      { ...signedIn, phase: 'loggedOut', reason: 'account_inactive', loginError: '실패' },
    ],
  ])('%s', (_name, before, action, after) => {
    expect(authReducer(before, action)).toEqual(after);
  });

  it('leaves the state alone for an unknown action', () => {
    const unknown = { type: 'NOPE' } as unknown as AuthAction;
    expect(authReducer(signedIn, unknown)).toBe(signedIn);
  });
});
