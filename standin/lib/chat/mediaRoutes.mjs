// Signing media paths for display and handing out signed upload slots.
import { randomUUID } from 'node:crypto';
import { fail, readJson } from '../httpUtil.mjs';
import { authenticate } from '../auth.mjs';
import { roomForUser } from './rooms.mjs';
import { signedUrl } from '../mediaSign.mjs';
import { isInt, isText } from './validate.mjs';

export const SIGN_MAX_PATHS = 50;
export const UPLOAD_MAX = 5;
export const UPLOAD_TTL_S = 600;

async function sign(svc, req) {
  const { user } = authenticate(svc, req);
  const body = await readJson(req);
  if (!Array.isArray(body.paths) || body.paths.length > SIGN_MAX_PATHS || !body.paths.every(isText)) {
    fail(400, 'invalid_paths', { limit: SIGN_MAX_PATHS });
  }
  const room = roomForUser(svc, user, body.room_id);
  if (svc.state.switches.sign_fail) fail(500, 'sign_failed');
  const ttl = svc.state.switches.sign_ttl_s;
  const urls = [];
  const thumbUrls = [];
  for (const path of body.paths) {
    const obj = svc.state.mediaObjects.get(path);
    // A path is signed only for a room that shows it, or for the member who uploaded it.
    if (!obj || !(obj.rooms.has(room.id) || obj.owner === user.id)) {
      urls.push(null);
      thumbUrls.push(null);
      continue;
    }
    urls.push(signedUrl(svc.mediaBase, 'get', path, svc.now(), ttl));
    thumbUrls.push(obj.mime.startsWith('image/') ? signedUrl(svc.mediaBase, 'thumb', path, svc.now(), ttl) : null);
  }
  return { urls, thumbUrls };
}

async function uploadUrls(svc, req) {
  const { user } = authenticate(svc, req);
  const body = await readJson(req);
  if (!isInt(body.count) || body.count < 1 || body.count > UPLOAD_MAX) fail(400, 'invalid_count', { limit: UPLOAD_MAX });
  if (body.mime !== undefined && body.mime !== 'image/jpeg') fail(400, 'invalid_mime');
  const uploads = [];
  for (let i = 0; i < body.count; i++) {
    const path = `chat/${user.id}/${randomUUID()}.jpg`;
    svc.state.uploadSlots.set(path, { userId: user.id, expiresAt: svc.now() + UPLOAD_TTL_S * 1000 });
    uploads.push({ signedUrl: signedUrl(svc.mediaBase, 'put', path, svc.now(), UPLOAD_TTL_S), path });
  }
  return { uploads };
}

export const mediaRoutes = [
  ['POST', '/api/chat/media/sign', sign],
  ['POST', '/api/chat/media/upload-url', uploadUrls],
];
