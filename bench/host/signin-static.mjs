// The static sign-in page of bench/host-startup: the sign-in screen's markup as the app renders it
// (read from the built page in Chromium, signed out), with the app's stylesheet and no script.
//   signin-static.mjs DIST_DIR OUT_DIR
import { createServer } from 'node:http';
import { mkdirSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import { extname, join, normalize, resolve } from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(new URL('../../e2e/package.json', import.meta.url));
const { chromium } = require('@playwright/test');
const [dist, out] = process.argv.slice(2).map((p) => resolve(p));
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml' };

const server = createServer((request, response) => {
  const path = normalize(new URL(request.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
  try {
    const body = readFileSync(join(dist, path.startsWith('..') ? 'index.html' : path));
    response.writeHead(200, { 'Content-Type': types[extname(path)] ?? 'application/octet-stream' }).end(body);
  } catch {
    response.writeHead(404).end();
  }
});
await new Promise((done) => server.listen(0, '127.0.0.1', done));
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium' });
let root;
try {
  const page = await browser.newPage({ viewport: { width: 420, height: 760 } });
  await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
  await page.locator('.qb-login button').first().waitFor();
  root = await page.locator('#root').evaluate((element) => element.outerHTML);
} finally {
  await browser.close();
  server.close();
}
const html = readFileSync(join(dist, 'index.html'), 'utf8')
  .replace(/<script\b[^>]*>[\s\S]*?<\/script>/g, '')
  .replace(/<link rel="modulepreload"[^>]*>/g, '')
  .replace(/<div id="qb-start"[^\n]*\n\s*/, '')
  .replace(/<div id="root">[\s\S]*<\/div>(?=\s*<\/body>)/, root);
if (html.includes('id="qb-start"')) throw new Error('the start shell stayed in the page');
if (!html.includes('qb-login')) throw new Error('the sign-in markup did not go into the page');
mkdirSync(out, { recursive: true });
writeFileSync(join(out, 'index.html'), html);
symlinkSync(join(dist, 'assets'), join(out, 'assets'));
