// The unread total in the window title, the tray tooltip and the taskbar mark. Inside the
// desktop host only; everywhere else it does nothing.
import { inShell, setTrayTooltip, setUnreadBadge, setWindowTitle } from '../shell';

export const unreadDisplayCap = 99;
const windowTitleBase = '소르바네홀드';
const trayTooltipBase = '소르바네홀드 채팅';

function wholeCount(count: number): number {
  return typeof count === 'number' && Number.isFinite(count) ? Math.floor(count) : 0;
}

export function unreadLabel(count: number, capped = false): string | undefined {
  const n = wholeCount(count);
  if (n <= 0) return undefined;
  return capped || n >= unreadDisplayCap ? `${unreadDisplayCap}+` : String(n);
}

export function windowTitleFor(count: number, capped = false): string {
  const label = unreadLabel(count, capped);
  return label === undefined ? windowTitleBase : `(${label}) ${windowTitleBase}`;
}

export function trayTooltipFor(count: number, capped = false): string {
  const label = unreadLabel(count, capped);
  return label === undefined ? trayTooltipBase : `${trayTooltipBase} — 안 읽은 메시지 ${label}개`;
}

export function badgeCountFor(count: number, capped = false): number | undefined {
  const n = wholeCount(count);
  if (n <= 0) return undefined;
  return capped || n >= unreadDisplayCap ? unreadDisplayCap : n;
}

/** Title, then tooltip, then mark, one after the other; the first failure skips the rest. */
export async function applyUnreadToShell(count: number, capped = false): Promise<void> {
  if (!inShell) return;
  try {
    await setWindowTitle(windowTitleFor(count, capped));
    await setTrayTooltip(trayTooltipFor(count, capped));
    await setUnreadBadge(badgeCountFor(count, capped) ?? 0);
  } catch {
    // the next change tries again
  }
}
