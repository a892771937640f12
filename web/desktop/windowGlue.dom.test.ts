import { modulesOverFakeShell } from '../testing/fakeShell';

describe('window glue in the shell', () => {
  const fake = modulesOverFakeShell();

  it('Escape hides the window only where a tray icon can bring it back', async () => {
    const withTray = await fake.load(() => import('./windowGlue'), {
      'plugin:tray|get_by_id': () => 'main',
      'plugin:window|hide': () => null,
    });
    await withTray.hideToTray();
    expect(fake.shell.commands('plugin:window|hide')).toHaveLength(1);
    fake.shell.uninstall();
    const without = await fake.load(() => import('./windowGlue'), {
      'plugin:tray|get_by_id': () => null,
      'plugin:window|hide': () => null,
    });
    await without.hideToTray();
    expect(fake.shell.commands('plugin:window|hide')).toHaveLength(0);
  });
});
