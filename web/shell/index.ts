// The page interface to the desktop host. Everything else in the app imports from here.
export { inShell, listenEvent } from './internals';
export type { ShellInternals } from './internals';
export { shellFetch } from './http';
export type { HttpResponse, ShellFetchOptions } from './http';
export { getStartupLinks, onLinksOpened, LINKS_OPENED_EVENT } from './links';
export { openInBrowser } from './opener';
export {
  showSystemNotification,
  isNotificationPermissionGranted,
  requestNotificationPermission,
} from './notification';
export type { NotificationOptions, NotificationPermissionAnswer } from './notification';
export { saveSecret, loadSecret, deleteSecret } from './secrets';
export { setTrayTooltip, trayIconExists } from './tray';
export { systemIdleSeconds } from './idle';
export { setUnreadBadge } from './unreadBadge';
export { saveImageDialog, copyImagePng } from './images';
export { onPastedImageTooLarge, PASTED_IMAGE_TOO_LARGE_EVENT } from './paste';
export type { DownloadEvent, UpdateHandle } from './updater';
export type { CloseRequestedEvent, CloseRequestedHandler } from './window';

// The window, start-with-session and updater interfaces are separate chunks, fetched on first use.
const windowApi = () => import('./window');
const autostartApi = () => import('./autostart');
const updaterApi = () => import('./updater');

export const setWindowTitle = async (value: string): Promise<void> =>
  (await windowApi()).setWindowTitle(value);
export const hideWindow = async (): Promise<void> => (await windowApi()).hideWindow();
export const showWindow = async (): Promise<void> => (await windowApi()).showWindow();
export const setWindowFocus = async (): Promise<void> => (await windowApi()).setWindowFocus();
export const onWindowFocusChanged = async (
  handler: (focused: boolean) => void,
): Promise<() => void> => (await windowApi()).onWindowFocusChanged(handler);
export const onWindowCloseRequested = async (
  handler: import('./window').CloseRequestedHandler,
): Promise<() => void> => (await windowApi()).onWindowCloseRequested(handler);

export const isAutostartEnabled = async (): Promise<boolean> =>
  (await autostartApi()).isAutostartEnabled();
export const setAutostart = async (enabled: boolean): Promise<void> =>
  (await autostartApi()).setAutostart(enabled);

export const checkForUpdate = async (): Promise<import('./updater').UpdateHandle | null> =>
  (await updaterApi()).checkForUpdate();
export const downloadAndInstallUpdate = async (
  handle: import('./updater').UpdateHandle,
  onEvent: (event: import('./updater').DownloadEvent) => void,
): Promise<void> => (await updaterApi()).downloadAndInstallUpdate(handle, onEvent);
export const relaunchApp = async (): Promise<void> => (await updaterApi()).relaunchApp();
