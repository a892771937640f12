// media.localhost: signed GETs of stored objects (with byte ranges) and signed upload PUTs.
import { createReadStream, statSync } from 'node:fs';
import { createHash } from 'node:crypto';
import { basename, dirname, join, resolve } from 'node:path';
import { corsHeaders, readBody, sendJson, HttpError } from './httpUtil.mjs';
import { verifySignature } from './mediaSign.mjs';
import { writeWhole } from './persist.mjs';
import { seedMediaFile } from './seed.mjs';

export const UPLOAD_MAX_BYTES = 5 * 1024 * 1024;

// An object's bytes are a fixture (a seeded path) or the file of the uploads folder its name
// names: the state holds names only, so no kept state can point the service at another file.
const OBJECT_NAME = /^[A-Za-z0-9][A-Za-z0-9._-]{0,127}$/;
const isObjectName = (name) => typeof name === 'string' && OBJECT_NAME.test(name) && !name.includes('..');
const uploadsDir = (svc) => join(svc.stateDir, 'uploads');

function objectFile(svc, path, obj) {
  return seedMediaFile(path) ?? (isObjectName(obj.name) ? join(uploadsDir(svc), obj.name) : null);
}

// The media objects of a loaded state: an entry that names no file of the uploads folder is left
// out, said on stderr, and the rest of the state stays. The state file of an older stand-in names
// the whole path: one inside the uploads folder is taken by its name.
export function adoptKeptObjects(svc, objects) {
  const dir = resolve(uploadsDir(svc));
  for (const [path, obj] of objects) {
    const leaveOut = (why) => {
      objects.delete(path);
      console.error(`standin: the kept media object ${JSON.stringify(path)} ${why}; it is left out`);
    };
    if (obj === null || typeof obj !== 'object' || typeof obj.mime !== 'string' || !(obj.rooms instanceof Set)) {
      leaveOut('is not a media object');
      continue;
    }
    const { file } = obj;
    delete obj.file;
    if (seedMediaFile(path)) {
      delete obj.name;
      continue;
    }
    if (obj.name === undefined && typeof file === 'string' && dirname(resolve(file)) === dir) obj.name = basename(file);
    if (!isObjectName(obj.name)) leaveOut(`names ${JSON.stringify(obj.name ?? file ?? null)}, not a file of ${dir}`);
  }
}

function objectPath(pathname, prefix) {
  try {
    return decodeURIComponent(pathname.slice(prefix.length));
  } catch {
    return null;
  }
}

// "bytes=a-b", "bytes=a-" or "bytes=-n"; null for anything else (served whole).
export function parseRange(header, size) {
  const m = /^bytes=(\d*)-(\d*)$/.exec(header ?? '');
  if (!m || (m[1] === '' && m[2] === '')) return null;
  let start;
  let end;
  if (m[1] === '') {
    start = Math.max(0, size - Number(m[2]));
    end = size - 1;
  } else {
    start = Number(m[1]);
    end = m[2] === '' ? size - 1 : Math.min(Number(m[2]), size - 1);
  }
  if (start > end || start >= size) return { unsatisfiable: true };
  return { start, end };
}

function serve(svc, req, res, url) {
  const path = objectPath(url.pathname, '/storage/');
  const kind = url.searchParams.get('variant') === 'thumb' ? 'thumb' : 'get';
  if (path === null || !verifySignature(kind, path, url.searchParams.get('exp'), url.searchParams.get('sig'), svc.now())) {
    return sendJson(req, res, 403, { error: 'invalid_signature' });
  }
  const obj = svc.state.mediaObjects.get(path);
  const file = obj && objectFile(svc, path, obj);
  let size;
  try {
    size = file && statSync(file).size;
  } catch {
    size = undefined;
  }
  if (typeof size !== 'number') return sendJson(req, res, 404, { error: 'not_found' });
  const headers = { ...corsHeaders(req), 'Content-Type': obj.mime, 'Accept-Ranges': 'bytes', 'Cache-Control': 'private, max-age=300' };
  const range = parseRange(req.headers.range, size);
  if (range?.unsatisfiable) {
    res.writeHead(416, { ...headers, 'Content-Range': `bytes */${size}` });
    return res.end();
  }
  const { start, end } = range ?? { start: 0, end: size - 1 };
  res.writeHead(range ? 206 : 200, {
    ...headers,
    'Content-Length': end - start + 1,
    ...(range ? { 'Content-Range': `bytes ${start}-${end}/${size}` } : {}),
  });
  if (req.method === 'HEAD' || size === 0) return res.end();
  const stream = createReadStream(file, { start, end });
  stream.on('error', () => res.destroy());
  stream.pipe(res);
}

async function upload(svc, req, res, url) {
  const path = objectPath(url.pathname, '/upload/');
  const slot = path === null ? undefined : svc.state.uploadSlots.get(path);
  if (!slot || !verifySignature('put', path, url.searchParams.get('exp'), url.searchParams.get('sig'), svc.now())) {
    return sendJson(req, res, 403, { error: 'invalid_signature' });
  }
  if (svc.state.switches.upload_500) return sendJson(req, res, 500, { error: 'upload_failed' });
  if (!/^image\/jpeg\b/.test(req.headers['content-type'] ?? '')) return sendJson(req, res, 415, { error: 'unsupported_media_type' });
  let bytes;
  try {
    bytes = await readBody(req, UPLOAD_MAX_BYTES);
  } catch (err) {
    if (err instanceof HttpError) return sendJson(req, res, err.status, { error: err.code });
    throw err;
  }
  if (bytes.length < 3 || bytes[0] !== 0xff || bytes[1] !== 0xd8 || bytes[2] !== 0xff) {
    return sendJson(req, res, 400, { error: 'invalid_image' });
  }
  // Stored under a hash of the path: the path itself never names a file.
  const name = createHash('sha256').update(path).digest('hex') + '.jpg';
  writeWhole(join(uploadsDir(svc), name), bytes);
  svc.state.uploadSlots.delete(path);
  svc.state.mediaObjects.set(path, { name, mime: 'image/jpeg', owner: slot.userId, rooms: new Set() });
  svc.state.uploads.set(path, { user_id: slot.userId, size: bytes.length, at: new Date(svc.now()).toISOString() });
  sendJson(req, res, 200, { ok: true, path });
}

export async function handleMedia(svc, req, res, url) {
  if ((req.method === 'GET' || req.method === 'HEAD') && url.pathname.startsWith('/storage/')) return serve(svc, req, res, url);
  if (req.method === 'PUT' && url.pathname.startsWith('/upload/')) return upload(svc, req, res, url);
  sendJson(req, res, 404, { error: 'not_found' });
}
