import { spawn, type ChildProcess } from 'node:child_process';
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

// Starts the stand-in service and a static server of the web build; tests read the
// stand-in's ready line from QB_STANDIN. Returns the teardown, which stops both by pid.
export default async function globalSetup(): Promise<() => Promise<void>> {
  const standin = spawn(process.execPath, [resolve(top, 'standin/main.mjs'), '--port', '47443'], {
    cwd: top,
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const ready = await waitForLine(standin, 'the stand-in service', (l) => l.trim().startsWith('{'));
  process.env.QB_STANDIN = ready.trim();

  const vite = resolve(top, 'web/node_modules/.bin/vite');
  const preview = spawn(vite, ['preview', '--port', '47444', '--strictPort', '--host', '127.0.0.1'], {
    cwd: resolve(top, 'web'),
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  await waitForLine(preview, 'the web preview', (l) => l.includes('47444'));

  return async () => {
    for (const child of [preview, standin]) {
      if (child.exitCode === null) {
        child.kill('SIGTERM');
        await new Promise((r) => child.once('exit', r));
      }
    }
  };
}
