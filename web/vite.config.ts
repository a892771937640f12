import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';

const here = dirname(fileURLToPath(import.meta.url));
// Deployment settings are compiled in; QB_SETTINGS_FILE lets a build target another deployment.
const settingsFile = process.env.QB_SETTINGS_FILE ?? resolve(here, '../config/settings.json');
const settings = JSON.parse(readFileSync(settingsFile, 'utf8'));

export default defineConfig({
  root: here,
  base: '/',
  plugins: [react()],
  define: {
    __QB_SETTINGS__: JSON.stringify(settings),
  },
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
