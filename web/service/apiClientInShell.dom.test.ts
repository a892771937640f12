import { afterEach, expect, it, vi } from 'vitest';
import { installFakeShell } from '../testing/fakeShell';
import { serviceOrigin } from '../testing/serviceAddresses';

afterEach(() => delete window.__QB_INTERNALS__);

it('inside the host requests go through the host HTTP client, never the page fetch', async () => {
  const shell = installFakeShell({
    'plugin:http|fetch': (args) => {
      if (!String(args.url).startsWith(`${serviceOrigin}/`)) throw new Error('url not allowed');
      return 1;
    },
    'plugin:http|fetch_send': () => ({ status: 400, statusText: 'Bad Request', url: '', headers: [], bodyRid: 2 }),
    'plugin:http|fetch_read_body': () => ({ chunk: btoa('{"error":"invalid_ticket"}'), done: true }),
  });
  const pageFetch = vi.fn();
  vi.stubGlobal('fetch', pageFetch);
  vi.resetModules();
  const { exchangeTicket, apiFetch } = await import('./apiClient');

  await expect(exchangeTicket('t'.repeat(16))).rejects.toMatchObject({ status: 400, code: 'invalid_ticket' });
  const sent = shell.commands('plugin:http|fetch')[0];
  expect(sent.headers).toEqual([
    ['Content-Type', 'application/json'],
    ['X-Sorvane-Client-Version', '0.3.18'],
  ]);

  await expect(apiFetch('https://evil.example/x')).rejects.toThrow('url not allowed');
  expect(shell.commands('plugin:http|fetch_send')).toHaveLength(1);
  expect(pageFetch).not.toHaveBeenCalled();
  vi.unstubAllGlobals();
});
