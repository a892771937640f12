import { fakeHostInternals, type HostCall } from './fakeHost';

// The journeys send the function's source text into the page, where nothing of this module exists.
const fromSource = new Function(`return (${fakeHostInternals.toString()});`)() as typeof fakeHostInternals;

describe.each([
  ['the module', fakeHostInternals],
  ['its source text alone', fromSource],
])('fakeHostInternals from %s', (_name, make) => {
  it('records each command with its arguments as JSON and answers from the handlers read at each call', async () => {
    const calls: HostCall[] = [];
    const handlers: Record<string, (args: { n: number }) => unknown> = { twice: ({ n }) => n * 2 };
    const internals = make({ handlers, calls });
    const args = { n: 2, when: new Date(0), skipped: undefined };
    expect(await internals.invoke('twice', args)).toBe(4);
    handlers.later = async ({ n }) => n + 1;
    expect(await internals.invoke('later', { n: 1 })).toBe(2);
    expect(calls).toEqual([
      { cmd: 'twice', args: { n: 2, when: '1970-01-01T00:00:00.000Z' } },
      { cmd: 'later', args: { n: 1 } },
    ]);
    expect(calls[0].args).not.toBe(args);
    expect(internals.windowLabel).toBe('main');
    expect(Object.isFrozen(internals)).toBe(true);
  });

  it('fails as the host does, with the text alone, and answers an unknown command as told', async () => {
    const handlers = {
      thrown: () => {
        throw new TypeError('denied');
      },
      rejected: () => Promise.reject('gone'),
    };
    const internals = make({ handlers, calls: [] });
    for (const [cmd, text] of [
      ['thrown', 'denied'],
      ['rejected', 'gone'],
      ['nope', 'Command nope not found'],
    ]) {
      const failure = await internals.invoke(cmd, {}).catch((err: unknown) => err);
      expect(failure, cmd).toBeInstanceOf(Error);
      expect((failure as Error).constructor, cmd).toBe(Error);
      expect((failure as Error).message, cmd).toBe(text);
    }
    expect(await make({ handlers, calls: [], unknown: () => null }).invoke('nope', {})).toBeNull();
  });

  it('hands host events to the listeners still subscribed, and numbers the subscriptions', async () => {
    const internals = make({ handlers: {}, calls: [] });
    expect([await internals.invoke('plugin:event|listen', {}), await internals.invoke('plugin:event|listen', {})]).toEqual([1, 2]);
    expect(await internals.invoke('plugin:event|unlisten', {})).toBeNull();
    const seen: unknown[] = [];
    const off = internals.listen('tray', (p) => seen.push(['a', p]));
    internals.listen('tray', (p) => seen.push(['b', p]));
    internals.dispatch('tray', 1);
    off();
    internals.dispatch('tray', 2);
    internals.dispatch('other', 3);
    expect(seen).toEqual([['a', 1], ['b', 1], ['b', 2]]);
  });
});
