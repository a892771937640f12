import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { bytesToBase64 } from './base64';
import { installFakeShell } from '../testing/fakeShell';
import type { FakeShell } from '../testing/fakeShell';
import { serviceOrigin } from '../testing/serviceAddresses';

const b64 = (text: string) => bytesToBase64(new TextEncoder().encode(text));

let shell: FakeShell;

async function loadShell() {
  vi.resetModules();
  return import('./index');
}

function answerWith(status: number, chunks: string[], extra: Partial<Record<string, unknown>> = {}) {
  const queue = [...chunks];
  shell.handle('plugin:http|fetch', () => 7);
  shell.handle('plugin:http|fetch_send', () => ({
    status,
    statusText: 'Whatever',
    url: `${serviceOrigin}/api/final`,
    headers: [
      ['content-type', 'application/json'],
      ['x-two', 'a'],
      ['x-two', 'b'],
    ],
    bodyRid: 8,
    ...extra,
  }));
  shell.handle('plugin:http|fetch_read_body', () => {
    const chunk = queue.shift();
    return { chunk: chunk === undefined ? '' : b64(chunk), done: queue.length === 0 };
  });
  shell.handle('plugin:http|fetch_cancel_body', () => null);
}

beforeEach(() => {
  shell = installFakeShell();
});

afterEach(() => shell.uninstall());

describe('shellFetch', () => {
  it('sends method, header list and base64 body, and joins a chunked body', async () => {
    answerWith(200, ['{"gree', 'ting":"안녕', '하세요"}']);
    const { shellFetch } = await loadShell();
    const res = await shellFetch(`${serviceOrigin}/api/x`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: 'Bearer t' },
      body: '{"a":"한"}',
    });
    expect(shell.commands('plugin:http|fetch')).toEqual([
      {
        method: 'POST',
        url: `${serviceOrigin}/api/x`,
        headers: [
          ['Content-Type', 'application/json'],
          ['Authorization', 'Bearer t'],
        ],
        body: b64('{"a":"한"}'),
      },
    ]);
    expect(shell.commands('plugin:http|fetch_send')).toEqual([{ rid: 7 }]);
    expect(res).toMatchObject({ status: 200, ok: true, statusText: 'Whatever', url: `${serviceOrigin}/api/final` });
    expect(res.headers.get('x-two')).toBe('a, b');
    expect(await res.json()).toEqual({ greeting: '안녕하세요' });
    expect(shell.commands('plugin:http|fetch_read_body')).toHaveLength(3);
    expect(shell.commands('plugin:http|fetch_read_body')[0]).toEqual({ rid: 8 });
  });

  it('sends a null body for GET and bytes of a blob as base64', async () => {
    answerWith(200, ['']);
    const { shellFetch } = await loadShell();
    await shellFetch(`${serviceOrigin}/api/a`);
    await shellFetch(`${serviceOrigin}/api/b`, {
      method: 'PUT',
      body: new Blob([new Uint8Array([0, 255, 10])]),
    });
    const sent = shell.commands('plugin:http|fetch');
    expect(sent[0]).toMatchObject({ method: 'GET', headers: [], body: null });
    expect(sent[1]).toMatchObject({ method: 'PUT', body: bytesToBase64(new Uint8Array([0, 255, 10])) });
  });

  it.each([101, 103, 204, 205, 304])('reads no body for status %i', async (status) => {
    answerWith(status, ['should not be read']);
    const { shellFetch } = await loadShell();
    const res = await shellFetch(`${serviceOrigin}/api/x`);
    expect(await res.text()).toBe('');
    expect(shell.commands('plugin:http|fetch_read_body')).toHaveLength(0);
  });

  it('gives bytes and blobs unchanged', async () => {
    answerWith(200, ['\u0000\u00ff']);
    shell.handle('plugin:http|fetch_read_body', () => ({
      chunk: bytesToBase64(new Uint8Array([0, 1, 254, 255])),
      done: true,
    }));
    const { shellFetch } = await loadShell();
    const buf = await (await shellFetch(`${serviceOrigin}/api/x`)).arrayBuffer();
    expect([...new Uint8Array(buf)]).toEqual([0, 1, 254, 255]);
    const blob = await (await shellFetch(`${serviceOrigin}/api/x`)).blob();
    expect(blob.type).toBe('application/json');
    expect(blob.size).toBe(4);
  });

  it('cancels the body when reading fails and passes the error on', async () => {
    answerWith(200, ['{"a"']);
    let reads = 0;
    shell.handle('plugin:http|fetch_read_body', () => {
      reads += 1;
      if (reads === 2) throw new Error('connection reset');
      return { chunk: b64('{"a"'), done: false };
    });
    const { shellFetch } = await loadShell();
    const res = await shellFetch(`${serviceOrigin}/api/x`);
    await expect(res.json()).rejects.toThrow('connection reset');
    expect(shell.commands('plugin:http|fetch_cancel_body')).toEqual([{ rid: 8 }]);
  });

  it('refuses a second read of the body', async () => {
    answerWith(200, ['{}']);
    const { shellFetch } = await loadShell();
    const res = await shellFetch(`${serviceOrigin}/api/x`);
    await res.text();
    expect(res.bodyUsed).toBe(true);
    await expect(res.text()).rejects.toThrow(TypeError);
  });

  it('passes the host refusal text through and sends nothing further', async () => {
    shell.handle('plugin:http|fetch', () => {
      throw new Error('url not allowed on the configured scope: https://evil.example/');
    });
    const { shellFetch } = await loadShell();
    await expect(shellFetch('https://evil.example/')).rejects.toThrow(
      'url not allowed on the configured scope: https://evil.example/',
    );
    expect(shell.calls.map((c) => c.cmd)).toEqual(['plugin:http|fetch']);
  });
});
