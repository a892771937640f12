import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  ApiClientBase,
  ApiError,
  SESSION_EXPIRED_MESSAGE,
  authRequest,
  exchangeTicket,
  getDesktopSession,
  refreshDesktopJwt,
} from './apiClient';
import { apiBaseUrl } from './config';
import { classifySessionError } from './sessionMessages';

function answer(status: number, body: string) {
  return vi.fn(async () => new Response(body, { status }));
}

afterEach(() => vi.unstubAllGlobals());

describe('sign-in requests', () => {
  it.each([
    [
      'exchange',
      () => exchangeTicket('t'.repeat(20)),
      {
        url: `${apiBaseUrl}/auth/desktop/exchange`,
        method: 'POST',
        body: JSON.stringify({ ticket: 't'.repeat(20) }),
        auth: undefined,
      },
    ],
    [
      'refresh',
      () => refreshDesktopJwt('tok'),
      { url: `${apiBaseUrl}/auth/desktop/refresh`, method: 'POST', body: undefined, auth: 'Bearer tok' },
    ],
    [
      'session',
      () => getDesktopSession('tok'),
      { url: `${apiBaseUrl}/auth/desktop/session`, method: 'GET', body: undefined, auth: 'Bearer tok' },
    ],
  ])('%s goes through the page fetch with the version header', async (_name, call, want) => {
    const fetchMock = answer(200, '{"desktop_jwt":"new","eligible":true}');
    vi.stubGlobal('fetch', fetchMock);
    await expect(call()).resolves.toEqual({ desktop_jwt: 'new', eligible: true });
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe(want.url);
    expect(init.method).toBe(want.method);
    expect(init.body).toBe(want.body);
    expect(init.headers).toEqual({
      'Content-Type': 'application/json',
      'X-Sorvane-Client-Version': '0.3.18',
      ...(want.auth ? { Authorization: want.auth } : {}),
    });
  });

  it.each([
    ['error only', 400, '{"error":"invalid_ticket"}', 'invalid_ticket', 'invalid_ticket'],
    ['message wins over error', 403, '{"error":"account_inactive","message":"멈춤"}', '멈춤', 'account_inactive'],
    ['not JSON', 502, '<html>bad gateway</html>', 'HTTP 502', undefined],
    ['empty', 500, '', 'HTTP 500', undefined],
    ['JSON that is no object', 500, 'null', 'HTTP 500', undefined],
  ])('a failure with a body of %s', async (_name, status, body, message, code) => {
    vi.stubGlobal('fetch', answer(status, body));
    const error = await authRequest('/auth/desktop/exchange', { method: 'POST' }).catch((e) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ message, status });
    expect(error.code).toBe(code);
    expect('limit' in error || 'retryAfter' in error || 'hint' in error).toBe(false);
  });

  it('a success whose body is not JSON yields an empty record', async () => {
    vi.stubGlobal('fetch', answer(200, 'ok'));
    await expect(exchangeTicket('x'.repeat(16))).resolves.toEqual({});
  });

  it.each([
    ['not JSON', 'ok'],
    ['empty', ''],
    ['JSON that is no object', 'null'],
    ['no eligible field', '{"profile":{"user_id":"u1"}}'],
    ['eligible as text', '{"eligible":"true"}'],
  ])('a session check success with a body of %s is no verdict: it fails like an unreachable service', async (_n, body) => {
    vi.stubGlobal('fetch', answer(200, body));
    const error = await getDesktopSession('tok').catch((e) => e);
    expect(error).toBeInstanceOf(Error);
    expect(classifySessionError(error)).toBe('offline');
  });

  it('passes transport failures on unchanged', async () => {
    const failure = new TypeError('Failed to fetch');
    vi.stubGlobal('fetch', vi.fn(async () => Promise.reject(failure)));
    await expect(getDesktopSession('t')).rejects.toBe(failure);
  });
});

describe('ApiClientBase', () => {
  it.each([
    [undefined, false],
    [null, false],
    ['', false],
    ['tok', true],
  ])('headers for token %j', (token, withAuth) => {
    const headers = new ApiClientBase().getHeaders(token);
    expect(headers).toEqual({
      'Content-Type': 'application/json',
      'X-Sorvane-Client': 'desktop',
      'X-Sorvane-Client-Version': '0.3.18',
      ...(withAuth ? { Authorization: 'Bearer tok' } : {}),
    });
    expect(Object.keys(headers)[0]).toBe('Content-Type');
  });

  it('a 401 calls the callback with the sent token and fails with the session-expired error', () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => {});
    const client = new ApiClientBase();
    const callback = vi.fn();
    client.setUnauthorizedCallback(callback);
    const response = { json: vi.fn() };
    let thrown: unknown;
    try {
      client.handleResponseError(response, 'tok-1');
    } catch (error) {
      thrown = error;
    }
    expect(callback).toHaveBeenCalledWith('tok-1');
    expect(response.json).not.toHaveBeenCalled();
    expect(thrown).toBeInstanceOf(ApiError);
    expect(thrown).toMatchObject({ message: SESSION_EXPIRED_MESSAGE, status: 401 });
    expect((thrown as ApiError).code).toBeUndefined();
    expect(log).toHaveBeenCalledWith('🚫 401 Unauthorized detected, triggering logout...');
  });

  it('handleUnauthorized never fails, with or without a callback', () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    const client = new ApiClientBase();
    expect(() => client.handleUnauthorized()).not.toThrow();
    client.setUnauthorizedCallback(() => {
      throw new Error('boom');
    });
    expect(() => client.handleUnauthorized('t')).not.toThrow();
    const second = vi.fn();
    client.setUnauthorizedCallback(second);
    client.handleUnauthorized();
    expect(second).toHaveBeenCalledWith(null);
  });
});
