import { modulesOverFakeShell } from '../testing/fakeShell';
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

describe('tray actions in the shell', () => {
  const fake = modulesOverFakeShell();

  it('tray events reach the callback only with a text action that parses', async () => {
    const { listenTrayActions } = await fake.load(() => import('./trayActions'));
    const seen: unknown[] = [];
    const off = await listenTrayActions((a) => seen.push(a));
    for (const payload of [{ action: 'snooze:1h' }, {}, null, { action: 5 }, { action: 'snooze:toString' }, { action: 'logout' }])
      fake.shell.emit('tray', payload);
    expect(seen).toEqual([{ kind: 'snooze', preset: '1h' }, { kind: 'logout' }]);
    off();
    fake.shell.emit('tray', { action: 'logout' });
    expect(seen).toHaveLength(2);
  });

  it('a refused subscription gives a no-op unsubscribe', async () => {
    const { listenTrayActions } = await fake.load(() => import('./trayActions'), {
      'plugin:event|listen': () => {
        throw new Error('not allowed');
      },
    });
    const off = await listenTrayActions(() => {});
    expect(() => off()).not.toThrow();
  });
});
