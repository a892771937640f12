// Starts the stand-in service for the integration run and stops it (by its pid) at the end.
import type { TestProject } from 'vitest/node';
import { launchStandin, stopStandin, type StandinReady } from '../../standin/launch.mjs';

declare module 'vitest' {
  export interface ProvidedContext {
    standin: StandinReady;
  }
}

let pid: number | null = null;

export async function setup(project: TestProject): Promise<void> {
  const launched = await launchStandin({ port: Number(process.env.QB_ITEST_PORT ?? '47443') });
  pid = launched.pid;
  project.provide('standin', launched.ready);
}

export async function teardown(): Promise<void> {
  const running = pid;
  pid = null;
  if (running !== null) await stopStandin(running);
}
