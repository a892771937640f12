import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import { createServer } from 'vite';
import type { Plugin, ViteDevServer } from 'vite';
import { defineConfig } from 'vitest/config';

const here = dirname(fileURLToPath(import.meta.url));
// Deployment settings are compiled in; QB_SETTINGS_FILE lets a build target another deployment.
const settingsFile = process.env.QB_SETTINGS_FILE ?? resolve(here, '../config/settings.json');
const settings = JSON.parse(readFileSync(settingsFile, 'utf8'));
const define = { __QB_SETTINGS__: JSON.stringify(settings) };

// Puts the start screens into index.html, rendered from the app's own components, so the window
// paints a screen before the main module has even been parsed.
interface StartMarkup {
  signedOutMarkup(): string;
  startShellMarkup(): string;
}

const MODULE = '/screens/app/startMarkup.tsx';

function fill(html: string, markup: StartMarkup): string {
  const filled = html
    .replace('<!--qb-start-->', () => markup.startShellMarkup())
    .replace('<!--qb-signed-out-->', () => markup.signedOutMarkup());
  if (!filled.includes('class="qb-login"') || !filled.includes('id="qb-start"')) {
    throw new Error('index.html lost its places for the start screens');
  }
  return filled;
}

function prerenderStartScreens(): Plugin {
  let devServer: ViteDevServer | null = null;
  return {
    name: 'qb-prerender-start-screens',
    configureServer(server) {
      devServer = server;
    },
    async transformIndexHtml(html) {
      if (devServer) return fill(html, (await devServer.ssrLoadModule(MODULE)) as StartMarkup);
      // The build renders through a throwaway server of its own: the same sources, run in Node.
      const server = await createServer({
        configFile: false,
        root: here,
        logLevel: 'error',
        define,
        server: { middlewareMode: true, hmr: false, ws: false },
        appType: 'custom',
        optimizeDeps: { noDiscovery: true, include: [] },
      });
      try {
        return fill(html, (await server.ssrLoadModule(MODULE)) as StartMarkup);
      } finally {
        await server.close();
      }
    },
  };
}

export default defineConfig({
  root: here,
  base: '/',
  plugins: [react(), prerenderStartScreens()],
  define,
  build: {
    outDir: resolve(here, '../dist'),
    emptyOutDir: true,
    target: 'es2022',
    modulePreload: false,
  },
  // Where a test runs is in its name: `*.test.tsx` (rendering) and `*.dom.test.ts` (storage,
  // the host fake, hooks) get a DOM; every other `*.test.ts` tests a pure module in plain Node.
  test: {
    globals: true,
    exclude: ['node_modules/**'],
    // Rendering tests share the cores with the rest of the test run; a slow turn is not a fault.
    testTimeout: 20_000,
    projects: [
      {
        extends: true,
        test: {
          name: 'node',
          environment: 'node',
          include: ['**/*.test.ts'],
          exclude: ['node_modules/**', '**/*.dom.test.ts'],
        },
      },
      {
        extends: true,
        test: {
          name: 'jsdom',
          environment: 'jsdom',
          setupFiles: [resolve(here, 'test-setup.ts')],
          include: ['**/*.dom.test.ts', '**/*.test.tsx'],
        },
      },
    ],
  },
});
