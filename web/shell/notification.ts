import { inShell, invokeCommand } from './internals';

export interface NotificationOptions {
  /** Notifications with the same id replace each other (one per room). */
  id: number;
  title: string;
  body: string;
  silent: boolean;
}

export type NotificationPermissionAnswer = 'granted' | 'denied' | 'default';

function pageNotifications(): typeof Notification | null {
  return typeof Notification === 'undefined' ? null : Notification;
}

/** Shows a desktop notification: the host's service inside it, the page's Notification API outside. */
export async function showSystemNotification(options: NotificationOptions): Promise<void> {
  if (inShell) {
    await invokeCommand('plugin:notification|notify', {
      title: options.title,
      body: options.body,
      silent: options.silent,
      group: String(options.id),
    });
    return;
  }
  const api = pageNotifications();
  if (!api || api.permission !== 'granted') return;
  new api(options.title, { body: options.body, silent: options.silent, tag: String(options.id) });
}

export async function isNotificationPermissionGranted(): Promise<boolean> {
  const api = pageNotifications();
  if (!inShell) return api?.permission === 'granted';
  // The page's own answer counts once decided; while undecided the host's service knows.
  if (api && api.permission !== 'default') return api.permission === 'granted';
  return (await invokeCommand<boolean | null>('plugin:notification|is_permission_granted', {})) === true;
}

export async function requestNotificationPermission(): Promise<NotificationPermissionAnswer> {
  if (inShell) {
    const answer = await invokeCommand<unknown>('plugin:notification|request_permission', {});
    return answer === 'granted' || answer === 'denied' ? answer : 'default';
  }
  const api = pageNotifications();
  if (!api) return 'denied';
  return api.requestPermission();
}
