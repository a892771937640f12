/*
 * The page ⇄ host bridge. The host injects, at document start in the top frame only,
 * a frozen `window.__QB_INTERNALS__`:
 *   invoke(cmd, args) → Promise: posts {cmd, args} to the host's "ipc" message handler;
 *     resolves with the JSON answer or rejects with an Error carrying the host's error text.
 *   listen(event, handler) → unsubscribe: page-local fan-out of host events.
 *   dispatch(event, payload): called by the host (evaluate-javascript) to deliver an event.
 *   windowLabel: "main".
 * Host events: "deep-link://new-url" (list of URL texts), "tray" ({action}),
 * "window://focus" / "window://blur" (null), "window://close-requested" (null).
 * A page subscription is announced with "plugin:event|listen" {event, windowLabel} → id
 * and withdrawn with "plugin:event|unlisten" {event, eventId}.
 * "plugin:" commands pass the host's permission checks; other names are native commands.
 * This directory is the only web code that knows the bridge exists.
 */

export interface ShellInternals {
  invoke(cmd: string, args: object): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
  dispatch(event: string, payload: unknown): void;
  readonly windowLabel: string;
}

declare global {
  interface Window {
    __QB_INTERNALS__?: ShellInternals;
  }
}

function findInternals(): ShellInternals | null {
  if (typeof window === 'undefined') return null;
  return window.__QB_INTERNALS__ ?? null;
}

const internals = findInternals();

/** True when the page runs inside the desktop host; decided once, at load. */
export const inShell: boolean = internals !== null;

export const MAIN_WINDOW_LABEL = 'main';

/** Sends one command over the bridge. Outside the host there is no bridge, so it rejects. */
export function invokeCommand<T = unknown>(cmd: string, args: object = {}): Promise<T> {
  if (!internals) return Promise.reject(new Error(`${cmd}: not running inside the desktop host`));
  try {
    return internals.invoke(cmd, args) as Promise<T>;
  } catch (err) {
    return Promise.reject(err);
  }
}

/**
 * Subscribes to a host event. Resolves to an idempotent unsubscribe function; outside the
 * host it resolves to a no-op one. Rejects when the host refuses the subscription.
 */
export async function listenEvent(
  event: string,
  handler: (payload: unknown) => void,
): Promise<() => void> {
  if (!internals) return () => {};
  const eventId = await invokeCommand<number>('plugin:event|listen', {
    event,
    windowLabel: MAIN_WINDOW_LABEL,
  });
  const removeLocal = internals.listen(event, handler);
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    removeLocal();
    invokeCommand('plugin:event|unlisten', { event, eventId }).catch(() => {});
  };
}
