import { modulesOverFakeShell } from '../testing/fakeShell';
import type { CommandHandler } from '../testing/fakeShell';

describe('autostart', () => {
  const fake = modulesOverFakeShell();

  describe('bootstrapAutostart', () => {
    const table = (enabled: boolean, enable: CommandHandler = () => null): Record<string, CommandHandler> => ({
      'plugin:autostart|is_enabled': () => enabled,
      'plugin:autostart|enable': enable,
      'plugin:autostart|disable': () => null,
    });

    it('switches it on once and writes the key', async () => {
      const { bootstrapAutostart } = await fake.load(() => import('./autostart'), table(false));
      await bootstrapAutostart();
      expect(fake.shell.commands('plugin:autostart|enable')).toHaveLength(1);
      expect(localStorage.getItem('qb_autostart_bootstrapped')).toBe('1');
      await bootstrapAutostart();
      expect(fake.shell.calls.map((c) => c.cmd)).toEqual(['plugin:autostart|is_enabled', 'plugin:autostart|enable']);
    });

    it('already on: nothing is enabled again, and the key is written', async () => {
      const { bootstrapAutostart } = await fake.load(() => import('./autostart'), table(true));
      await bootstrapAutostart();
      expect(fake.shell.commands('plugin:autostart|enable')).toHaveLength(0);
      expect(localStorage.getItem('qb_autostart_bootstrapped')).toBe('1');
    });

    it('a present key means the member decided: nothing is asked', async () => {
      localStorage.setItem('qb_autostart_bootstrapped', 'yes');
      const { bootstrapAutostart } = await fake.load(() => import('./autostart'), table(false));
      await bootstrapAutostart();
      expect(fake.shell.calls).toEqual([]);
    });

    it('storage that throws stops it; a failed enable leaves the key absent for the next start', async () => {
      const { bootstrapAutostart } = await fake.load(() => import('./autostart'), table(false, () => {
        throw new Error('read-only config');
      }));
      const throwing = { getItem: () => { throw new Error('denied'); } } as unknown as Storage;
      await bootstrapAutostart(throwing);
      expect(fake.shell.calls).toEqual([]);
      await expect(bootstrapAutostart()).resolves.toBeUndefined();
      expect(localStorage.getItem('qb_autostart_bootstrapped')).toBeNull();
    });

    it('setAutostart answers the state read back, also after a failed switch', async () => {
      let on = false;
      const { setAutostart, isAutostartEnabled } = await fake.load(() => import('./autostart'), {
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
});
