import type { ChildProcess } from 'node:child_process';

// What the stand-in prints when it is ready.
export interface StandinReady {
  api: string;
  realtime: string;
  control: string;
  ca: string;
}

export interface LaunchedStandin {
  ready: StandinReady;
  pid: number;
  child: ChildProcess;
}

export function launchStandin(options?: { port?: number; stateFile?: string }): Promise<LaunchedStandin>;
export function stopStandin(pid: number): Promise<void>;
