// Sign-in tickets, desktop tokens and the three sign-in requests.
import { fail, readJson, bearerToken } from './httpUtil.mjs';
import { randomText, fingerprint } from './secrets.mjs';

export const TICKET_MIN = 16;
export const TICKET_MAX = 128;

export function issueTicket(svc, userId) {
  const ticket = randomText(24); // 32 characters
  svc.state.tickets.set(ticket, {
    userId,
    issuedAt: svc.now(),
    expiresAt: svc.now() + svc.state.switches.ticket_ttl_s * 1000,
    used: false,
  });
  return ticket;
}

export function issueToken(svc, userId) {
  const token = 'qbd_' + randomText(32);
  svc.state.tokens.set(token, {
    userId,
    issuedAt: svc.now(),
    expiresAt: svc.now() + svc.state.switches.token_ttl_s * 1000,
    revoked: false,
  });
  return token;
}

export function tokenValid(svc, entry) {
  return !!entry && !entry.revoked && entry.expiresAt > svc.now();
}

// The member behind the request's bearer token, or a 401 when it is missing, expired or revoked.
export function authenticate(svc, req) {
  const token = bearerToken(req);
  const entry = token ? svc.state.tokens.get(token) : undefined;
  if (!tokenValid(svc, entry)) fail(401, 'unauthorized', { message: 'invalid or expired token' });
  const user = svc.state.users.get(entry.userId);
  if (!user) fail(401, 'unauthorized');
  return { user, token };
}

export function expireTokensOf(svc, userId) {
  const now = svc.now();
  let n = 0;
  for (const entry of svc.state.tokens.values()) {
    if (entry.userId === userId && entry.expiresAt > now) {
      entry.expiresAt = now;
      n++;
    }
  }
  for (const entry of svc.state.realtimeTokens.values()) {
    if (entry.userId === userId && entry.expiresAt > now) entry.expiresAt = now;
  }
  return n;
}

export function revokeTokensOf(svc, userId) {
  let n = 0;
  for (const entry of svc.state.tokens.values()) {
    if (entry.userId === userId && !entry.revoked) {
      entry.revoked = true;
      n++;
    }
  }
  return n;
}

function profileOf(user) {
  return { user_id: user.id, nickname: user.nickname ?? '', avatar_url: user.avatar_url ?? null };
}

async function exchange(svc, req) {
  const body = await readJson(req);
  const ticket = typeof body.ticket === 'string' ? body.ticket.trim() : '';
  if (ticket.length < TICKET_MIN || ticket.length > TICKET_MAX) fail(400, 'invalid_ticket', { message: 'invalid_ticket' });
  const entry = svc.state.tickets.get(ticket);
  if (!entry || entry.used || entry.expiresAt <= svc.now()) fail(401, 'invalid_ticket', { message: 'invalid_ticket' });
  entry.used = true;
  entry.usedAt = svc.now();
  const user = svc.state.users.get(entry.userId);
  if (!user) fail(401, 'invalid_ticket');
  if (user.reason && svc.state.switches.ineligible_at_exchange) fail(403, user.reason);
  return { desktop_jwt: issueToken(svc, user.id) };
}

function refresh(svc, req) {
  const { user } = authenticate(svc, req);
  if (user.reason) fail(403, user.reason);
  return { desktop_jwt: issueToken(svc, user.id) };
}

function session(svc, req) {
  const { user } = authenticate(svc, req);
  const answer = { eligible: !user.reason, profile: profileOf(user) };
  if (user.reason) answer.reason = user.reason;
  return answer;
}

export const authRoutes = [
  ['POST', '/api/auth/desktop/exchange', exchange],
  ['POST', '/api/auth/desktop/refresh', refresh],
  ['GET', '/api/auth/desktop/session', session],
];

export function ticketsView(svc) {
  return [...svc.state.tickets.entries()].map(([ticket, t]) => ({
    ticket,
    user: svc.state.users.get(t.userId)?.nickname ?? null,
    user_id: t.userId,
    used: t.used,
    expired: t.expiresAt <= svc.now(),
    expires_at: new Date(t.expiresAt).toISOString(),
  }));
}

export function tokensView(svc) {
  return [...svc.state.tokens.entries()].map(([token, t]) => ({
    fingerprint: fingerprint(token),
    user: svc.state.users.get(t.userId)?.nickname ?? null,
    user_id: t.userId,
    valid: tokenValid(svc, t),
    revoked: t.revoked,
    issued_at: new Date(t.issuedAt).toISOString(),
    expires_at: new Date(t.expiresAt).toISOString(),
  }));
}
