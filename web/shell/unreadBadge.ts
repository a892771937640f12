// The unread mark on the window's icon; 0 takes it away.
import { invokeCommand } from './internals';

export async function setUnreadBadge(count: number): Promise<void> {
  await invokeCommand('set_unread_badge', { count });
}
