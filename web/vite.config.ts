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
  test: {
    environment: 'jsdom',
    globals: true,
    setupFiles: [resolve(here, 'test-setup.ts')],
    include: ['**/*.test.ts', '**/*.test.tsx'],
    exclude: ['node_modules/**'],
  },
});
