// Builds the room harness page once per run and serves it to a Playwright page from memory.
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { dirname, extname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from '@playwright/test';

const here = dirname(fileURLToPath(import.meta.url));
const top = resolve(here, '../..');
export const harnessDir = resolve(top, 'build/room-harness');
export const harnessOrigin = 'http://room-harness.test';

let built = false;
export function buildHarness(): void {
  if (built) return;
  const vite = resolve(top, 'web/node_modules/.bin/vite');
  const run = spawnSync(vite, ['build', '--config', resolve(here, 'harness/vite.config.ts')], { stdio: 'inherit' });
  if (run.status !== 0) throw new Error('the room harness build failed');
  built = true;
}

const types: Record<string, string> = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
};

export interface Upload {
  path: string;
  type: string;
  bytes: Buffer;
}

/** Opens the harness with the given query; uploads put by the page are collected. */
export async function openHarness(page: Page, query: Record<string, string | number> = {}): Promise<Upload[]> {
  buildHarness();
  const uploads: Upload[] = [];
  await page.route(`${harnessOrigin}/**`, async (route) => {
    const req = route.request();
    const url = new URL(req.url());
    if (url.pathname.startsWith('/upload/')) {
      uploads.push({ path: url.pathname, type: req.headers()['content-type'] ?? '', bytes: req.postDataBuffer() ?? Buffer.alloc(0) });
      await route.fulfill({ status: 200, body: '' });
      return;
    }
    const file = url.pathname === '/' ? '/index.html' : url.pathname;
    try {
      const body = readFileSync(resolve(harnessDir, `.${file}`));
      await route.fulfill({ status: 200, body, contentType: types[extname(file)] ?? 'application/octet-stream' });
    } catch {
      await route.fulfill({ status: 404, body: 'not found' });
    }
  });
  const qs = new URLSearchParams(Object.entries(query).map(([k, v]) => [k, String(v)]));
  await page.goto(`${harnessOrigin}/?${qs}`);
  await page.waitForFunction(() => document.documentElement.dataset.harness === 'ready');
  return uploads;
}

/** Geometry of the message list as the user sees it. */
export async function listState(page: Page) {
  return page.evaluate(() => {
    const el = document.querySelector('.message-list') as HTMLElement;
    return {
      scrollTop: el.scrollTop,
      distance: el.scrollHeight - el.scrollTop - el.clientHeight,
      rows: el.querySelectorAll('li[data-seq]').length,
      firstSeq: Number(el.querySelector('li[data-seq]')?.getAttribute('data-seq')),
      lastSeq: Number([...el.querySelectorAll('li[data-seq]')].at(-1)?.getAttribute('data-seq')),
    };
  });
}

/** The viewport top of a row, relative to the list's visible box. */
export async function rowTop(page: Page, seq: number): Promise<number | null> {
  return page.evaluate((s) => {
    const el = document.querySelector('.message-list') as HTMLElement;
    const row = el.querySelector(`li[data-seq="${s}"]`);
    return row ? row.getBoundingClientRect().top - el.getBoundingClientRect().top : null;
  }, seq);
}

/**
 * Waits until the list has settled: the pictures around the view have loaded and the geometry
 * (content height, scroll position, the top of the first row) stayed the same for a few frames.
 */
export async function listSettled(page: Page, frames = 3): Promise<void> {
  await page.waitForFunction(
    (needed) =>
      new Promise<boolean>((done) => {
        const el = document.querySelector('.message-list') as HTMLElement | null;
        if (!el) return done(false);
        const box = el.getBoundingClientRect();
        const near = (img: Element) => {
          const r = img.getBoundingClientRect();
          return r.bottom > box.top - 1000 && r.top < box.bottom + 1000;
        };
        const shape = () => {
          const row = el.querySelector('li[data-seq]');
          return `${el.scrollHeight}|${el.scrollTop}|${row ? row.getBoundingClientRect().top : ''}`;
        };
        let same = 0;
        let last = shape();
        const step = () => {
          const now = shape();
          const loaded = [...el.querySelectorAll('img')].every((img) => !near(img) || (img as HTMLImageElement).complete);
          same = now === last && loaded ? same + 1 : 0;
          last = now;
          if (same >= needed) done(true);
          else requestAnimationFrame(step);
        };
        requestAnimationFrame(step);
      }),
    frames,
    { timeout: 10_000 },
  );
}
