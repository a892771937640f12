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

interface UnreadShown {
  count: number;
  capped: boolean;
}

let wanted: UnreadShown | null = null;
let applying: Promise<void> | null = null;

/** What each place was last set to; a place that already shows the value is not set again. */
const shown: { title?: string; tooltip?: string; badge?: number } = {};

async function showIn<K extends keyof typeof shown>(
  place: K,
  value: NonNullable<(typeof shown)[K]>,
  set: (value: NonNullable<(typeof shown)[K]>) => Promise<unknown>,
): Promise<void> {
  if (shown[place] === value) return;
  try {
    await set(value);
    shown[place] = value;
  } catch {
    // the next change tries again
    delete shown[place];
  }
}

async function applyWanted(): Promise<void> {
  while (wanted) {
    const { count, capped } = wanted;
    wanted = null;
    // Each place is tried on its own: a title that cannot be set leaves no stale tooltip or mark.
    await showIn('title', windowTitleFor(count, capped), setWindowTitle);
    await showIn('tooltip', trayTooltipFor(count, capped), setTrayTooltip);
    await showIn('badge', badgeCountFor(count, capped) ?? 0, setUnreadBadge);
  }
}

/**
 * Title, then tooltip, then mark. Calls are applied one after the other; one that arrives while
 * another is being applied replaces any still waiting, so the latest always wins. A place that
 * already shows its value is left alone (above 99 every count shows "99+"). Never fails.
 */
export function showUnread(count: number, capped = false): Promise<void> {
  if (!inShell) return Promise.resolve();
  wanted = { count, capped };
  if (!applying) {
    applying = applyWanted().finally(() => {
      applying = null;
    });
  }
  return applying;
}
