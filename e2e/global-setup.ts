import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const top = resolve(here, '..');

function waitForLine(child: ChildProcess, what: string, match: (line: string) => boolean): Promise<string> {
  return new Promise((resolveLine, reject) => {
    const timer = setTimeout(() => reject(new Error(`${what} did not become ready`)), 30_000);
    const lines = createInterface({ input: child.stdout! });
    lines.on('line', (line) => {
      if (match(line)) {
        clearTimeout(timer);
        resolveLine(line);
      }
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`${what} exited early with ${code}`));
    });
  });
}

export const standinPort = Number(process.env.QB_E2E_PORT ?? 47543);
export const previewPort = standinPort + 1;

// The journeys get a web build of their own, made for the stand-in port they use, so they never
// collide with a stand-in that is already running on the default port.
function buildWebFor(port: number): string {
  const settings = JSON.parse(readFileSync(resolve(top, 'config/settings.json'), 'utf8'));
  for (const key of Object.keys(settings)) {
    if (typeof settings[key] === 'string') settings[key] = settings[key].replace(/:47443\b/, `:${port}`);
  }
  const outDir = resolve(top, 'build/e2e-web');
  mkdirSync(outDir, { recursive: true });
  const settingsFile = resolve(top, 'build/e2e-settings.json');
  writeFileSync(settingsFile, JSON.stringify(settings, null, 2));
  const vite = resolve(top, 'web/node_modules/.bin/vite');
  const built = spawnSync(vite, ['build', '--outDir', outDir, '--emptyOutDir', '--logLevel', 'warn'], {
    cwd: resolve(top, 'web'),
    env: { ...process.env, QB_SETTINGS_FILE: settingsFile },
    stdio: 'inherit',
  });
  if (built.status !== 0) throw new Error('the web build for the journeys failed');
  return outDir;
}

// Starts the stand-in service and a static server of the web build; tests read the
// stand-in's ready line from QB_STANDIN. Returns the teardown, which stops both by pid.
export default async function globalSetup(): Promise<() => Promise<void>> {
  const outDir = buildWebFor(standinPort);
  const standin = spawn(process.execPath, [resolve(top, 'standin/main.mjs'), '--port', String(standinPort)], {
    cwd: top,
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const ready = await waitForLine(standin, 'the stand-in service', (l) => l.trim().startsWith('{'));
  process.env.QB_STANDIN = ready.trim();

  const vite = resolve(top, 'web/node_modules/.bin/vite');
  const preview = spawn(vite, ['preview', '--outDir', outDir, '--port', String(previewPort), '--strictPort', '--host', '127.0.0.1'], {
    cwd: resolve(top, 'web'),
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  await waitForLine(preview, 'the web preview', (l) => l.includes(String(previewPort)));

  return async () => {
    for (const child of [preview, standin]) {
      if (child.exitCode === null) {
        child.kill('SIGTERM');
        await new Promise((r) => child.once('exit', r));
      }
    }
  };
}
