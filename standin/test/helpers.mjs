// Starts a stand-in in this process on free ports and offers small request helpers.
import https from 'node:https';
import { readFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startStandin } from '../lib/server.mjs';

// Folders of the tests' own, removed when the test file's process ends, whether its tests
// passed or not.
const scratch = new Set();
process.once('exit', () => {
  for (const dir of scratch) rmSync(dir, { recursive: true, force: true });
});

export function scratchFolder(prefix = 'standin-test-') {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  scratch.add(dir);
  return dir;
}

export async function launch({ stateFile, stateDir = scratchFolder() } = {}) {
  const standin = await startStandin({ port: 0, controlPort: 0, stateDir, stateFile });
  return { ...standin, ...clientOf(standin.ready) };
}

// Request helpers for the stand-in whose ready line this is (in this process or another).
export function clientOf(ready) {
  const ca = readFileSync(ready.ca);

  function request(url, { method = 'GET', headers = {}, body } = {}) {
    return new Promise((resolve, reject) => {
      const req = https.request(url, { method, headers, ca }, (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => {
          const raw = Buffer.concat(chunks);
          let json;
          try {
            json = JSON.parse(raw.toString('utf8'));
          } catch {
            json = undefined;
          }
          resolve({ status: res.statusCode, headers: res.headers, raw, json });
        });
      });
      req.on('error', reject);
      req.end(body);
    });
  }

  // A chat or sign-in request with the client's headers.
  function api(method, path, { token, body } = {}) {
    const headers = { 'Content-Type': 'application/json', 'X-Sorvane-Client': 'desktop', 'X-Sorvane-Client-Version': '0.3.18' };
    if (token) headers.Authorization = `Bearer ${token}`;
    return request(ready.api + path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  }

  async function control(path, body) {
    const res = await fetch(ready.control + path, {
      method: body === undefined ? 'GET' : 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    return { status: res.status, json: await res.json() };
  }

  async function signIn(nickname) {
    const { json } = await control('/control/ticket', { user: nickname });
    const res = await api('POST', '/auth/desktop/exchange', { body: { ticket: json.ticket } });
    return res.json.desktop_jwt;
  }

  return { request, api, control, signIn };
}
