// Lint rules of the web application. A module whose test runs in plain Node (`name.test.ts`,
// not `name.dom.test.ts`) is pure: it and its test may not reach the page's globals or React.
// The layers import downwards only (shell < service < desktop < screens), no import runs in a
// circle, a screen folder reaches another feature only through that feature's entry component,
// and only tests import the helpers of testing/.
import { existsSync, readdirSync } from 'node:fs';
import { dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import js from '@eslint/js';
import globals from 'globals';
import importX, { createNodeResolver } from 'eslint-plugin-import-x';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';

const here = dirname(fileURLToPath(import.meta.url));
const ignored = ['node_modules/**'];

const nodeTests = readdirSync(here, { recursive: true, encoding: 'utf8' }).filter(
  (p) => !p.startsWith('node_modules') && p.endsWith('.test.ts') && !p.endsWith('.dom.test.ts'),
);
const pureModules = nodeTests.map((p) => p.replace(/\.test\.ts$/, '.ts')).filter((p) => existsSync(`${here}/${p}`));

// What only a page has: everything the browser defines that Node does not, and its storage.
const shared = new Set([...Object.keys(globals.node), ...Object.keys(globals.es2021)]);
const pageGlobals = [
  ...Object.keys(globals.browser).filter((name) => !shared.has(name)),
  'localStorage',
  'sessionStorage',
  'navigator',
].map((name) => ({ name, message: 'a pure module does not reach the page; its test runs in plain Node' }));

// Each feature folder of screens/ and the one component the others may import from it.
const featureEntries = {
  app: 'AppRoot.tsx',
  home: 'Home.tsx',
  room: 'ChatRoom.tsx',
  roomList: 'RoomList.tsx',
  search: 'ChatSearch.tsx',
  settings: 'SettingsPanel.tsx',
  signIn: 'SignInScreen.tsx',
  update: 'UpdateBanner.tsx',
};
const features = Object.keys(featureEntries);
const featureFolders = readdirSync(`${here}/screens`, { withFileTypes: true })
  .filter((d) => d.isDirectory())
  .map((d) => d.name);
const unlisted = featureFolders.filter((name) => name !== 'common' && !features.includes(name));
if (unlisted.length > 0) throw new Error(`eslint.config.js: screens/${unlisted[0]} has no entry in featureEntries`);

const layerZones = [
  { target: './shell', from: ['./service', './desktop', './screens'], message: 'shell/ is the lowest layer' },
  { target: './service', from: ['./desktop', './screens'], message: 'service/ sits below desktop/ and screens/' },
  { target: './desktop', from: './screens', message: 'desktop/ sits below screens/' },
  { target: './screens/common', from: features.map((f) => `./screens/${f}`), message: 'common/ serves the features and imports none' },
  {
    target: ['./main.tsx', ...['shell', 'service', 'desktop', 'screens'].map((dir) => `./${dir}/**/!(*.test).{ts,tsx}`)],
    from: './testing',
    message: 'the helpers and fakes of testing/ serve the tests only',
  },
  ...features.map((feature) => ({
    target: features.filter((f) => f !== feature).map((f) => `./screens/${f}`),
    from: `./screens/${feature}`,
    except: [`./${featureEntries[feature]}`],
    message: `another feature reaches ${feature}/ only through ${featureEntries[feature]}`,
  })),
];

export default tseslint.config(
  { ignores: ignored },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    languageOptions: { globals: { ...globals.browser, ...globals.node, ...globals.vitest } },
    plugins: { 'react-hooks': reactHooks, 'import-x': importX },
    settings: {
      'import-x/extensions': ['.ts', '.tsx', '.js', '.mjs'],
      'import-x/parsers': { '@typescript-eslint/parser': ['.ts', '.tsx'] },
      'import-x/resolver-next': [createNodeResolver({ extensions: ['.ts', '.tsx', '.js', '.mjs'] })],
    },
    rules: {
      'import-x/no-cycle': ['error', { includeTypes: true }],
      'import-x/no-restricted-paths': ['error', { basePath: here, zones: layerZones }],
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_', caughtErrors: 'none' }],
    },
  },
  {
    files: [...pureModules, ...nodeTests],
    rules: {
      'no-restricted-globals': ['error', ...pageGlobals],
      'no-restricted-imports': [
        'error',
        {
          patterns: [
            { group: ['react', 'react-dom', 'react/*', 'react-dom/*'], message: 'a pure module does not use React' },
            { group: ['@testing-library/*'], message: 'a pure module is tested without a DOM' },
          ],
        },
      ],
    },
  },
);
