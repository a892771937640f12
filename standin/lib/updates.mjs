// The update host: /downloads/pc/latest.json and signed installers. The switch
// `update_manifest` picks what the manifest answers; the installers are signed
// with the test key in fixtures/updater (its public half is the default
// settings' updater key).
import { createHash, createPrivateKey, sign } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { sendJson } from './httpUtil.mjs';

export const MANIFEST_PATH = '/downloads/pc/latest.json';
export const UPDATE_MODES = [
  'none', // 204: no update
  'error', // 500
  'bad_json',
  'bad_date',
  'no_platform', // a newer version, but no entry for any platform of ours
  'newer', // a newer version, signed
  'bad_signature', // a newer version whose signature is over other bytes
  'http_redirect', // a newer version whose installer address redirects to plain http
  'endless', // a newer version whose installer address streams without a length and without end
];

const keyFile = join(dirname(fileURLToPath(import.meta.url)), '..', 'fixtures', 'updater', 'updater-test.key');

// minisign secret key file, unencrypted (minisign -G -W): "Ed", kdf "\0\0", "B2", salt(32), ops(8),
// mem(8), key id(8), secret key(64: seed + public key), checksum(32).
function loadSigner() {
  const raw = Buffer.from(readFileSync(keyFile, 'utf8').split('\n')[1], 'base64');
  if (raw.length !== 158 || raw.toString('latin1', 0, 2) !== 'Ed' || raw[2] !== 0 || raw[3] !== 0) {
    throw new Error(`${keyFile} is not an unencrypted minisign secret key`);
  }
  const keyId = raw.subarray(54, 62);
  const seed = raw.subarray(62, 94);
  const pub = raw.subarray(94, 126);
  const key = createPrivateKey({
    key: { kty: 'OKP', crv: 'Ed25519', d: seed.toString('base64url'), x: pub.toString('base64url') },
    format: 'jwk',
  });
  return { keyId, key };
}

let signer;

// The base64 of a prehashed ("ED") minisign signature file over bytes.
export function minisignSignature(bytes, trustedComment = `timestamp:${Math.floor(Date.now() / 1000)}`) {
  signer ??= loadSigner();
  const hash = createHash('blake2b512').update(bytes).digest();
  const signature = sign(null, hash, signer.key);
  const global = sign(null, Buffer.concat([signature, Buffer.from(trustedComment)]), signer.key);
  const text =
    'untrusted comment: signature from the stand-in update host\n' +
    Buffer.concat([Buffer.from('ED'), signer.keyId, signature]).toString('base64') + '\n' +
    `trusted comment: ${trustedComment}\n` +
    global.toString('base64') + '\n';
  return Buffer.from(text).toString('base64');
}

// Installer stand-ins: the first bytes say what they are, the rest is filler.
function installerBytes(kind, version) {
  const head = kind === 'msi' ? Buffer.from('d0cf11e0a1b11ae1', 'hex') : Buffer.from('MZ');
  const filler = Buffer.alloc(384 * 1024);
  for (let i = 0; i < filler.length; i++) filler[i] = (i * 31 + version.length) & 0xff;
  return Buffer.concat([head, Buffer.from(` sorvanehold ${version} ${kind}\n`), filler]);
}

const records = new WeakMap(); // per state, so a reset forgets them

function record(svc, req, path) {
  let list = records.get(svc.state);
  if (!list) records.set(svc.state, (list = []));
  list.push({
    path,
    accept: req.headers.accept ?? null,
    user_agent: req.headers['user-agent'] ?? null,
    at: new Date(svc.now()).toISOString(),
  });
}

export function updateRequests(svc) {
  return records.get(svc.state) ?? [];
}

function manifest(svc, base, mode) {
  const version = svc.state.switches.update_version;
  const entry = (kind) => {
    const bytes = installerBytes(kind, version);
    const signed = mode === 'bad_signature' ? Buffer.concat([bytes, Buffer.from('x')]) : bytes;
    const file =
      mode === 'http_redirect'
        ? `redirect-http/${kind}`
        : mode === 'endless'
          ? `endless/${kind}`
          : `sorvanehold-${version}-${kind}.bin`;
    return { url: `${base}/downloads/pc/${file}`, signature: minisignSignature(signed) };
  };
  const platforms =
    mode === 'no_platform'
      ? { 'darwin-aarch64': entry('nsis') }
      : {
          'windows-x86_64-nsis': entry('nsis'),
          'windows-x86_64-msi': entry('msi'),
          'windows-x86_64': entry('nsis'),
          'linux-x86_64': entry('nsis'),
        };
  return {
    version,
    notes: `${version}: 고친 점과 새 기능`,
    pub_date: mode === 'bad_date' ? '2026-13-45 25:61' : new Date(svc.now()).toISOString(),
    platforms,
  };
}

// Answers a request under /downloads/pc/, or returns false for other paths.
export function handleUpdates(svc, req, res, pathname, host) {
  if (!pathname.startsWith('/downloads/pc/')) return false;
  record(svc, req, pathname);
  const base = `https://${host}`;
  const mode = svc.state.switches.update_manifest;
  if (pathname === MANIFEST_PATH) {
    if (mode === 'none') {
      res.writeHead(204, { 'Cache-Control': 'no-store' });
      res.end();
    } else if (mode === 'error') {
      sendJson(req, res, 500, { error: 'injected_fault' });
    } else if (mode === 'bad_json') {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end('{"version": "9.9.9", "platforms": ');
    } else {
      sendJson(req, res, 200, manifest(svc, base, mode));
    }
    return true;
  }
  const redirect = pathname.match(/^\/downloads\/pc\/redirect-http\/(nsis|msi)$/);
  if (redirect) {
    const version = svc.state.switches.update_version;
    res.writeHead(302, { Location: `http://${host}/downloads/pc/sorvanehold-${version}-${redirect[1]}.bin` });
    res.end();
    return true;
  }
  if (/^\/downloads\/pc\/endless\/(nsis|msi)$/.test(pathname)) {
    streamWithoutEnd(res);
    return true;
  }
  const file = pathname.match(/^\/downloads\/pc\/sorvanehold-(.+)-(nsis|msi)\.bin$/);
  if (!file || file[1] !== svc.state.switches.update_version) {
    sendJson(req, res, 404, { error: 'not_found' });
    return true;
  }
  const bytes = installerBytes(file[2], file[1]);
  res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': bytes.length });
  const pace = svc.state.switches.update_download_ms;
  if (!pace) {
    res.end(bytes);
    return true;
  }
  // Paced: the whole file over about `pace` ms, in 16 parts, so progress can be watched.
  let part = 0;
  const size = Math.ceil(bytes.length / 16);
  const timer = setInterval(() => {
    if (res.destroyed) return clearInterval(timer);
    res.write(bytes.subarray(part * size, (part + 1) * size));
    if (++part === 16) {
      clearInterval(timer);
      res.end();
    }
  }, pace / 16);
  return true;
}

// An installer's first bytes, then filler for as long as the client reads, with no length.
function streamWithoutEnd(res) {
  res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
  const filler = Buffer.alloc(256 * 1024, 0x5a);
  const pump = () => {
    while (!res.destroyed && res.write(filler));
  };
  res.on('drain', pump);
  res.write('MZ endless\n');
  pump();
}
