// Shared by the room benchmarks: builds the room harness page and opens it in headless Chromium,
// served from memory, so every measurement runs in one browser and one page.
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { dirname, extname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from '../e2e/node_modules/playwright-core/index.mjs';

const top = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const outDir = resolve(top, 'build/room-harness');
const origin = 'http://room-harness.test';
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };

export async function openHarness(query = {}) {
  const built = spawnSync(resolve(top, 'web/node_modules/.bin/vite'), ['build', '--config', resolve(top, 'e2e/room/harness/vite.config.ts')], {
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  if (built.status !== 0) throw new Error('the room harness build failed');
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
  const page = await browser.newPage({ viewport: { width: 420, height: 760 } });
  await page.route(`${origin}/**`, async (route) => {
    const url = new URL(route.request().url());
    const file = url.pathname === '/' ? '/index.html' : url.pathname;
    try {
      await route.fulfill({ status: 200, body: readFileSync(resolve(outDir, `.${file}`)), contentType: types[extname(file)] });
    } catch {
      await route.fulfill({ status: 200, body: '' });
    }
  });
  await page.goto(`${origin}/?${new URLSearchParams(query)}`);
  await page.waitForFunction(() => document.documentElement.dataset.harness === 'ready');
  return { page, close: () => browser.close() };
}

export const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) >> 1] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
export const p95 = (xs) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * 0.95))];
export const ms = (x) => `${x.toFixed(2)} ms`;
