#!/usr/bin/env node
// The one way to start the stand-in: runs main.mjs as a child, waits for its ready line and
// answers it with the child's pid; whoever started it stops it by that pid.
//   node standin/launch.mjs [--port N] [--state FILE]
//                                       prints {"pid":…,"api":…,"realtime":…,"control":…,"ca":…}
//                                       once the stand-in is ready (port 0 or none: a free port);
//                                       --state keeps the state in FILE between starts
//   node standin/launch.mjs --stop PID  stops it and returns once it is gone
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const main = resolve(here, 'main.mjs');
const readyLimitMs = 30_000;
const stopLimitMs = 10_000;

// Resolves to { ready, pid, child } once the stand-in serves; rejects (and stops it) when it
// exits first, prints something else or is not ready within the limit.
export function launchStandin({ port = 0, stateFile } = {}) {
  const args = [main, '--port', String(port)];
  if (stateFile !== undefined) args.push('--state', resolve(stateFile));
  const child = spawn(process.execPath, args, {
    cwd: resolve(here, '..'),
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  return new Promise((resolveLaunch, reject) => {
    const lines = createInterface({ input: child.stdout });
    let settled = false;
    const settle = () => {
      settled = true;
      clearTimeout(timer);
      lines.close();
    };
    const fail = (error) => {
      if (settled) return;
      settle();
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      reject(error);
    };
    const timer = setTimeout(
      () => fail(new Error(`the stand-in did not get ready within ${readyLimitMs / 1000} s`)),
      readyLimitMs,
    );
    child.once('error', fail);
    child.once('exit', (code, signal) =>
      fail(new Error(`the stand-in exited with ${code ?? signal} before it was ready`)),
    );
    lines.once('line', (line) => {
      if (settled) return;
      let ready;
      try {
        ready = JSON.parse(line);
      } catch {
        fail(new Error(`unexpected first line from the stand-in: ${line}`));
        return;
      }
      settle();
      child.stdout.resume();
      resolveLaunch({ ready, pid: child.pid, child });
    });
  });
}

// Sends SIGTERM to the stand-in with this pid and waits until the process is gone; SIGKILL
// after the limit.
export async function stopStandin(pid) {
  // An ended process that its new parent has not reaped yet counts as gone.
  const gone = () => {
    try {
      process.kill(pid, 0);
    } catch {
      return true;
    }
    try {
      return /^\d+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
    } catch {
      return false;
    }
  };
  if (gone()) return;
  process.kill(pid, 'SIGTERM');
  const deadline = Date.now() + stopLimitMs;
  while (!gone()) {
    if (Date.now() > deadline) {
      process.kill(pid, 'SIGKILL');
      return;
    }
    await new Promise((r) => setTimeout(r, 50));
  }
}

async function cli(argv) {
  if (argv[0] === '--stop') {
    const pid = Number(argv[1]);
    if (!Number.isInteger(pid) || pid <= 0) throw new Error('--stop needs a pid');
    await stopStandin(pid);
    return;
  }
  let port = 0;
  let stateFile;
  for (let i = 0; i < argv.length; i += 2) {
    if (argv[i] === '--port') {
      port = Number(argv[i + 1]);
      if (!Number.isInteger(port) || port < 0 || port > 65535) throw new Error('--port needs a port number');
    } else if (argv[i] === '--state') {
      stateFile = argv[i + 1];
      if (!stateFile) throw new Error('--state needs a file');
    } else throw new Error(`unknown argument ${argv[i]}`);
  }
  const { ready, pid, child } = await launchStandin({ port, stateFile });
  process.stdout.write(JSON.stringify({ pid, ...ready }) + '\n');
  // The stand-in outlives this process; it prints nothing after its ready line.
  child.stdout.destroy();
  child.unref();
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  cli(process.argv.slice(2)).catch((error) => {
    console.error(`standin: ${error.message}`);
    process.exit(1);
  });
}
