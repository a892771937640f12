// Lint rules of the web application. A module whose test runs in plain Node (`name.test.ts`,
// not `name.dom.test.ts`) is pure: it and its test may not reach the page's globals or React.
import { existsSync, readdirSync } from 'node:fs';
import { dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import js from '@eslint/js';
import globals from 'globals';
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

export default tseslint.config(
  { ignores: ignored },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    languageOptions: { globals: { ...globals.browser, ...globals.node, ...globals.vitest } },
    plugins: { 'react-hooks': reactHooks },
    rules: {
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
