import { inShell, invokeCommand } from './internals';

/**
 * Opens a link in the user's default browser. In a plain browser it opens a new browsing
 * context without an opener; a pop-up the browser silently blocks is not a failure.
 */
export async function openInBrowser(url: string): Promise<void> {
  if (inShell) {
    await invokeCommand('plugin:opener|open_url', { url });
    return;
  }
  window.open(url, '_blank', 'noopener,noreferrer');
}
