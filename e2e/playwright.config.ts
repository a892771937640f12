import { defineConfig } from '@playwright/test';

// Journeys run one at a time against one stand-in on the port the web build was made for.
export default defineConfig({
  testDir: '.',
  testMatch: ['**/*.test.ts'],
  testIgnore: ['host/**', 'node_modules/**'],
  fullyParallel: false,
  workers: 1,
  retries: 0,
  timeout: 60_000,
  expect: { timeout: 10_000 },
  globalSetup: './global-setup.ts',
  outputDir: './test-results',
  reporter: process.env.QB_E2E_JSON
    ? [['list'], ['json', { outputFile: process.env.QB_E2E_JSON }]]
    : [['list']],
  use: {
    viewport: { width: 420, height: 760 },
    locale: 'ko-KR',
    timezoneId: 'Asia/Seoul',
    launchOptions: {
      executablePath: '/usr/bin/chromium',
      args: [
        '--no-sandbox',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
      ],
    },
  },
});
