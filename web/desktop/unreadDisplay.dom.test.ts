import { installFakeShell } from '../testing/fakeShell';
import type { CommandHandler, FakeShell } from '../testing/fakeShell';
import { badgeCountFor, trayTooltipFor, unreadLabel, windowTitleFor } from './unreadDisplay';

describe('unread display', () => {
  it.each([
    [0, false, undefined, '소르바네홀드', '소르바네홀드 채팅', undefined],
    [-4, true, undefined, '소르바네홀드', '소르바네홀드 채팅', undefined],
    [NaN, false, undefined, '소르바네홀드', '소르바네홀드 채팅', undefined],
    [Infinity, false, undefined, '소르바네홀드', '소르바네홀드 채팅', undefined],
    [-5, false, undefined, '소르바네홀드', '소르바네홀드 채팅', undefined],
    [3.7, false, '3', '(3) 소르바네홀드', '소르바네홀드 채팅 — 안 읽은 메시지 3개', 3],
    [5, true, '99+', '(99+) 소르바네홀드', '소르바네홀드 채팅 — 안 읽은 메시지 99+개', 99],
    [3.9, false, '3', '(3) 소르바네홀드', '소르바네홀드 채팅 — 안 읽은 메시지 3개', 3],
    [98, false, '98', '(98) 소르바네홀드', '소르바네홀드 채팅 — 안 읽은 메시지 98개', 98],
    [99, false, '99+', '(99+) 소르바네홀드', '소르바네홀드 채팅 — 안 읽은 메시지 99+개', 99],
    [2, true, '99+', '(99+) 소르바네홀드', '소르바네홀드 채팅 — 안 읽은 메시지 99+개', 99],
  ])('%s unread, capped %s', (count, capped, label, title, tooltip, badge) => {
    expect(unreadLabel(count, capped)).toBe(label);
    expect(windowTitleFor(count, capped)).toBe(title);
    expect(trayTooltipFor(count, capped)).toBe(tooltip);
    expect(badgeCountFor(count, capped)).toBe(badge);
  });
});

describe('showUnread', () => {
  let shell: FakeShell | null = null;
  afterEach(() => {
    shell?.uninstall();
    shell = null;
    vi.resetModules();
  });

  const answerNull = () => null;
  async function loadInShell(handlers: Record<string, CommandHandler>) {
    vi.resetModules();
    shell = installFakeShell(handlers);
    return import('./unreadDisplay');
  }

  it('sets the title, then the tooltip, then the mark', async () => {
    const { showUnread } = await loadInShell({
      'plugin:window|set_title': answerNull,
      tray_set_tooltip: answerNull,
      set_unread_badge: answerNull,
    });
    await showUnread(0, false);
    await showUnread(120, false);
    expect(shell!.calls.map((c) => [c.cmd, c.args])).toEqual([
      ['plugin:window|set_title', { label: 'main', value: '소르바네홀드' }],
      ['tray_set_tooltip', { text: '소르바네홀드 채팅' }],
      ['set_unread_badge', { count: 0 }],
      ['plugin:window|set_title', { label: 'main', value: '(99+) 소르바네홀드' }],
      ['tray_set_tooltip', { text: '소르바네홀드 채팅 — 안 읽은 메시지 99+개' }],
      ['set_unread_badge', { count: 99 }],
    ]);
  });

  it('a failing place does not stop the others, and the next call tries it again', async () => {
    let titleFails = true;
    const { showUnread } = await loadInShell({
      'plugin:window|set_title': () => {
        if (titleFails) throw new Error('no window');
        return null;
      },
      tray_set_tooltip: answerNull,
      set_unread_badge: answerNull,
    });
    await expect(showUnread(3)).resolves.toBeUndefined();
    expect(shell!.calls.map((c) => c.cmd)).toEqual(['plugin:window|set_title', 'tray_set_tooltip', 'set_unread_badge']);
    expect(shell!.commands('set_unread_badge')).toEqual([{ count: 3 }]);
    titleFails = false;
    await showUnread(4);
    expect(shell!.commands('plugin:window|set_title').at(-1)).toEqual({ label: 'main', value: '(4) 소르바네홀드' });
  });

  it('applies calls one after the other and the latest wins over those still waiting', async () => {
    let release: () => void = () => {};
    const { showUnread } = await loadInShell({
      'plugin:window|set_title': ({ value }) =>
        value === '(1) 소르바네홀드' ? new Promise<null>((r) => (release = () => r(null))) : null,
      tray_set_tooltip: answerNull,
      set_unread_badge: answerNull,
    });
    const first = showUnread(1);
    void showUnread(2);
    const last = showUnread(3);
    await vi.waitFor(() => expect(shell!.calls).toHaveLength(1));
    release();
    await Promise.all([first, last]);
    expect(shell!.commands('set_unread_badge')).toEqual([{ count: 1 }, { count: 3 }]);
    expect(shell!.calls.map((c) => c.cmd)).toEqual([
      'plugin:window|set_title', 'tray_set_tooltip', 'set_unread_badge',
      'plugin:window|set_title', 'tray_set_tooltip', 'set_unread_badge',
    ]);
  });

  it('leaves a place alone while it already shows its value, and sets a failed one again', async () => {
    let badgeFails = true;
    const { showUnread } = await loadInShell({
      'plugin:window|set_title': answerNull,
      tray_set_tooltip: answerNull,
      set_unread_badge: () => {
        if (badgeFails) throw new Error('no icon');
        return null;
      },
    });
    await showUnread(120);
    badgeFails = false;
    // Above 99 every count reads "99+": only the mark that failed is set again.
    await showUnread(121);
    await showUnread(130);
    await showUnread(5, true);
    expect(shell!.calls.map((c) => [c.cmd, c.args])).toEqual([
      ['plugin:window|set_title', { label: 'main', value: '(99+) 소르바네홀드' }],
      ['tray_set_tooltip', { text: '소르바네홀드 채팅 — 안 읽은 메시지 99+개' }],
      ['set_unread_badge', { count: 99 }],
      ['set_unread_badge', { count: 99 }],
    ]);
    await showUnread(7);
    expect(shell!.calls.slice(4).map((c) => [c.cmd, c.args])).toEqual([
      ['plugin:window|set_title', { label: 'main', value: '(7) 소르바네홀드' }],
      ['tray_set_tooltip', { text: '소르바네홀드 채팅 — 안 읽은 메시지 7개' }],
      ['set_unread_badge', { count: 7 }],
    ]);
  });

  it('does nothing outside the desktop host', async () => {
    vi.resetModules();
    const { showUnread } = await import('./unreadDisplay');
    await expect(showUnread(3)).resolves.toBeUndefined();
  });
});
