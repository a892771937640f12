import { inShell, invokeCommand, listenEvent } from './internals';

export const LINKS_OPENED_EVENT = 'deep-link://new-url';

function urlList(value: unknown): string[] | null {
  if (typeof value === 'string') return [value];
  if (!Array.isArray(value)) return null;
  return value.filter((item): item is string => typeof item === 'string');
}

/** The links the program was started with; null outside the host or when there were none. */
export async function getStartupLinks(): Promise<string[] | null> {
  if (!inShell) return null;
  return urlList(await invokeCommand('plugin:deep-link|get_current', {}));
}

/** Calls the handler with the URL list of each later link hand-off. */
export function onLinksOpened(handler: (urls: string[]) => void): Promise<() => void> {
  return listenEvent(LINKS_OPENED_EVENT, (payload) => {
    const urls = urlList(payload);
    if (urls && urls.length > 0) handler(urls);
  });
}
