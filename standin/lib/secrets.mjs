import { randomBytes, createHash } from 'node:crypto';

// Opaque random texts for tokens and tickets (URL-safe, so they fit in links and headers).
export function randomText(bytes) {
  return randomBytes(bytes).toString('base64url');
}

// What the state view shows instead of a token's value.
export function fingerprint(secret) {
  return createHash('sha256').update(secret).digest('hex').slice(0, 16);
}
