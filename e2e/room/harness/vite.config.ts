// A page that mounts the chat room and its list against an in-memory service, so layout and
// timing can be checked in a real browser without signing in.
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import react from '../../../web/node_modules/@vitejs/plugin-react/dist/index.js';

const here = dirname(fileURLToPath(import.meta.url));
const top = resolve(here, '../../..');
const settings = JSON.parse(readFileSync(resolve(top, 'config/settings.json'), 'utf8'));

export default {
  root: here,
  base: '/',
  logLevel: 'warn',
  plugins: [react()],
  define: { __QB_SETTINGS__: JSON.stringify(settings) },
  resolve: {
    alias: [
      { find: /^(\.\.\/)+(service\/)?(session|chatApi)$/, replacement: resolve(here, 'fakeService.ts') },
      { find: /^(\.\.\/)+(service\/realtime\/)?roomLiveSession$/, replacement: resolve(here, 'fakeLive.ts') },
      { find: /^(\.\.\/)+desktop\/notifier$/, replacement: resolve(here, 'fakeNotifier.ts') },
      { find: /^react(\/.*)?$/, replacement: resolve(top, 'web/node_modules/react$1') },
      { find: /^react-dom(\/.*)?$/, replacement: resolve(top, 'web/node_modules/react-dom$1') },
    ],
  },
  build: {
    outDir: resolve(top, 'build/room-harness'),
    emptyOutDir: true,
    target: 'es2022',
    modulePreload: false,
  },
};
