import { installFakeShell } from '../shell/fakeShell';
import type { CommandHandler, FakeShell } from '../shell/fakeShell';
import { parseTrayAction } from './trayActions';

describe('parseTrayAction', () => {
  it.each([
    ['logout', { kind: 'logout' }],
    ['snooze:off', { kind: 'snoozeOff' }],
    ['snooze:30m', { kind: 'snooze', preset: '30m' }],
    ['snooze:1h', { kind: 'snooze', preset: '1h' }],
    ['snooze:today', { kind: 'snooze', preset: 'today' }],
    ['snooze:untilOn', { kind: 'snooze', preset: 'untilOn' }],
    ['snooze:toString', null],
    ['snooze:__proto__', null],
    ['snooze:', null],
    ['snooze:2h', null],
    ['open', null],
    ['quit', null],
    ['', null],
    ['LOGOUT', null],
  ])('%j', (text, expected) => {
    expect(parseTrayAction(text)).toEqual(expected);
  });
});

describe('in the shell', () => {
  let shell: FakeShell | null = null;
  afterEach(() => {
    shell?.uninstall();
    shell = null;
    localStorage.clear();
    vi.resetModules();
  });

  async function load<T>(module: string, handlers: Record<string, CommandHandler> = {}): Promise<T> {
    vi.resetModules();
    shell = installFakeShell(handlers);
    return (await import(/* @vite-ignore */ module)) as T;
  }

  it('tray events reach the callback only with a text action that parses', async () => {
    const { listenTrayActions } = await load<typeof import('./trayActions')>('./trayActions');
    const seen: unknown[] = [];
    const off = await listenTrayActions((a) => seen.push(a));
    for (const payload of [{ action: 'snooze:1h' }, {}, null, { action: 5 }, { action: 'snooze:toString' }, { action: 'logout' }])
      shell!.emit('tray', payload);
    expect(seen).toEqual([{ kind: 'snooze', preset: '1h' }, { kind: 'logout' }]);
    off();
    shell!.emit('tray', { action: 'logout' });
    expect(seen).toHaveLength(2);
  });

  it('a refused subscription gives a no-op unsubscribe', async () => {
    const { listenTrayActions } = await load<typeof import('./trayActions')>('./trayActions', {
      'plugin:event|listen': () => {
        throw new Error('not allowed');
      },
    });
    const off = await listenTrayActions(() => {});
    expect(() => off()).not.toThrow();
  });

  describe('bootstrapAutostart', () => {
    const table = (enabled: boolean, enable: CommandHandler = () => null): Record<string, CommandHandler> => ({
      'plugin:autostart|is_enabled': () => enabled,
      'plugin:autostart|enable': enable,
      'plugin:autostart|disable': () => null,
    });
    type Autostart = typeof import('./autostart');

    it('switches it on once and writes the key', async () => {
      const { bootstrapAutostart } = await load<Autostart>('./autostart', table(false));
      await bootstrapAutostart();
      expect(shell!.commands('plugin:autostart|enable')).toHaveLength(1);
      expect(localStorage.getItem('qb_autostart_bootstrapped')).toBe('1');
      await bootstrapAutostart();
      expect(shell!.calls.map((c) => c.cmd)).toEqual(['plugin:autostart|is_enabled', 'plugin:autostart|enable']);
    });

    it('already on: nothing is enabled again, and the key is written', async () => {
      const { bootstrapAutostart } = await load<Autostart>('./autostart', table(true));
      await bootstrapAutostart();
      expect(shell!.commands('plugin:autostart|enable')).toHaveLength(0);
      expect(localStorage.getItem('qb_autostart_bootstrapped')).toBe('1');
    });

    it('a present key means the member decided: nothing is asked', async () => {
      localStorage.setItem('qb_autostart_bootstrapped', 'yes');
      const { bootstrapAutostart } = await load<Autostart>('./autostart', table(false));
      await bootstrapAutostart();
      expect(shell!.calls).toEqual([]);
    });

    it('storage that throws stops it; a failed enable leaves the key absent for the next start', async () => {
      const { bootstrapAutostart } = await load<Autostart>('./autostart', table(false, () => {
        throw new Error('read-only config');
      }));
      const throwing = { getItem: () => { throw new Error('denied'); } } as unknown as Storage;
      await bootstrapAutostart(throwing);
      expect(shell!.calls).toEqual([]);
      await expect(bootstrapAutostart()).resolves.toBeUndefined();
      expect(localStorage.getItem('qb_autostart_bootstrapped')).toBeNull();
    });

    it('setAutostart answers the state read back, also after a failed switch', async () => {
      let on = false;
      const { setAutostart, isAutostartEnabled } = await load<Autostart>('./autostart', {
        'plugin:autostart|is_enabled': () => on,
        'plugin:autostart|enable': () => {
          throw new Error('no');
        },
        'plugin:autostart|disable': () => {
          on = false;
          return null;
        },
      });
      expect(await setAutostart(true)).toBe(false);
      on = true;
      expect(await isAutostartEnabled()).toBe(true);
      expect(await setAutostart(false)).toBe(false);
    });
  });

  it('outside the shell autostart is off and nothing is written', async () => {
    vi.resetModules();
    const { isAutostartEnabled, setAutostart, bootstrapAutostart } = await import('./autostart');
    expect(await isAutostartEnabled()).toBe(false);
    expect(await setAutostart(true)).toBe(false);
    await bootstrapAutostart();
    expect(localStorage.getItem('qb_autostart_bootstrapped')).toBeNull();
  });

  it('Escape hides the window only where a tray icon can bring it back', async () => {
    const withTray = await load<typeof import('./windowGlue')>('./windowGlue', {
      'plugin:tray|get_by_id': () => 'main',
      'plugin:window|hide': () => null,
    });
    await withTray.hideToTray();
    expect(shell!.commands('plugin:window|hide')).toHaveLength(1);
    shell!.uninstall();
    const without = await load<typeof import('./windowGlue')>('./windowGlue', {
      'plugin:tray|get_by_id': () => null,
      'plugin:window|hide': () => null,
    });
    await without.hideToTray();
    expect(shell!.commands('plugin:window|hide')).toHaveLength(0);
  });
});
