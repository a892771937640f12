// The sign-in session: checks the stored token at start, turns tickets into tokens,
// refreshes, and signs out. Late answers are dropped by the check generation and by
// comparing with the current token, never by aborting requests.
import { createContext, useCallback, useContext, useEffect, useMemo, useReducer, useRef } from 'react';
import type { ReactNode } from 'react';
import { getStartupLinks, inShell, onLinksOpened } from '../shell';
import { exchangeTicket, getDesktopSession, refreshDesktopJwt } from './apiClient';
import { chatApi } from './chatApi';
import { classifySessionError, errorCode, loginErrorMessage } from './sessionMessages';
import { authReducer, initialAuthState } from './sessionState';
import type { AuthAction, AuthState } from './sessionState';
import { firstLoginTicket } from './sessionTicket';
import { tokenStore } from './sessionTokenStore';

export { authReducer, initialAuthState } from './sessionState';
export type { AuthAction, AuthPhase, AuthState } from './sessionState';
export { parseLoginTicket } from './sessionTicket';
export { classifySessionError, ineligibleMessage, loginErrorMessage } from './sessionMessages';

export const REFRESH_INTERVAL_MS = 12 * 60 * 60 * 1000;

export interface AuthContextValue extends AuthState {
  submitTicket(text: string): Promise<void>;
  logout(): Promise<void>;
  expireSession(token?: string | null): Promise<void>;
}

const AuthContext = createContext<AuthContextValue | null>(null);

const STARTUP_LINKS_TAKEN_KEY = 'qb.startupLinksTaken';

/** True the first time in this process; session storage lives as long as the web view. */
function takeStartupLinksOnce(): boolean {
  try {
    if (sessionStorage.getItem(STARTUP_LINKS_TAKEN_KEY) !== null) return false;
    sessionStorage.setItem(STARTUP_LINKS_TAKEN_KEY, '1');
  } catch {
    // Without session storage each page takes them.
  }
  return true;
}

/** A token answer counts only when it carries a non-empty token text. */
function tokenOf(answer: unknown): string | null {
  const token = (answer as { desktop_jwt?: unknown } | null)?.desktop_jwt;
  return typeof token === 'string' && token !== '' ? token : null;
}

/** The stored token as read before the first render: the token, none, or a store that failed. */
export type BootToken = { token: string | null } | { failed: true };

function bootState(boot: BootToken | undefined): AuthState {
  if (!boot || ('token' in boot && boot.token !== null)) return initialAuthState;
  const action: AuthAction = 'failed' in boot ? { type: 'BOOT_OFFLINE' } : { type: 'BOOT_NO_TOKEN' };
  return authReducer(initialAuthState, action);
}

/**
 * Without `boot` the provider reads the stored token itself after mounting; with it, the first
 * render already shows what the token read decided, and a token is checked at once.
 */
export function AuthProvider({ children, boot }: { children?: ReactNode; boot?: BootToken }) {
  const [state, dispatch] = useReducer(authReducer, boot, bootState);
  const currentToken = useRef<string | null>(null);
  const generation = useRef(0);
  const exchanging = useRef(false);
  const refreshTimer = useRef<ReturnType<typeof setInterval> | null>(null);
  const started = useRef(false);
  const startupLinksRead = useRef(false);
  const bootRead = useRef(boot);

  const stopRefresh = useCallback(() => {
    if (refreshTimer.current !== null) clearInterval(refreshTimer.current);
    refreshTimer.current = null;
  }, []);

  const signOut = useCallback(
    async (notice: string | null, explicit: boolean) => {
      if (explicit) generation.current += 1;
      currentToken.current = null;
      stopRefresh();
      try {
        await tokenStore.clear();
      } catch {
        // The page signs out even when the store cannot delete the token.
      }
      if (currentToken.current === null) dispatch({ type: 'LOGOUT', notice });
    },
    [stopRefresh],
  );

  const validateToken = useCallback(async (token: string) => {
    const g = ++generation.current;
    try {
      const session = await getDesktopSession(token);
      if (generation.current !== g) return;
      currentToken.current = token;
      await tokenStore.save(token);
      if (generation.current === g && currentToken.current === token) {
        dispatch({ type: 'SESSION_OK', token, session });
      }
    } catch (error) {
      if (generation.current !== g) return;
      if (classifySessionError(error) === 'auth_dead') {
        currentToken.current = null;
        try {
          await tokenStore.clear();
        } catch {
          // Nothing more to do: the token is refused either way.
        }
        if (currentToken.current === null) dispatch({ type: 'SESSION_FAIL' });
      } else {
        dispatch({ type: 'BOOT_OFFLINE' });
      }
    }
  }, []);

  const submitTicket = useCallback(
    async (text: string) => {
      if (exchanging.current) return;
      exchanging.current = true;
      try {
        let token: string | null;
        try {
          token = tokenOf(await exchangeTicket(text.trim()));
        } catch (error) {
          dispatch({ type: 'EXCHANGE_FAIL', message: loginErrorMessage(errorCode(error)) });
          return;
        }
        if (token === null) {
          dispatch({ type: 'EXCHANGE_FAIL', message: loginErrorMessage(undefined) });
          return;
        }
        await validateToken(token);
      } finally {
        exchanging.current = false;
      }
    },
    [validateToken],
  );

  const logout = useCallback(() => signOut(null, true), [signOut]);

  const expireSession = useCallback(
    async (token?: string | null) => {
      if (token && token !== currentToken.current) return;
      await signOut(null, false);
    },
    [signOut],
  );

  // Start: read the stored token once and check it.
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    // The token is read once per page: a later `boot` changes nothing.
    const boot = bootRead.current;
    if (boot) {
      if ('token' in boot && boot.token !== null) void validateToken(boot.token);
      return;
    }
    const g = generation.current;
    tokenStore.load().then(
      (token) => {
        if (generation.current !== g) return;
        if (!token) dispatch({ type: 'BOOT_NO_TOKEN' });
        else void validateToken(token);
      },
      () => {
        // A store that cannot be read is treated like an unreachable service: nothing is deleted.
        if (generation.current === g) dispatch({ type: 'BOOT_OFFLINE' });
      },
    );
  }, [validateToken]);

  // A 401 on any chat request ends the session, but only for the token in use.
  useEffect(() => {
    chatApi.setUnauthorizedCallback((token) => {
      void expireSession(token);
    });
    return () => chatApi.setUnauthorizedCallback(null);
  }, [expireSession]);

  // Sign-in links: those the program started with, then every later hand-off. While a member
  // is signed in a link changes nothing (the host brings the window to the front): another
  // account needs signing out first. A link that arrives before the start-up check has decided
  // waits for it.
  const phaseNow = useRef(state.phase);
  const heldTicket = useRef<string | null>(null);
  useEffect(() => {
    phaseNow.current = state.phase;
    const ticket = heldTicket.current;
    if (state.phase === 'loading' || ticket === null) return;
    heldTicket.current = null;
    if (state.phase !== 'ready') void submitTicket(ticket);
  }, [state.phase, submitTicket]);

  useEffect(() => {
    if (!inShell) return;
    const take = (urls: readonly string[]) => {
      const ticket = firstLoginTicket(urls);
      if (ticket === null || phaseNow.current === 'ready') return;
      if (phaseNow.current === 'loading') heldTicket.current = ticket;
      else void submitTicket(ticket);
    };
    if (!startupLinksRead.current) {
      startupLinksRead.current = true;
      // The start-up links belong to the process: a reload of the page does not take them again.
      if (takeStartupLinksOnce()) {
        getStartupLinks().then(
          (urls) => {
            if (urls) take(urls);
          },
          () => {},
        );
      }
    }
    let disposed = false;
    let unlisten: (() => void) | null = null;
    onLinksOpened(take).then(
      (off) => {
        if (disposed) off();
        else unlisten = off;
      },
      () => {},
    );
    return () => {
      disposed = true;
      unlisten?.();
    };
  }, [submitTicket]);

  // Refresh at once and every 12 hours while signed in with one token.
  const { phase, token } = state;
  useEffect(() => {
    if (phase !== 'ready' || !token) return;
    const refresh = () => {
      refreshDesktopJwt(token).then(
        (answer) => {
          if (currentToken.current !== token) return;
          const next = tokenOf(answer);
          // The new token is for the next start; this session keeps using its own.
          if (next !== null) tokenStore.save(next).catch(() => {});
        },
        (error: unknown) => {
          if (currentToken.current !== token) return;
          const status = (error as { status?: unknown } | null)?.status;
          if (status === 401) void signOut(null, false);
          else if (status === 403) void signOut(loginErrorMessage(errorCode(error)), false);
        },
      );
    };
    refresh();
    const timer = setInterval(refresh, REFRESH_INTERVAL_MS);
    refreshTimer.current = timer;
    return () => {
      clearInterval(timer);
      if (refreshTimer.current === timer) refreshTimer.current = null;
    };
  }, [phase, token, signOut]);

  const value = useMemo<AuthContextValue>(
    () => ({ ...state, submitTicket, logout, expireSession }),
    [state, submitTicket, logout, expireSession],
  );
  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}

export function useAuth(): AuthContextValue {
  const value = useContext(AuthContext);
  if (value === null) throw new Error('AuthProvider 밖');
  return value;
}
