// Starts the HTTPS service (API, sign-in page, media, realtime) and the plain-HTTP control interface.
import https from 'node:https';
import http from 'node:http';
import { mkdtempSync, mkdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { Service } from './service.mjs';
import { loadTls } from './settings.mjs';
import { makeRouter } from './router.mjs';
import { authRoutes } from './auth.mjs';
import { chatRoutes } from './chat/routes.mjs';
import { handleLoginPage, LOGIN_PAGE_PATH } from './loginPage.mjs';
import { adoptKeptObjects, handleMedia } from './media.mjs';
import { handleUpdates } from './updates.mjs';
import { takeFault } from './faults.mjs';
import { corsHeaders, sendJson, sendError, HttpError } from './httpUtil.mjs';
import { makeControlHandler } from './control.mjs';
import { RealtimeServer } from './realtime/server.mjs';
import { keepStateIn } from './persist.mjs';

function hostName(hostHeader) {
  if (typeof hostHeader !== 'string') return '';
  const h = hostHeader.trim().toLowerCase();
  if (h.startsWith('[')) return h.slice(0, h.indexOf(']') + 1);
  return h.replace(/:\d+$/, '');
}

function recordHeaders(svc, req, pathname) {
  svc.state.lastHeaders[pathname] = {
    method: req.method,
    x_sorvane_client: req.headers['x-sorvane-client'] ?? null,
    x_sorvane_client_version: req.headers['x-sorvane-client-version'] ?? null,
    content_type: req.headers['content-type'] ?? null,
    authorization: typeof req.headers.authorization === 'string',
    at: new Date(svc.now()).toISOString(),
  };
  svc.state.requestCounts[pathname] = (svc.state.requestCounts[pathname] ?? 0) + 1;
}

function listen(server, port, host) {
  return new Promise((resolve, reject) => {
    const onError = (err) => reject(err);
    server.once('error', onError);
    server.listen(port, host, () => {
      server.off('error', onError);
      resolve(server.address().port);
    });
  });
}

// stateFile: where the state is kept between starts (none: in memory only, fresh every start);
// the uploaded objects it names then stay in objects/ beside it, unless stateDir says elsewhere.
export async function startStandin({ port = 0, controlPort = 0, stateDir, stateFile, settingsPath } = {}) {
  const tls = loadTls(settingsPath);
  // With neither, the objects live in a temporary folder of its own, removed when it stops.
  const ownDir = !stateDir && !stateFile;
  const dir = stateDir ?? (stateFile ? join(dirname(stateFile), 'objects') : mkdtempSync(join(tmpdir(), 'sorvanehold-standin-')));
  mkdirSync(dir, { recursive: true });
  const svc = new Service({ stateDir: dir });
  const kept = stateFile ? keepStateIn(svc, stateFile, { afterLoad: (state) => adoptKeptObjects(svc, state.mediaObjects) }) : null;
  // Any answered request may have changed the state (even a GET counts in request_counts).
  const changed = kept ? kept.changed : () => {};
  svc.onReset(changed);
  const api = makeRouter([...authRoutes, ...chatRoutes]);
  const realtime = new RealtimeServer(svc, { apiKey: tls.settings.realtime_publishable_key });
  svc.realtime = realtime;

  async function handle(req, res) {
    let url;
    try {
      url = new URL(req.url, 'https://localhost');
    } catch {
      return sendJson(req, res, 400, { error: 'bad_request' });
    }
    const pathname = url.pathname;
    if (req.method === 'OPTIONS') {
      res.writeHead(204, { ...corsHeaders(req), 'Content-Length': 0 });
      return res.end();
    }
    if (pathname.startsWith('/api/')) recordHeaders(svc, req, pathname);
    const fault = takeFault(svc, req.method, pathname);
    if (fault?.delay_ms) await new Promise((resolve) => setTimeout(resolve, fault.delay_ms));
    if (fault && fault.status !== null) {
      if (fault.status === 0) return req.socket.destroy();
      return sendJson(req, res, fault.status, fault.body ?? { error: 'injected_fault' });
    }
    const host = hostName(req.headers.host);
    try {
      if (host === 'media.localhost') return await handleMedia(svc, req, res, url);
      if (host === 'rt.localhost') return sendJson(req, res, 404, { error: 'not_found' });
      if (pathname === LOGIN_PAGE_PATH) return await handleLoginPage(svc, req, res);
      if (handleUpdates(svc, req, res, pathname, req.headers.host)) return;
      const found = api(req.method, pathname);
      if (!found) return sendJson(req, res, 404, { error: 'not_found' });
      if (found.methodNotAllowed) return sendJson(req, res, 405, { error: 'method_not_allowed' });
      const value = await found.handler(svc, req, found.params, url);
      if (!res.headersSent) sendJson(req, res, 200, value ?? { ok: true });
    } catch (err) {
      if (res.headersSent) return res.destroy();
      sendError(req, res, err);
    }
  }

  // A fault in one answer never takes the service down.
  const onRequest = (req, res) => {
    res.once('close', changed);
    return handle(req, res).catch((err) => {
      console.error('standin: request failed:', err?.stack ?? err);
      if (!res.headersSent) sendError(req, res, err);
      else res.destroy();
    });
  };

  const servers = [];
  let actualPort;
  // *.localhost resolves to ::1 first, so both families must share the port; with a free port
  // picked by the system, try again when ::1 already has it.
  for (let attempt = 0; ; attempt++) {
    const main4 = https.createServer({ cert: tls.cert, key: tls.key }, onRequest);
    actualPort = await listen(main4, port, '127.0.0.1');
    const main6 = https.createServer({ cert: tls.cert, key: tls.key }, onRequest);
    try {
      await listen(main6, actualPort, '::1');
      servers.push(main4, main6);
      break;
    } catch (err) {
      if (err.code === 'EADDRINUSE' && port === 0 && attempt < 10) {
        await new Promise((resolve) => main4.close(resolve));
        continue;
      }
      if (err.code === 'EADDRINUSE') {
        main4.close();
        throw new Error(`[::1]:${actualPort} is in use`, { cause: err });
      }
      // No IPv6 loopback on this machine: IPv4 alone.
      console.error(`standin: not listening on [::1]:${actualPort}: ${err.message}`);
      servers.push(main4);
      break;
    }
  }
  for (const s of servers) {
    s.on('upgrade', (req, socket, head) => {
      try {
        realtime.handleUpgrade(req, socket, head, hostName(req.headers.host));
      } catch (err) {
        // One bad upgrade never takes the service down.
        console.error('standin: upgrade failed:', err?.stack ?? err);
        socket.destroy();
      }
    });
    s.on('clientError', (_err, socket) => socket.destroy());
  }

  const controlHandler = makeControlHandler(svc);
  const control = http.createServer((req, res) => {
    res.once('close', changed);
    return controlHandler(req, res);
  });
  const actualControl = await listen(control, controlPort, '127.0.0.1');
  servers.push(control);

  const ready = {
    api: `https://localhost:${actualPort}/api`,
    loginPage: `https://localhost:${actualPort}${LOGIN_PAGE_PATH}`,
    realtime: `wss://rt.localhost:${actualPort}/realtime/v1`,
    media: `https://media.localhost:${actualPort}`,
    control: `http://127.0.0.1:${actualControl}`,
    ca: tls.ca,
  };
  svc.mediaBase = ready.media;

  // The state is saved before the sockets close (a stop that takes too long still leaves it) and
  // once more for what the last answers changed.
  async function close() {
    kept?.close();
    realtime.close();
    await Promise.all(
      servers.map(
        (s) =>
          new Promise((resolve) => {
            s.close(() => resolve());
            s.closeAllConnections?.();
          }),
      ),
    );
    kept?.close();
    if (ownDir) rmSync(dir, { recursive: true, force: true });
  }

  return { ready, close, svc, realtime };
}

export { HttpError };
