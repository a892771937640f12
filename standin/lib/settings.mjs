// Where the TLS files are: the folder named by dev_ca_dir of config/settings.json.
import { readFileSync } from 'node:fs';
import { homedir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');

export function expandHome(p) {
  if (p === '~') return homedir();
  if (p.startsWith('~/')) return join(homedir(), p.slice(2));
  return p;
}

export function loadTls(settingsPath = join(repoRoot, 'config', 'settings.json')) {
  const settings = JSON.parse(readFileSync(settingsPath, 'utf8'));
  if (typeof settings.dev_ca_dir !== 'string' || !settings.dev_ca_dir) {
    throw new Error(`${settingsPath} names no dev_ca_dir`);
  }
  const dir = resolve(expandHome(settings.dev_ca_dir));
  return {
    dir,
    ca: join(dir, 'rootCA.pem'),
    cert: readFileSync(join(dir, 'localhost.pem')),
    key: readFileSync(join(dir, 'localhost-key.pem')),
    settings,
  };
}
