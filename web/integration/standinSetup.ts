// Starts the stand-in service for the integration run and stops it (by its pid) at the end.
import { spawn } from 'node:child_process';
import type { ChildProcess } from 'node:child_process';
import { dirname, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import type { TestProject } from 'vitest/node';

const standinMain = resolve(dirname(fileURLToPath(import.meta.url)), '../../standin/main.mjs');

export interface StandinReady {
  api: string;
  realtime: string;
  control: string;
  ca: string;
}

declare module 'vitest' {
  export interface ProvidedContext {
    standin: StandinReady;
  }
}

let child: ChildProcess | null = null;

export async function setup(project: TestProject): Promise<void> {
  const port = process.env.QB_ITEST_PORT ?? '47443';
  child = spawn(process.execPath, [standinMain, '--port', port], { stdio: ['ignore', 'pipe', 'inherit'] });
  const started = child;
  const ready = await new Promise<StandinReady>((resolveReady, reject) => {
    const timer = setTimeout(() => reject(new Error('the stand-in did not get ready within 15 s')), 15_000);
    started.once('exit', (code) => reject(new Error(`the stand-in exited with ${code} before it was ready`)));
    const lines = createInterface({ input: started.stdout! });
    lines.once('line', (line) => {
      clearTimeout(timer);
      try {
        resolveReady(JSON.parse(line) as StandinReady);
      } catch {
        reject(new Error(`unexpected first line from the stand-in: ${line}`));
      }
    });
  });
  started.stdout!.resume();
  project.provide('standin', ready);
}

export async function teardown(): Promise<void> {
  const running = child;
  child = null;
  if (!running || running.exitCode !== null || running.pid === undefined) return;
  await new Promise<void>((done) => {
    const force = setTimeout(() => {
      try {
        process.kill(running.pid!, 'SIGKILL');
      } catch {
        // already gone
      }
    }, 5_000);
    running.once('exit', () => {
      clearTimeout(force);
      done();
    });
    process.kill(running.pid!, 'SIGTERM');
  });
}
