// HMAC-signed media and upload addresses, with a random secret per process.
import { createHmac, randomBytes, timingSafeEqual } from 'node:crypto';

const secret = randomBytes(32);

function mac(kind, path, exp) {
  return createHmac('sha256', secret).update(`${kind}\n${path}\n${exp}`).digest('base64url');
}

// kind: "get" (full size), "thumb" or "put"; ttlS: validity in seconds.
export function signedUrl(base, kind, path, nowMs, ttlS) {
  const exp = Math.floor(nowMs / 1000) + ttlS;
  const prefix = kind === 'put' ? '/upload/' : '/storage/';
  const encoded = path.split('/').map(encodeURIComponent).join('/');
  const variant = kind === 'thumb' ? '&variant=thumb' : '';
  return `${base}${prefix}${encoded}?exp=${exp}${variant}&sig=${mac(kind, path, exp)}`;
}

export function verifySignature(kind, path, expText, sig, nowMs) {
  if (typeof expText !== 'string' || !/^\d{1,12}$/.test(expText) || typeof sig !== 'string') return false;
  const exp = Number(expText);
  if (exp * 1000 <= nowMs) return false;
  const want = Buffer.from(mac(kind, path, exp));
  const got = Buffer.from(sig);
  return want.length === got.length && timingSafeEqual(want, got);
}
