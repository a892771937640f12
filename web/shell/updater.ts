// The host's updater and restart. The page passes nothing but the held update's id: the
// endpoint, key and install mode are the host's own.
import { inShell, invokeCommand, listenEvent } from './internals';

export const UPDATE_PROGRESS_EVENT = 'updater://download';

export type DownloadEvent =
  | { event: 'Started'; data: { contentLength?: number } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

/** An update the host found and holds until it is installed or replaced by another check. */
export interface UpdateHandle {
  id: number;
  version: string;
  currentVersion: string;
  date: string | null;
  body: string | null;
}

function asHandle(answer: unknown): UpdateHandle | null {
  if (answer === null || answer === undefined) return null;
  const a = answer as Record<string, unknown>;
  if (typeof a.id !== 'number' || typeof a.version !== 'string') throw new Error('updater: unreadable answer');
  return {
    id: a.id,
    version: a.version,
    currentVersion: typeof a.currentVersion === 'string' ? a.currentVersion : '',
    date: typeof a.date === 'string' ? a.date : null,
    body: typeof a.body === 'string' ? a.body : null,
  };
}

/** The newer version the update host offers, or null when there is none (or outside the host). */
export async function checkForUpdate(): Promise<UpdateHandle | null> {
  if (!inShell) return null;
  return asHandle(await invokeCommand('plugin:updater|check', {}));
}

/** Downloads, verifies and starts the installer; progress arrives through onEvent. */
export async function downloadAndInstallUpdate(
  handle: UpdateHandle,
  onEvent: (event: DownloadEvent) => void,
): Promise<void> {
  const stop = await listenEvent(UPDATE_PROGRESS_EVENT, (payload) => {
    const p = payload as { id?: unknown; event?: unknown; data?: unknown } | null;
    if (!p || p.id !== handle.id) return;
    if (p.event === 'Started' || p.event === 'Progress' || p.event === 'Finished') onEvent(p as DownloadEvent);
  });
  try {
    await invokeCommand('plugin:updater|download_and_install', { id: handle.id });
  } finally {
    stop();
  }
}

/** Ends the program and starts it again, with no arguments. */
export async function relaunchApp(): Promise<void> {
  if (!inShell) return;
  await invokeCommand('plugin:process|restart', {});
}
