// The one request function of the app, the sign-in requests and the base of the chat client.
import { inShell, shellFetch } from '../shell';
import type { HttpResponse } from '../shell';
import { apiBaseUrl, appVersion } from './config';

export interface ApiFetchOptions {
  method?: string;
  headers?: Record<string, string>;
  body?: string | Blob | null;
}

export type ApiResponse = HttpResponse;

/**
 * Every HTTP request of the app goes through here: the host's HTTP client inside the
 * desktop host, the page's fetch in a plain browser. Fails only when no request can be made.
 */
export function apiFetch(url: string, options: ApiFetchOptions = {}): Promise<ApiResponse> {
  if (inShell) return shellFetch(url, options);
  return fetch(url, {
    method: options.method ?? 'GET',
    headers: options.headers,
    body: options.body ?? undefined,
  });
}

/** A failed service request. Transport failures are plain errors without a status. */
export class ApiError extends Error {
  status: number;
  // Declared only, so that an absent field is absent, not present with undefined.
  declare code?: string;
  declare limit?: unknown;
  declare retryAfter?: unknown;
  declare hint?: unknown;

  constructor(message: string, status: number, code?: string) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
    if (code !== undefined) this.code = code;
  }
}

export const SESSION_EXPIRED_MESSAGE = '로그인이 만료되었습니다. 다시 로그인해주세요.';

export function sessionExpiredError(): ApiError {
  return new ApiError(SESSION_EXPIRED_MESSAGE, 401);
}

export interface Profile {
  user_id: string;
  nickname: string;
  avatar_url: string | null;
}

export interface DesktopSession {
  eligible: boolean;
  profile: Profile;
  reason?: string;
}

export interface TokenAnswer {
  desktop_jwt?: unknown;
}

export interface AuthRequestOptions {
  method?: string;
  headers?: Record<string, string>;
  body?: string | null;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function nonEmptyText(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

async function readJsonObject(response: ApiResponse): Promise<Record<string, unknown>> {
  // A failure to read the body is a transport failure and passes through; a body that is
  // not a JSON object counts as an empty one.
  const text = await response.text();
  try {
    const parsed: unknown = JSON.parse(text);
    return isRecord(parsed) ? parsed : {};
  } catch {
    return {};
  }
}

/** One sign-in request: JSON in and out; a non-2xx answer fails with an ApiError. */
export async function authRequest<T = Record<string, unknown>>(
  path: string,
  options: AuthRequestOptions = {},
): Promise<T> {
  const response = await apiFetch(apiBaseUrl + path, {
    method: options.method ?? 'GET',
    headers: {
      'Content-Type': 'application/json',
      'X-Sorvane-Client-Version': appVersion,
      ...options.headers,
    },
    body: options.body ?? null,
  });
  const body = await readJsonObject(response);
  if (response.status < 200 || response.status > 299) {
    const code = nonEmptyText(body.error);
    const message = nonEmptyText(body.message) ?? code ?? `HTTP ${response.status}`;
    throw new ApiError(message, response.status, code);
  }
  return body as T;
}

export function exchangeTicket(ticket: string): Promise<TokenAnswer> {
  return authRequest<TokenAnswer>('/auth/desktop/exchange', {
    method: 'POST',
    body: JSON.stringify({ ticket }),
  });
}

export function refreshDesktopJwt(token: string): Promise<TokenAnswer> {
  return authRequest<TokenAnswer>('/auth/desktop/refresh', {
    method: 'POST',
    headers: { Authorization: `Bearer ${token}` },
  });
}

/**
 * The session check. A success whose body is not a verdict (not JSON, or no boolean
 * `eligible`) fails without a status, as an unreachable service does: it says nothing about
 * the account.
 */
export async function getDesktopSession(token: string): Promise<DesktopSession> {
  const body = await authRequest<Record<string, unknown>>('/auth/desktop/session', {
    headers: { Authorization: `Bearer ${token}` },
  });
  if (typeof body.eligible !== 'boolean') throw new Error('the session check answered without a verdict');
  return body as unknown as DesktopSession;
}

export type UnauthorizedCallback = (token: string | null) => void;

/** The base of the chat client: common headers and answers that end the sign-in. */
export class ApiClientBase {
  unauthorizedCallback: UnauthorizedCallback | null = null;

  setUnauthorizedCallback(callback: UnauthorizedCallback | null): void {
    this.unauthorizedCallback = callback;
  }

  handleUnauthorized(token: string | null = null): void {
    console.log('🚫 401 Unauthorized detected, triggering logout...');
    try {
      this.unauthorizedCallback?.(token);
    } catch {
      // The sign-out path must never turn a 401 into a different failure.
    }
  }

  /** For a 401 answer: signs the token out (if still current) and fails; the body is not read. */
  handleResponseError(_response: unknown, token?: string | null): never {
    this.handleUnauthorized(token ?? null);
    throw sessionExpiredError();
  }

  getHeaders(token?: string | null): Record<string, string> {
    const headers: Record<string, string> = {
      'Content-Type': 'application/json',
      'X-Sorvane-Client': 'desktop',
      'X-Sorvane-Client-Version': appVersion,
    };
    if (typeof token === 'string' && token !== '') headers.Authorization = `Bearer ${token}`;
    return headers;
  }
}
