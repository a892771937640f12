import { base64ToBytes, bytesToBase64 } from './base64';
import { invokeCommand } from './internals';

export interface ShellFetchOptions {
  method?: string;
  headers?: Record<string, string>;
  body?: string | Blob | Uint8Array | null;
}

/** The part of a fetch Response that the application reads; a real Response fits it too. */
export interface HttpResponse {
  readonly status: number;
  readonly statusText: string;
  readonly ok: boolean;
  readonly url: string;
  readonly headers: Headers;
  readonly bodyUsed: boolean;
  json(): Promise<unknown>;
  text(): Promise<string>;
  arrayBuffer(): Promise<ArrayBuffer>;
  blob(): Promise<Blob>;
}

interface SendAnswer {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  bodyRid: number;
}

interface ChunkAnswer {
  chunk: string;
  done: boolean;
}

const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);

async function encodeBody(body: ShellFetchOptions['body']): Promise<string | null> {
  if (body == null) return null;
  if (typeof body === 'string') return bytesToBase64(new TextEncoder().encode(body));
  if (body instanceof Uint8Array) return bytesToBase64(body);
  return bytesToBase64(await blobBytes(body));
}

function blobBytes(blob: Blob): Promise<Uint8Array> {
  if (typeof blob.arrayBuffer === 'function') return blob.arrayBuffer().then((b) => new Uint8Array(b));
  // Older engines: read through a FileReader.
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error ?? new Error('could not read the request body'));
    reader.readAsArrayBuffer(blob);
  });
}

function toHeaders(list: unknown): Headers {
  const headers = new Headers();
  if (!Array.isArray(list)) return headers;
  for (const pair of list) {
    if (!Array.isArray(pair) || typeof pair[0] !== 'string' || typeof pair[1] !== 'string') continue;
    try {
      headers.append(pair[0], pair[1]);
    } catch {
      // A header the page cannot represent is dropped, not fatal.
    }
  }
  return headers;
}

async function readWholeBody(bodyRid: number): Promise<Uint8Array> {
  const parts: Uint8Array[] = [];
  let total = 0;
  try {
    for (;;) {
      const answer = await invokeCommand<ChunkAnswer>('plugin:http|fetch_read_body', { rid: bodyRid });
      if (!answer || typeof answer !== 'object') throw new Error('fetch_read_body: malformed answer');
      if (answer.chunk) {
        const bytes = base64ToBytes(answer.chunk);
        parts.push(bytes);
        total += bytes.length;
      }
      if (answer.done) break;
    }
  } catch (err) {
    invokeCommand('plugin:http|fetch_cancel_body', { rid: bodyRid }).catch(() => {});
    throw err;
  }
  if (parts.length === 1) return parts[0];
  const whole = new Uint8Array(total);
  let at = 0;
  for (const part of parts) {
    whole.set(part, at);
    at += part.length;
  }
  return whole;
}

class ShellResponse implements HttpResponse {
  readonly status: number;
  readonly statusText: string;
  readonly ok: boolean;
  readonly url: string;
  readonly headers: Headers;
  private used = false;
  private readonly bodyRid: number | null;

  constructor(answer: SendAnswer) {
    this.status = answer.status;
    this.statusText = typeof answer.statusText === 'string' ? answer.statusText : '';
    this.ok = answer.status >= 200 && answer.status <= 299;
    this.url = typeof answer.url === 'string' ? answer.url : '';
    this.headers = toHeaders(answer.headers);
    this.bodyRid = NULL_BODY_STATUSES.has(answer.status) ? null : answer.bodyRid;
  }

  get bodyUsed(): boolean {
    return this.used;
  }

  private consume(): Promise<Uint8Array> {
    if (this.used) return Promise.reject(new TypeError('Body has already been read'));
    this.used = true;
    if (this.bodyRid == null) return Promise.resolve(new Uint8Array(0));
    return readWholeBody(this.bodyRid);
  }

  async arrayBuffer(): Promise<ArrayBuffer> {
    const bytes = await this.consume();
    return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer;
  }

  async blob(): Promise<Blob> {
    const bytes = await this.consume();
    return new Blob([bytes as BlobPart], { type: this.headers.get('content-type') ?? '' });
  }

  async text(): Promise<string> {
    return new TextDecoder().decode(await this.consume());
  }

  async json(): Promise<unknown> {
    return JSON.parse(await this.text());
  }
}

/**
 * Performs a request with the host's HTTP client (not bound by the page's cross-origin
 * rules; the host refuses URLs outside its scope before connecting). The body is fetched
 * in chunks when the caller reads it.
 */
export async function shellFetch(url: string, options: ShellFetchOptions = {}): Promise<HttpResponse> {
  const body = await encodeBody(options.body);
  const rid = await invokeCommand<number>('plugin:http|fetch', {
    method: options.method ?? 'GET',
    url,
    headers: Object.entries(options.headers ?? {}),
    body,
  });
  const answer = await invokeCommand<SendAnswer>('plugin:http|fetch_send', { rid });
  if (!answer || typeof answer !== 'object' || typeof answer.status !== 'number') {
    throw new Error('fetch_send: malformed answer');
  }
  return new ShellResponse(answer);
}
