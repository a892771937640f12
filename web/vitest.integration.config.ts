// Integration tests of the chat data layer against the stand-in service, with the real realtime
// client library over the `ws` transport. Run from web/:
//   NODE_EXTRA_CA_CERTS=$HOME/.local/share/sorvanehold/dev-ca/rootCA.pem npx vitest run -c vitest.integration.config.ts
// The stand-in listens on a free port (QB_ITEST_PORT to choose one); the compiled-in addresses
// of this run point at it, so a stand-in already running on the default port does not interfere.
import { readFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

const here = dirname(fileURLToPath(import.meta.url));

function freePort(): Promise<number> {
  return new Promise((resolvePort, reject) => {
    const probe = createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const address = probe.address();
      probe.close(() => (typeof address === 'object' && address ? resolvePort(address.port) : reject(new Error('no port'))));
    });
  });
}

export default defineConfig(async () => {
  const port = process.env.QB_ITEST_PORT ? Number(process.env.QB_ITEST_PORT) : await freePort();
  process.env.QB_ITEST_PORT = String(port);
  const settings = JSON.parse(readFileSync(resolve(here, '../config/settings.json'), 'utf8'));
  const host = `localhost:${port}`;
  return {
    root: here,
    define: {
      __QB_SETTINGS__: JSON.stringify({
        ...settings,
        api_host: host,
        backend_service_domain: host,
        realtime_host: `rt.${host}`,
        login_site_host: host,
      }),
    },
    test: {
      environment: 'node',
      globals: true,
      include: ['integration/**/*.itest.ts'],
      globalSetup: [resolve(here, 'integration/standinSetup.ts')],
      fileParallelism: false,
      testTimeout: 30_000,
      hookTimeout: 30_000,
    },
  };
});
