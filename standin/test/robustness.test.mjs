import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import tls from 'node:tls';
import { readFileSync } from 'node:fs';
import { launch } from './helpers.mjs';

let s;
before(async () => {
  s = await launch();
});
after(() => s.close());

/** Sends raw request bytes and resolves to the status line of the answer ('' when closed unanswered). */
function rawRequest(connect, text) {
  return new Promise((resolve, reject) => {
    const socket = connect();
    let answer = '';
    socket.setEncoding('latin1');
    socket.on('data', (d) => (answer += d));
    socket.on('error', reject);
    socket.on('close', () => resolve(answer.split('\r\n')[0]));
    socket.write(text);
    setTimeout(() => socket.end(), 500);
  });
}

function tlsTo(url) {
  const { port } = new URL(url);
  return () => tls.connect({ host: '127.0.0.1', port: Number(port), servername: 'localhost', ca: readFileSync(s.ready.ca) });
}

function tcpTo(url) {
  const { port } = new URL(url);
  return () => net.connect({ host: '127.0.0.1', port: Number(port) });
}

const upgrade = (target) =>
  `GET ${target} HTTP/1.1\r\nHost: rt.localhost\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n` +
  'Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n';

test('a request whose target is no valid URL answers 400 and the service keeps running', async () => {
  const cases = [
    ['a WebSocket upgrade', tlsTo(s.ready.api), upgrade('//[')],
    ['an API request', tlsTo(s.ready.api), 'GET //[ HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n'],
    ['a control request', tcpTo(s.ready.control), 'GET //[ HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n'],
  ];
  for (const [name, connect, text] of cases) {
    assert.match(await rawRequest(connect, text), /^HTTP\/1\.1 400 /, name);
  }
  assert.equal((await s.control('/control/state')).status, 200);
  assert.equal((await s.api('GET', '/chat/unread')).status, 401);
});

test('the control interface refuses what a web page could send', async () => {
  await s.control('/control/faults', { method: 'GET', path: '/api/chat/rooms', status: 503 });
  const post = (headers, body = '{}') => fetch(`${s.ready.control}/control/reset`, { method: 'POST', headers, body });
  const cases = [
    ['a form post', { 'Content-Type': 'application/x-www-form-urlencoded' }, 415],
    ['plain text', { 'Content-Type': 'text/plain' }, 415],
    ['no type', {}, 415],
    ['JSON from a foreign page', { 'Content-Type': 'application/json', Origin: 'https://evil.example' }, 403],
    ['JSON from the null origin', { 'Content-Type': 'application/json', Origin: 'null' }, 403],
  ];
  for (const [name, headers, status] of cases) {
    const res = await post(headers, name === 'no type' ? new Uint8Array([123, 125]) : '{}');
    assert.equal(res.status, status, name);
  }
  const foreignRead = await fetch(`${s.ready.control}/control/state`, { headers: { Origin: 'https://evil.example' } });
  assert.equal(foreignRead.status, 403);
  // Nothing was reset: the fault is still pending.
  assert.equal((await s.api('GET', '/chat/rooms')).status, 503);
  // A tool's JSON request still works.
  assert.equal((await post({ 'Content-Type': 'application/json; charset=utf-8' })).status, 200);
});
