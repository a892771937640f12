// The main window's interface. Loaded on demand (see index.ts), so it stays out of the main module.
import { MAIN_WINDOW_LABEL, inShell, invokeCommand, listenEvent } from './internals';

export interface CloseRequestedEvent {
  preventDefault(): void;
  readonly defaultPrevented: boolean;
}

export type CloseRequestedHandler = (event: CloseRequestedEvent) => void | Promise<void>;

const target = { label: MAIN_WINDOW_LABEL };

export async function setWindowTitle(value: string): Promise<void> {
  if (!inShell) return;
  await invokeCommand('plugin:window|set_title', { ...target, value });
}

export async function hideWindow(): Promise<void> {
  if (!inShell) return;
  await invokeCommand('plugin:window|hide', target);
}

export async function showWindow(): Promise<void> {
  if (!inShell) return;
  await invokeCommand('plugin:window|show', target);
}

export async function setWindowFocus(): Promise<void> {
  if (!inShell) return;
  await invokeCommand('plugin:window|set_focus', target);
}

/** Calls the handler with true when the window gains the focus and false when it loses it. */
export async function onWindowFocusChanged(handler: (focused: boolean) => void): Promise<() => void> {
  if (!inShell) return () => {};
  const offFocus = await listenEvent('window://focus', () => handler(true));
  let offBlur: () => void;
  try {
    offBlur = await listenEvent('window://blur', () => handler(false));
  } catch (err) {
    offFocus();
    throw err;
  }
  return () => {
    offFocus();
    offBlur();
  };
}

/*
 * Close requests: the host never closes the window itself. Every handler sees the request;
 * when none prevents it the window is destroyed, which the host's authority refuses, so
 * the window stays either way.
 */
const closeHandlers = new Set<CloseRequestedHandler>();
let closeSubscription: Promise<() => void> | null = null;

async function deliverCloseRequest(): Promise<void> {
  let prevented = false;
  const event: CloseRequestedEvent = {
    preventDefault: () => {
      prevented = true;
    },
    get defaultPrevented() {
      return prevented;
    },
  };
  for (const handler of [...closeHandlers]) {
    try {
      await handler(event);
    } catch {
      // One failing handler must not stop the others.
    }
  }
  if (!prevented) await invokeCommand('plugin:window|destroy', target).catch(() => {});
}

function releaseCloseSubscription(): void {
  const pending = closeSubscription;
  closeSubscription = null;
  pending?.then((off) => off(), () => {});
}

export async function onWindowCloseRequested(handler: CloseRequestedHandler): Promise<() => void> {
  if (!inShell) return () => {};
  closeHandlers.add(handler);
  if (!closeSubscription) {
    closeSubscription = listenEvent('window://close-requested', () => {
      void deliverCloseRequest();
    });
  }
  const subscription = closeSubscription;
  try {
    await subscription;
  } catch (err) {
    closeHandlers.delete(handler);
    if (closeSubscription === subscription) closeSubscription = null;
    throw err;
  }
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    closeHandlers.delete(handler);
    if (closeHandlers.size === 0) releaseCloseSubscription();
  };
}
