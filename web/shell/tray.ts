// The tray icon.
import { inShell, invokeCommand } from './internals';

export async function setTrayTooltip(text: string): Promise<void> {
  await invokeCommand('tray_set_tooltip', { text });
}

/** Whether the host's tray icon "main" is there to bring the window back: none without a tray host now. */
export async function trayIconExists(): Promise<boolean> {
  if (!inShell) return false;
  return (await invokeCommand<unknown>('plugin:tray|get_by_id', { id: 'main' })) !== null;
}
