import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { createInterface } from 'node:readline';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchStandin } from '../standin/launch.mjs';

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

function portIsFree(port: number): Promise<boolean> {
  return new Promise((done) => {
    const server = createServer();
    server.once('error', () => done(false));
    server.listen(port, '127.0.0.1', () => server.close(() => done(true)));
  });
}

// Two neighbouring free ports: the stand-in's and the preview's. QB_E2E_PORT fixes the first.
async function choosePorts(): Promise<number> {
  if (process.env.QB_E2E_PORT) return Number(process.env.QB_E2E_PORT);
  for (let tries = 0; tries < 50; tries++) {
    const port = 20000 + Math.floor(Math.random() * 20000);
    if ((await portIsFree(port)) && (await portIsFree(port + 1))) return port;
  }
  throw new Error('no free pair of ports for the journeys');
}

// The journeys get a web build of their own, made for the stand-in port they use, so they never
// collide with a stand-in that is already running on the default port.
function buildWebFor(port: number): string {
  const settings = JSON.parse(readFileSync(resolve(top, 'config/settings.json'), 'utf8'));
  for (const key of Object.keys(settings)) {
    if (typeof settings[key] === 'string') settings[key] = settings[key].replace(/:47443\b/, `:${port}`);
  }
  const outDir = resolve(top, `build/e2e-web-${port}`);
  mkdirSync(outDir, { recursive: true });
  const settingsFile = resolve(top, `build/e2e-settings-${port}.json`);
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
  const standinPort = await choosePorts();
  const previewPort = standinPort + 1;
  process.env.QB_E2E_BASE_URL = `http://127.0.0.1:${previewPort}`;
  const outDir = buildWebFor(standinPort);
  const started: ChildProcess[] = [];
  const stopAll = async () => {
    for (const child of started.reverse()) {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        await new Promise((r) => child.once('exit', r));
      }
    }
  };
  try {
    const standin = await launchStandin({ port: standinPort });
    started.push(standin.child);
    process.env.QB_STANDIN = JSON.stringify(standin.ready);

    const vite = resolve(top, 'web/node_modules/.bin/vite');
    const preview = spawn(
      vite,
      ['preview', '--bypass-lock', '--outDir', outDir, '--port', String(previewPort), '--strictPort', '--host', '127.0.0.1'],
      { cwd: resolve(top, 'web'), stdio: ['ignore', 'pipe', 'inherit'] },
    );
    started.push(preview);
    await waitForLine(preview, 'the web preview', (l) => l.includes(String(previewPort)));
  } catch (error) {
    // Nothing of ours outlives a failed set-up.
    await stopAll();
    throw error;
  }
  return stopAll;
}
