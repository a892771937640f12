// Small helpers shared by every handler: bodies, JSON answers, CORS.

export const CORS_HEADERS = {
  'Access-Control-Allow-Methods': 'GET, POST, PATCH, DELETE, PUT, OPTIONS',
  'Access-Control-Allow-Headers': 'Content-Type, Authorization, X-Sorvane-Client, X-Sorvane-Client-Version, Range',
  'Access-Control-Expose-Headers': 'Content-Length, Content-Range, Accept-Ranges',
  'Access-Control-Max-Age': '600',
};

export function corsHeaders(req) {
  const origin = req.headers.origin;
  return { 'Access-Control-Allow-Origin': origin || '*', Vary: 'Origin', ...CORS_HEADERS };
}

export class HttpError extends Error {
  constructor(status, code, extra = {}) {
    super(code);
    this.status = status;
    this.code = code;
    this.extra = extra;
  }
}

export function fail(status, code, extra) {
  throw new HttpError(status, code, extra);
}

export const MAX_BODY = 8 * 1024 * 1024;

export function readBody(req, limit = MAX_BODY) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (c) => {
      size += c.length;
      if (size > limit) {
        reject(new HttpError(413, 'payload_too_large'));
        req.destroy();
        return;
      }
      chunks.push(c);
    });
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

// A body that is missing or not a JSON object reads as {}; handlers validate fields themselves.
export async function readJson(req) {
  const raw = await readBody(req, 1024 * 1024);
  if (raw.length === 0) return {};
  try {
    const v = JSON.parse(raw.toString('utf8'));
    return v && typeof v === 'object' && !Array.isArray(v) ? v : {};
  } catch {
    throw new HttpError(400, 'invalid_json');
  }
}

export function sendJson(req, res, status, value, extraHeaders = {}) {
  const body = Buffer.from(JSON.stringify(value ?? null));
  res.writeHead(status, {
    'Content-Type': 'application/json; charset=utf-8',
    'Content-Length': body.length,
    'Cache-Control': 'no-store',
    ...corsHeaders(req),
    ...extraHeaders,
  });
  res.end(body);
}

export function sendError(req, res, err) {
  if (err instanceof HttpError) {
    sendJson(req, res, err.status, { error: err.code, ...err.extra });
  } else {
    console.error('standin: handler failed:', err && err.stack ? err.stack : err);
    sendJson(req, res, 500, { error: 'internal_error' });
  }
}

export function sendHtml(req, res, status, html) {
  const body = Buffer.from(html);
  res.writeHead(status, {
    'Content-Type': 'text/html; charset=utf-8',
    'Content-Length': body.length,
    'Cache-Control': 'no-store',
    ...corsHeaders(req),
  });
  res.end(body);
}

export function bearerToken(req) {
  const h = req.headers.authorization;
  if (typeof h !== 'string') return null;
  const m = /^Bearer (.+)$/.exec(h);
  return m ? m[1] : null;
}
