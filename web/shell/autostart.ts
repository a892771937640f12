// Start with the user's session. Loaded on demand (see index.ts).
import { inShell, invokeCommand } from './internals';

export async function isAutostartEnabled(): Promise<boolean> {
  if (!inShell) return false;
  return (await invokeCommand<unknown>('plugin:autostart|is_enabled', {})) === true;
}

export async function setAutostart(enabled: boolean): Promise<void> {
  if (!inShell) return;
  await invokeCommand(enabled ? 'plugin:autostart|enable' : 'plugin:autostart|disable', {});
}
