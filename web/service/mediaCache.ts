// Signed addresses of stored media, per path: renewed after 240 s, requested in batches of 50
// one batch at a time, failed paths retried with a growing delay and given up after five failures.
import type { SignAnswer } from './chatRecords';

export interface SignedMediaEntry {
  url: string | null;
  thumbUrl: string | null;
  signedAt: number;
  failures: number;
  nextRetryAt: number;
}

export interface SignedMediaCacheOptions {
  signPaths: (paths: string[]) => Promise<Partial<SignAnswer> | null | undefined>;
  now?: () => number;
}

export interface SignedMediaCache {
  ensure(paths: readonly string[]): Promise<void>;
  getUrl(path: string): string | null;
  getThumbUrl(path: string): string | null;
}

export const mediaRenewAfterMs = 240_000;
export const mediaRetryBaseMs = 30_000;
export const mediaRetryMaxMs = 300_000;
export const mediaMaxFailures = 5;
export const mediaSignBatchSize = 50;

export function createSignedMediaCache(options: SignedMediaCacheOptions): SignedMediaCache {
  const now = options.now ?? Date.now;
  const entries = new Map<string, SignedMediaEntry>();
  const inFlight = new Set<string>();

  function needsSigning(path: string, t: number): boolean {
    const entry = entries.get(path);
    if (!entry) return true;
    if (entry.url !== null) return t - entry.signedAt >= mediaRenewAfterMs;
    return entry.failures < mediaMaxFailures && t >= entry.nextRetryAt;
  }

  function record(paths: string[], urls: unknown[], thumbUrls: unknown[]): void {
    const t = now();
    paths.forEach((path, i) => {
      const url = urls[i];
      if (typeof url === 'string' && url !== '') {
        const thumb = thumbUrls[i];
        entries.set(path, {
          url,
          thumbUrl: typeof thumb === 'string' && thumb !== '' ? thumb : null,
          signedAt: t,
          failures: 0,
          nextRetryAt: 0,
        });
        return;
      }
      const failures = (entries.get(path)?.failures ?? 0) + 1;
      entries.set(path, {
        url: null,
        thumbUrl: null,
        signedAt: t,
        failures,
        nextRetryAt: t + Math.min(mediaRetryBaseMs * 2 ** (failures - 1), mediaRetryMaxMs),
      });
    });
  }

  async function ensure(paths: readonly string[]): Promise<void> {
    const t = now();
    const wanted = [...new Set(paths)].filter(
      (path) => typeof path === 'string' && !inFlight.has(path) && needsSigning(path, t),
    );
    if (wanted.length === 0) return;
    for (const path of wanted) inFlight.add(path);
    for (let i = 0; i < wanted.length; i += mediaSignBatchSize) {
      const batch = wanted.slice(i, i + mediaSignBatchSize);
      let urls: unknown[] = [];
      let thumbUrls: unknown[] = [];
      try {
        const answer = await options.signPaths(batch);
        if (answer && Array.isArray(answer.urls)) urls = answer.urls;
        if (answer && Array.isArray(answer.thumbUrls)) thumbUrls = answer.thumbUrls;
      } catch {
        // the batch's paths each count one failure
      }
      record(batch, urls, thumbUrls);
      for (const path of batch) inFlight.delete(path);
    }
  }

  return {
    ensure,
    getUrl: (path) => entries.get(path)?.url ?? null,
    getThumbUrl: (path) => {
      const entry = entries.get(path);
      if (!entry) return null;
      return entry.thumbUrl ?? entry.url ?? null;
    },
  };
}
