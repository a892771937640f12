// The control interface for tests and tools: plain HTTP on loopback, JSON in and out.
import { readJson, HttpError } from './httpUtil.mjs';
import { issueTicket, expireTokensOf, revokeTokensOf, ticketsView, tokensView } from './auth.mjs';
import { addFault } from './faults.mjs';
import { applySwitches } from './switches.mjs';
import { stateView } from './stateView.mjs';
import { chatControlRoutes } from './chat/control.mjs';
import { updateRequests } from './updates.mjs';
import { messagePages } from './chat/messageRoutes.mjs';

function send(res, status, value) {
  const body = Buffer.from(JSON.stringify(value));
  res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8', 'Content-Length': body.length });
  res.end(body);
}

function bad(code, extra = {}) {
  throw new HttpError(400, code, extra);
}

function memberNamed(svc, nickname) {
  const user = typeof nickname === 'string' ? svc.userByNickname(nickname) : null;
  if (!user) throw new HttpError(404, 'unknown_user', { user: nickname ?? null });
  return user;
}

const routes = {
  'POST /control/ticket': (svc, body) => ({ ticket: issueTicket(svc, memberNamed(svc, body.user).id) }),
  'POST /control/tokens/expire': (svc, body) => ({ expired: expireTokensOf(svc, memberNamed(svc, body.user).id) }),
  'POST /control/tokens/revoke': (svc, body) => ({ revoked: revokeTokensOf(svc, memberNamed(svc, body.user).id) }),
  'POST /control/faults': (svc, body) => {
    const fault = addFault(svc, body);
    if (!fault) bad('invalid_fault', { hint: 'needs path, status 0-599 or delay_ms > 0, and count >= 1' });
    return { ok: true, faults: svc.state.faults };
  },
  'POST /control/faults/clear': (svc) => {
    svc.state.faults = [];
    return { ok: true };
  },
  'POST /control/switches': (svc, body) => {
    const refused = applySwitches(svc.state.switches, body);
    if (refused.length) bad('invalid_switch', { refused });
    return { switches: svc.state.switches };
  },
  'GET /control/state': (svc) => stateView(svc, { tickets: ticketsView(svc), tokens: tokensView(svc) }),
  'POST /control/reset': (svc) => {
    svc.reset();
    return { ok: true };
  },
  'GET /control/update-requests': (svc) => ({ requests: updateRequests(svc) }),
  'GET /control/message-pages': (svc) => ({ pages: messagePages(svc) }),
  ...chatControlRoutes,
};

/**
 * A web page can send simple requests to loopback: refuse any that a page could make, so no
 * page can reset or fault the service. Tools send JSON and no Origin (or this interface's own).
 */
function refusal(req) {
  const origin = req.headers.origin;
  if (origin !== undefined && origin !== `http://${req.headers.host}`) return [403, 'foreign_origin'];
  const type = String(req.headers['content-type'] ?? '').split(';')[0].trim().toLowerCase();
  if (req.method === 'POST' && type !== 'application/json') return [415, 'json_required'];
  return null;
}

export function makeControlHandler(svc) {
  return async function handle(req, res) {
    let pathname;
    try {
      pathname = new URL(req.url, 'http://127.0.0.1').pathname;
    } catch {
      return send(res, 400, { error: 'bad_request' });
    }
    const refused = refusal(req);
    if (refused) return send(res, refused[0], { error: refused[1] });
    const route = routes[`${req.method} ${pathname}`];
    if (!route) return send(res, 404, { error: 'not_found' });
    try {
      const body = req.method === 'POST' ? await readJson(req) : {};
      send(res, 200, await route(svc, body, memberNamed));
    } catch (err) {
      if (err instanceof HttpError) return send(res, err.status, { error: err.code, ...err.extra });
      console.error('standin: control request failed:', err?.stack ?? err);
      send(res, 500, { error: 'internal_error', message: String(err?.message ?? err) });
    }
  };
}
