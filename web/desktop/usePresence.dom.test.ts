import { act, renderHook } from '@testing-library/react';
import { base64ToBytes } from '../shell/base64';
import { installFakeShell } from '../testing/fakeShell';
import type { FakeShell } from '../testing/fakeShell';

// The hook in the shell with fake timers; the service's side is the host's HTTP commands, so
// what the member's presence looks like to the service is read off the requests sent.
let shell: FakeShell;
let idleSeconds: unknown;
let status: number;
let sent: string[];
let failNext: number;

function installHost() {
  shell = installFakeShell({
    system_idle_seconds: () => {
      if (idleSeconds instanceof Error) throw idleSeconds;
      return idleSeconds;
    },
    'plugin:http|fetch': (args) => {
      const body = JSON.parse(new TextDecoder().decode(base64ToBytes(String(args.body)))) as { state: string };
      sent.push(body.state);
      return sent.length;
    },
    'plugin:http|fetch_send': () => {
      const answer = failNext > 0 ? 500 : status;
      if (failNext > 0) failNext -= 1;
      return { status: answer, statusText: '', url: '', headers: [], bodyRid: 1 };
    },
    'plugin:http|fetch_read_body': () => ({ chunk: '', done: true }),
    'plugin:http|fetch_cancel_body': () => null,
  });
}

async function load() {
  vi.resetModules();
  installHost();
  const { usePresence } = await import('./usePresence');
  const settings = await import('./notifySettings');
  return { usePresence, settings };
}

// Lets the tick's chain of host calls finish.
const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
const minutes = (n: number) => act(() => vi.advanceTimersByTimeAsync(n * 60_000));

beforeEach(() => {
  vi.useFakeTimers();
  idleSeconds = 0;
  status = 204;
  sent = [];
  failNext = 0;
  localStorage.clear();
});

afterEach(() => {
  shell.uninstall();
  vi.useRealTimers();
});

describe('usePresence in the shell', () => {
  it('reports "active" every minute, then one "idle" once 180 s pass without input, and "active" again', async () => {
    const { usePresence } = await load();
    renderHook(() => usePresence({ token: 't1' }));
    await settle();
    expect(sent).toEqual(['active']);
    await minutes(2);
    expect(sent).toEqual(['active', 'active', 'active']);
    expect(shell.commands('system_idle_seconds')).toHaveLength(3);

    idleSeconds = 179;
    await minutes(1);
    expect(sent.at(-1)).toBe('active');
    idleSeconds = 180;
    await minutes(3);
    expect(sent).toEqual(['active', 'active', 'active', 'active', 'idle']);

    idleSeconds = 2;
    await minutes(1);
    expect(sent.at(-1)).toBe('active');
  });

  it('goes out with the token and the client headers, and an idle member is told once from the start', async () => {
    idleSeconds = 600;
    const { usePresence } = await load();
    renderHook(() => usePresence({ token: 'tok-9' }));
    await settle();
    await minutes(5);
    expect(sent).toEqual(['idle']);
    const [request] = shell.commands('plugin:http|fetch');
    expect(request).toMatchObject({ method: 'POST' });
    expect(String(request!.url)).toMatch(/\/chat\/presence$/);
    expect(request!.headers).toEqual(
      expect.arrayContaining([
        ['Authorization', 'Bearer tok-9'],
        ['X-Sorvane-Client', 'desktop'],
        ['Content-Type', 'application/json'],
      ]),
    );
  });

  it('an "idle" the service refused is sent again at the next tick', async () => {
    idleSeconds = 600;
    failNext = 1;
    const { usePresence } = await load();
    renderHook(() => usePresence({ token: 't' }));
    await settle();
    await minutes(1);
    await minutes(1);
    expect(sent).toEqual(['idle', 'idle']);
  });

  it('stopping after "active" sends one farewell "idle"; after "idle" nothing more', async () => {
    const { usePresence } = await load();
    const first = renderHook(() => usePresence({ token: 't' }));
    await settle();
    first.unmount();
    await settle();
    expect(sent).toEqual(['active', 'idle']);
    await minutes(3);
    expect(sent).toEqual(['active', 'idle']);

    idleSeconds = 900;
    const second = renderHook(() => usePresence({ token: 't' }));
    await settle();
    second.unmount();
    await settle();
    expect(sent).toEqual(['active', 'idle', 'idle']);
  });

  it('a new token keeps what was last sent: the farewell is not followed by a second "idle"', async () => {
    const { usePresence } = await load();
    const hook = renderHook(({ token }) => usePresence({ token }), { initialProps: { token: 'old' } });
    await settle();
    idleSeconds = 900;
    hook.rerender({ token: 'new' });
    await settle();
    await minutes(2);
    expect(sent).toEqual(['active', 'idle']);
    const tokens = shell.commands('plugin:http|fetch').map((r) => (r.headers as string[][]).find((h) => h[0] === 'Authorization'));
    expect(tokens).toEqual([['Authorization', 'Bearer old'], ['Authorization', 'Bearer old']]);
  });

  it('keep-mobile-notify: the change itself sends one "idle" without asking the host, and switching it off sends "active"', async () => {
    const { usePresence, settings } = await load();
    renderHook(() => usePresence({ token: 't' }));
    await settle();
    act(() => void settings.updateNotifySettings({ keepMobileNotify: true }));
    await settle();
    expect(sent).toEqual(['active', 'idle']);
    const asked = shell.commands('system_idle_seconds').length;
    await minutes(3);
    expect(sent).toEqual(['active', 'idle']);
    expect(shell.commands('system_idle_seconds')).toHaveLength(asked);

    act(() => void settings.updateNotifySettings({ keepMobileNotify: false }));
    await settle();
    expect(sent).toEqual(['active', 'idle', 'active']);
  });

  it.each([
    ['answers null', null],
    ['fails', new Error('no screen saver extension')],
  ])('when the host %s, the page\'s own activity decides', async (_, answer) => {
    idleSeconds = answer;
    const { usePresence } = await load();
    renderHook(() => usePresence({ token: 't' }));
    await settle();
    // No focus at start and no input seen: idle.
    expect(sent).toEqual(['idle']);
    window.dispatchEvent(new Event('keydown'));
    await minutes(1);
    expect(sent).toEqual(['idle', 'active']);
    await minutes(2);
    expect(sent).toEqual(['idle', 'active', 'active', 'idle']);
  });

  it('a focus of the window is a tick of its own', async () => {
    idleSeconds = 5;
    const { usePresence } = await load();
    renderHook(() => usePresence({ token: 't' }));
    await settle();
    window.dispatchEvent(new Event('focus'));
    await settle();
    expect(sent).toEqual(['active', 'active']);
  });

  it('sends nothing when switched off, or outside the shell', async () => {
    const { usePresence } = await load();
    renderHook(() => usePresence({ token: 't', enabled: false }));
    await minutes(2);
    expect(shell.calls).toEqual([]);

    shell.uninstall();
    vi.resetModules();
    const outside = await import('./usePresence');
    renderHook(() => outside.usePresence({ token: 't' }));
    await minutes(2);
    expect(sent).toEqual([]);
  });
});
