// The tray icon.
import { inShell, invokeCommand } from './internals';

export async function setTrayTooltip(text: string): Promise<void> {
  await invokeCommand('tray_set_tooltip', { text });
}

/** Whether the host has its tray icon "main"; desktops without a tray host have none. */
export async function trayIconExists(): Promise<boolean> {
  if (!inShell) return false;
  return (await invokeCommand<unknown>('plugin:tray|get_by_id', { id: 'main' })) !== null;
}
