// The update host: each manifest switch, and signatures that minisign itself accepts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, scratchFolder } from './helpers.mjs';

const pub = join(dirname(fileURLToPath(import.meta.url)), '..', 'fixtures', 'updater', 'updater.pub');
const base = (s) => s.ready.api.replace(/\/api$/, '');

test('manifest switches: none, error, bad JSON, bad date, no platform', async () => {
  const s = await launch();
  try {
    const manifest = () => s.request(base(s) + '/downloads/pc/latest.json', { headers: { Accept: 'application/json' } });
    assert.equal((await manifest()).status, 204);
    for (const [mode, check] of [
      ['error', (r) => assert.equal(r.status, 500)],
      ['bad_json', (r) => assert.equal(r.json, undefined)],
      ['bad_date', (r) => assert.equal(r.json.pub_date, '2026-13-45 25:61')],
      ['no_platform', (r) => assert.deepEqual(Object.keys(r.json.platforms), ['darwin-aarch64'])],
    ]) {
      assert.equal((await s.control('/control/switches', { update_manifest: mode })).status, 200);
      check(await manifest());
    }
    assert.equal((await s.control('/control/switches', { update_manifest: 'sometimes' })).status, 400);
    const { json } = await s.control('/control/update-requests');
    assert.equal(json.requests.length, 5);
    assert.equal(json.requests[0].accept, 'application/json');
  } finally {
    await s.close();
  }
});

test('a newer version is signed so that minisign verifies it; a bad signature does not', async () => {
  const s = await launch();
  const dir = scratchFolder('standin-update-');
  const verify = (bytes, signature) => {
    writeFileSync(join(dir, 'installer'), bytes);
    writeFileSync(join(dir, 'installer.minisig'), Buffer.from(signature, 'base64'));
    try {
      execFileSync('minisign', ['-V', '-q', '-p', pub, '-m', join(dir, 'installer')], { stdio: 'pipe' });
      return true;
    } catch {
      return false;
    }
  };
  try {
    await s.control('/control/switches', { update_manifest: 'newer', update_version: '0.5.1' });
    const { json } = await s.request(base(s) + '/downloads/pc/latest.json');
    assert.equal(json.version, '0.5.1');
    assert.ok(!Number.isNaN(Date.parse(json.pub_date)));
    for (const key of ['windows-x86_64-nsis', 'windows-x86_64-msi', 'windows-x86_64', 'linux-x86_64']) {
      const entry = json.platforms[key];
      const file = await s.request(entry.url);
      assert.equal(file.status, 200);
      assert.equal(Number(file.headers['content-length']), file.raw.length);
      assert.ok(verify(file.raw, entry.signature), key);
    }
    assert.equal(json.platforms['windows-x86_64-msi'].url.endsWith('-msi.bin'), true);

    await s.control('/control/switches', { update_manifest: 'bad_signature' });
    const bad = (await s.request(base(s) + '/downloads/pc/latest.json')).json.platforms['linux-x86_64'];
    assert.equal(verify((await s.request(bad.url)).raw, bad.signature), false);

    await s.control('/control/switches', { update_manifest: 'http_redirect' });
    const redirected = (await s.request(base(s) + '/downloads/pc/latest.json')).json.platforms['linux-x86_64'];
    const hop = await s.request(redirected.url);
    assert.equal(hop.status, 302);
    assert.match(hop.headers.location, /^http:\/\//);
  } finally {
    await s.close();
  }
});
