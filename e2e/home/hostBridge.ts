// A page-side stand-in for the desktop host: it injects `__QB_INTERNALS__` at document start,
// as the host does, so the page runs its in-host paths in Chromium. HTTP commands go out
// through the page's own fetch (the stand-in allows the page's origin); every command is
// recorded so that a journey can read what the page asked the host to do.
import type { Page } from '@playwright/test';
import { fakeHostInternals, type CommandHandler, type HostCall } from '../../web/testing/fakeHost';

export type { HostCall } from '../../web/testing/fakeHost';

export interface ShownNotification {
  title: string;
  body: string;
  silent?: boolean;
  group?: string;
}

declare global {
  interface Window {
    __hostCalls?: HostCall[];
  }
}

interface BridgeOptions {
  startupLinks: string[] | null;
  updateVersion: string | null;
}

// Runs in the page, with the shared fake's source handed in: it may use nothing from this module.
function installInPage(makeInternals: typeof fakeHostInternals, { startupLinks, updateVersion }: BridgeOptions): void {
  const calls: HostCall[] = [];
  window.__hostCalls = calls;
  // The credential store outlives a reload, as the real one does.
  const secretsKey = '__qb_host_secrets';
  const secrets = new Map<string, string>(JSON.parse(sessionStorage.getItem(secretsKey) ?? '[]'));
  const keepSecrets = () => sessionStorage.setItem(secretsKey, JSON.stringify([...secrets]));
  const requests = new Map<number, { method: string; url: string; headers: [string, string][]; body: string | null }>();
  const bodies = new Map<number, Uint8Array>();
  let nextRid = 1;

  const toBase64 = (bytes: Uint8Array) => {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  };
  const fromBase64 = (text: string) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));

  const handlers: Record<string, CommandHandler> = {
    'plugin:http|fetch': (args) => {
      const rid = nextRid++;
      requests.set(rid, args);
      return rid;
    },
    'plugin:http|fetch_send': async ({ rid }) => {
      const req = requests.get(rid);
      requests.delete(rid);
      if (!req) throw new Error('unknown request');
      const res = await fetch(req.url, {
        method: req.method,
        headers: req.headers,
        body: req.body == null ? undefined : fromBase64(req.body),
      });
      const bodyRid = nextRid++;
      bodies.set(bodyRid, new Uint8Array(await res.arrayBuffer()));
      return { status: res.status, statusText: res.statusText, url: res.url, headers: [...res.headers], bodyRid };
    },
    'plugin:http|fetch_read_body': ({ rid }) => {
      const bytes = bodies.get(rid);
      bodies.delete(rid);
      return { chunk: bytes ? toBase64(bytes) : '', done: true };
    },
    'plugin:http|fetch_cancel_body': ({ rid }) => {
      bodies.delete(rid);
      return null;
    },
    'plugin:http|fetch_cancel': ({ rid }) => {
      requests.delete(rid);
      return null;
    },
    // The host keeps the links it was started with for the life of its process.
    'plugin:deep-link|get_current': () => startupLinks,
    'plugin:notification|is_permission_granted': () => true,
    'plugin:notification|request_permission': () => 'granted',
    'plugin:window|is_focused': () => document.hasFocus(),
    'plugin:autostart|is_enabled': () => true,
    // The update host offers `updateVersion`, when the journey names one.
    'plugin:updater|check': () =>
      updateVersion && { id: 1, version: updateVersion, currentVersion: '0.3.18', date: null, body: null },
    secret_save: ({ key, value }) => {
      secrets.set(key, value);
      keepSecrets();
      return null;
    },
    secret_load: ({ key }) => secrets.get(key) ?? null,
    secret_delete: ({ key }) => {
      secrets.delete(key);
      keepSecrets();
      return null;
    },
    system_idle_seconds: () => 0,
    // The host runs with its tray icon, so Escape and the close button hide the window into it.
    'plugin:tray|get_by_id': (args) => ((args as { id?: unknown }).id === 'main' ? 'main' : null),
    // The member picks a file in the save dialog; the journey reads the bytes from the calls.
    save_image_dialog: () => true,
  };

  Object.defineProperty(window, '__QB_INTERNALS__', {
    configurable: false,
    // Window, tray and badge commands have no answer worth simulating.
    value: makeInternals({ handlers, calls, unknown: () => null }),
  });
}

/**
 * Makes every later navigation of the page run as if inside the desktop host, optionally one
 * started with the given links.
 */
export async function installHostBridge(
  page: Page,
  options: { startupLinks?: string[]; updateVersion?: string } = {},
): Promise<void> {
  const bridge: BridgeOptions = { startupLinks: options.startupLinks ?? null, updateVersion: options.updateVersion ?? null };
  await page.addInitScript({ content: `(${installInPage})(${fakeHostInternals}, ${JSON.stringify(bridge)});` });
}

/** Hands links to the page the way the host does when the program is started again. */
export async function handOverLinks(page: Page, urls: string[]): Promise<void> {
  await page.evaluate((list) => window.__QB_INTERNALS__!.dispatch('deep-link://new-url', list), urls);
}

export async function hostCalls(page: Page, cmd: string): Promise<HostCall['args'][]> {
  return page.evaluate((name) => (window.__hostCalls ?? []).filter((c) => c.cmd === name).map((c) => c.args), cmd);
}

export async function shownNotifications(page: Page): Promise<ShownNotification[]> {
  return (await hostCalls(page, 'plugin:notification|notify')) as ShownNotification[];
}

/**
 * The window loses or gains the focus the way the host reports it: the page's own focus
 * question, its blur or focus event, and the host's window event.
 */
export async function setWindowFocused(page: Page, focused: boolean): Promise<void> {
  await page.evaluate((value) => {
    Object.defineProperty(document, 'hasFocus', { configurable: true, value: () => value });
    window.dispatchEvent(new Event(value ? 'focus' : 'blur'));
    window.__QB_INTERNALS__!.dispatch(value ? 'window://focus' : 'window://blur', null);
  }, focused);
}
