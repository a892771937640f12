// The published sign-in state and the only way it changes.
import type { DesktopSession, Profile } from './apiClient';
import { OFFLINE_NOTICE } from './sessionMessages';

export type AuthPhase = 'loading' | 'loggedOut' | 'ready' | 'ineligible';

export interface AuthState {
  phase: AuthPhase;
  token: string | null;
  profile: Profile | null;
  reason: string | null;
  loginError: string | null;
}

export const initialAuthState: AuthState = {
  phase: 'loading',
  token: null,
  profile: null,
  reason: null,
  loginError: null,
};

export type AuthAction =
  | { type: 'BOOT_NO_TOKEN' }
  | { type: 'SESSION_OK'; token: string; session: DesktopSession }
  | { type: 'SESSION_FAIL' }
  | { type: 'LOGOUT'; notice?: string | null }
  | { type: 'BOOT_OFFLINE' }
  | { type: 'EXCHANGE_FAIL'; message: string };

const loggedOut: AuthState = { ...initialAuthState, phase: 'loggedOut' };

export function authReducer(state: AuthState, action: AuthAction): AuthState {
  switch (action.type) {
    case 'BOOT_NO_TOKEN':
    case 'SESSION_FAIL':
      return loggedOut;
    case 'SESSION_OK': {
      const { session, token } = action;
      const profile = session.profile ?? null;
      if (session.eligible === true) {
        return { phase: 'ready', token, profile, reason: null, loginError: null };
      }
      return { phase: 'ineligible', token, profile, reason: session.reason ?? null, loginError: null };
    }
    case 'LOGOUT':
      return { ...loggedOut, loginError: action.notice ?? null };
    case 'BOOT_OFFLINE':
      return { ...loggedOut, loginError: OFFLINE_NOTICE };
    case 'EXCHANGE_FAIL':
      // A failed exchange never ends a usable session.
      if (state.phase === 'ready') return state;
      return { ...state, phase: 'loggedOut', loginError: action.message };
    default:
      return state;
  }
}
