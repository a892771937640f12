// The tray icon.
import { invokeCommand } from './internals';

export async function setTrayTooltip(text: string): Promise<void> {
  await invokeCommand('tray_set_tooltip', { text });
}
