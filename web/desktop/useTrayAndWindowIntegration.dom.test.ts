import { renderHook } from '@testing-library/react';
import { installFakeShell } from '../testing/fakeShell';
import type { FakeShell } from '../testing/fakeShell';

// The session is the one part replaced: the hook takes its sign-out from it.
const session = vi.hoisted(() => ({ logout: vi.fn(async () => {}) }));
vi.mock('../service/session', () => ({ useAuth: () => ({ logout: session.logout }) }));

let shell: FakeShell;

async function mount({ settle = true } = {}) {
  vi.resetModules();
  shell = installFakeShell({
    'plugin:autostart|is_enabled': () => true,
    'plugin:window|hide': () => null,
  });
  const { useTrayAndWindowIntegration } = await import('./useTrayAndWindowIntegration');
  const settings = await import('./notifySettings');
  const hook = renderHook(() => useTrayAndWindowIntegration());
  if (!settle) return { hook, settings };
  // Both subscriptions are in place once the host has answered them.
  await vi.waitFor(() => expect(shell.commands('plugin:event|listen')).toHaveLength(2));
  // Waiting moved the faked clock on.
  vi.setSystemTime(now);
  return { hook, settings };
}

const now = Date.UTC(2026, 11, 16, 3, 0, 0); // 12:00 in Seoul

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(now);
  session.logout.mockClear();
  localStorage.clear();
});

afterEach(() => {
  shell.uninstall();
  vi.useRealTimers();
});

describe('useTrayAndWindowIntegration', () => {
  it.each([
    ['snooze:30m', now + 30 * 60_000],
    ['snooze:1h', now + 60 * 60_000],
    ['snooze:today', Date.UTC(2026, 11, 16, 15, 0, 0)],
    ['snooze:untilOn', Infinity],
  ])('the tray\'s "%s" pauses notifications, stored for the settings panel', async (action, until) => {
    const { settings } = await mount();
    shell.emit('tray', { action });
    expect(settings.getNotifySettings().snoozeUntil).toBe(until);
    expect(JSON.parse(localStorage.getItem('qb_notify_settings')!).snoozeUntil).toBe(until === Infinity ? 'inf' : until);
  });

  it('"snooze:off" resumes them, and an unknown choice changes nothing', async () => {
    const { settings } = await mount();
    shell.emit('tray', { action: 'snooze:1h' });
    shell.emit('tray', { action: 'snooze:toString' });
    shell.emit('tray', { action: 'quit' });
    expect(settings.getNotifySettings().snoozeUntil).toBe(now + 60 * 60_000);
    shell.emit('tray', { action: 'snooze:off' });
    expect(settings.getNotifySettings().snoozeUntil).toBeNull();
    expect(session.logout).not.toHaveBeenCalled();
  });

  it('"logout" signs out with the sign-out of the latest render', async () => {
    const { hook } = await mount();
    const first = session.logout;
    const latest = vi.fn(async () => {});
    session.logout = latest;
    hook.rerender();
    shell.emit('tray', { action: 'logout' });
    expect(latest).toHaveBeenCalledOnce();
    expect(first).not.toHaveBeenCalled();
    session.logout = first;
  });

  it('a failing sign-out is swallowed', async () => {
    session.logout.mockRejectedValueOnce(new Error('offline'));
    await mount();
    expect(() => shell.emit('tray', { action: 'logout' })).not.toThrow();
    expect(session.logout).toHaveBeenCalledOnce();
  });

  it('a close request hides the window and is never let through to a destroy', async () => {
    await mount();
    shell.emit('window://close-requested', null);
    await vi.waitFor(() => expect(shell.commands('plugin:window|hide')).toHaveLength(1));
    expect(shell.commands('plugin:window|destroy')).toHaveLength(0);
  });

  it('after unmount no tray choice is carried out', async () => {
    const { hook, settings } = await mount();
    hook.unmount();
    shell.emit('tray', { action: 'snooze:1h' });
    shell.emit('tray', { action: 'logout' });
    expect(settings.getNotifySettings().snoozeUntil).toBeNull();
    expect(session.logout).not.toHaveBeenCalled();
    await vi.waitFor(() => expect(shell.commands('plugin:event|unlisten')).toHaveLength(2));
  });

  it('subscriptions that complete after unmount are cancelled as they arrive', async () => {
    const { hook, settings } = await mount({ settle: false });
    hook.unmount();
    await vi.waitFor(() => expect(shell.commands('plugin:event|unlisten')).toHaveLength(2));
    shell.emit('tray', { action: 'snooze:30m' });
    expect(settings.getNotifySettings().snoozeUntil).toBeNull();
  });
});
