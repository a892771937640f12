import { installFakeShell } from '../testing/fakeShell';
import type { FakeShell } from '../testing/fakeShell';
import type { UpdateState } from './updateManager';

const handle = { id: 7, version: '0.4.0', currentVersion: '0.3.18', date: null, body: '고침' };

describe('update manager', () => {
  let shell: FakeShell;
  let checkAnswer: () => unknown;
  let finishDownload: ((error?: Error) => void) | undefined;

  async function load() {
    vi.resetModules();
    shell = installFakeShell({
      'plugin:updater|check': () => checkAnswer(),
      'plugin:updater|download_and_install': () =>
        new Promise((resolve, reject) => {
          finishDownload = (error) => (error ? reject(error) : resolve(null));
        }),
      'plugin:process|restart': () => null,
    });
    const module = await import('./updateManager');
    const statuses: string[] = [];
    module.updateManager.subscribe(() => statuses.push(module.updateManager.get().status));
    return { ...module, manager: module.updateManager, statuses };
  }

  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2026-12-16T05:00:00Z'));
    checkAnswer = () => handle;
    finishDownload = undefined;
  });
  afterEach(() => {
    shell.uninstall();
    vi.useRealTimers();
  });

  it('decides the automatic installation by the last attempt', async () => {
    const { manager, autoAttemptKey } = await load();
    const now = Date.now();
    const cases: [string | null, boolean][] = [
      [null, true],
      ['{not json', true],
      ['null', true],
      [JSON.stringify({ version: '0.3.99', at: now }), true],
      [JSON.stringify({ version: '0.4.0', at: 'yesterday' }), true],
      [JSON.stringify({ version: '0.4.0' }), true],
      [JSON.stringify({ version: '0.4.0', at: now }), false],
      [JSON.stringify({ version: '0.4.0', at: now - 599_999 }), false],
      [JSON.stringify({ version: '0.4.0', at: now - 600_000 }), true],
    ];
    for (const [stored, expected] of cases) {
      if (stored === null) localStorage.removeItem(autoAttemptKey);
      else localStorage.setItem(autoAttemptKey, stored);
      expect(manager.shouldAutoInstall('0.4.0'), String(stored)).toBe(expected);
    }
    manager.rememberAutoAttempt('0.4.0');
    expect(JSON.parse(localStorage.getItem(autoAttemptKey)!)).toEqual({ version: '0.4.0', at: now });
  });

  it('a launch check records the attempt and starts the download in the same turn', async () => {
    const { manager, statuses, autoAttemptKey } = await load();
    const seenAtAvailable: string[] = [];
    manager.subscribe(() => {
      if (manager.get().status === 'available') seenAtAvailable.push(localStorage.getItem(autoAttemptKey) ?? 'none');
    });
    await manager.check('launch');
    expect(statuses).toEqual(['checking', 'available', 'downloading']);
    expect(seenAtAvailable).toEqual(['none']);
    expect(JSON.parse(localStorage.getItem(autoAttemptKey)!).version).toBe('0.4.0');
    await vi.waitFor(() => expect(shell.commands('plugin:updater|download_and_install')).toEqual([{ id: 7 }]));

    // Another launch within ten minutes only offers it.
    const again = await load();
    await again.manager.check('launch');
    expect(again.manager.get()).toEqual({ status: 'available', version: '0.4.0', notes: '고침' });
  });

  it('does not install at launch when the setting is off', async () => {
    localStorage.setItem('qb_update_settings', JSON.stringify({ autoInstallOnLaunch: false }));
    const { manager } = await load();
    await manager.check('launch');
    expect(manager.get().status).toBe('available');
    expect(shell.commands('plugin:updater|download_and_install')).toEqual([]);
  });

  it('checks at start and every six hours, and the periodic check never installs', async () => {
    checkAnswer = () => null;
    const { manager } = await load();
    const startedAt = Date.now();
    const stop = manager.start();
    await vi.waitFor(() => expect(manager.get().status).toBe('up-to-date'));
    const checkedAt = (manager.get() as { checkedAt: number }).checkedAt;
    expect(checkedAt).toBeGreaterThanOrEqual(startedAt);
    expect(checkedAt).toBeLessThanOrEqual(Date.now());
    checkAnswer = () => handle;
    await vi.advanceTimersByTimeAsync(21_600_000);
    expect(manager.get().status).toBe('available');
    expect(shell.commands('plugin:updater|check')).toHaveLength(2);
    expect(shell.commands('plugin:updater|download_and_install')).toEqual([]);
    stop();
    await vi.advanceTimersByTimeAsync(21_600_000 * 2);
    expect(shell.commands('plugin:updater|check')).toHaveLength(2);
  });

  it('ignores checks while one runs or while installing', async () => {
    let answer!: (value: unknown) => void;
    checkAnswer = () => new Promise((resolve) => (answer = resolve));
    const { manager } = await load();
    const first = manager.check('manual');
    await manager.check('manual');
    await manager.check('auto');
    await vi.waitFor(() => expect(answer).toBeTypeOf('function'));
    answer(handle);
    await first;
    expect(shell.commands('plugin:updater|check')).toHaveLength(1);
    void manager.install();
    await manager.check('manual');
    expect(shell.commands('plugin:updater|check')).toHaveLength(1);
    expect(manager.get().status).toBe('downloading');
  });

  it('shows the download, then installs and restarts', async () => {
    const { manager } = await load();
    await manager.check('manual');
    const states: UpdateState[] = [];
    manager.subscribe(() => states.push(manager.get()));
    const installing = manager.install();
    await vi.waitFor(() => expect(finishDownload).toBeDefined());
    const emit = (event: string, data?: object) => shell.emit('updater://download', { id: 7, event, data });
    emit('Started', { contentLength: 200 });
    emit('Progress', { chunkLength: 50 });
    shell.emit('updater://download', { id: 8, event: 'Progress', data: { chunkLength: 999 } }); // another update's
    emit('Progress', { chunkLength: 150 });
    emit('Finished');
    finishDownload!();
    await installing;
    expect(states).toEqual([
      { status: 'downloading', version: '0.4.0', received: 0, total: null },
      { status: 'downloading', version: '0.4.0', received: 0, total: 200 },
      { status: 'downloading', version: '0.4.0', received: 50, total: 200 },
      { status: 'downloading', version: '0.4.0', received: 200, total: 200 },
      { status: 'installing', version: '0.4.0' },
    ]);
    expect(shell.commands('plugin:process|restart')).toEqual([{}]);
  });

  it('a failed installation ends in "error" and lets go of the update', async () => {
    const { manager, updateStatusText } = await load();
    await manager.check('manual');
    const installing = manager.install();
    await vi.waitFor(() => expect(finishDownload).toBeDefined());
    finishDownload!(new Error('signature verification failed'));
    await installing;
    expect(manager.get()).toEqual({ status: 'error', message: 'signature verification failed' });
    expect(updateStatusText(manager.get())).toBe('업데이트 확인에 실패했어요. 잠시 후 다시 시도해주세요.');
    await manager.install();
    expect(shell.commands('plugin:updater|download_and_install')).toHaveLength(1);
    expect(shell.commands('plugin:process|restart')).toEqual([]);

    checkAnswer = () => {
      throw new Error('update check failed: the update host answered 500');
    };
    await manager.check('manual');
    expect(manager.get()).toEqual({ status: 'error', message: 'update check failed: the update host answered 500' });
  });

  it('does nothing outside the host', async () => {
    vi.resetModules();
    const { updateManager } = await import('./updateManager');
    shell = installFakeShell({}); // installed after the module decided it is not in the host
    await updateManager.check('manual');
    expect(updateManager.get()).toEqual({ status: 'idle' });
    expect(shell.calls).toEqual([]);
  });
});

describe('update texts', () => {
  it.each([
    [{ status: 'idle' }, null],
    [{ status: 'checking' }, '업데이트 확인 중…'],
    [{ status: 'up-to-date', checkedAt: 1 }, '최신 버전입니다'],
    [{ status: 'available', version: '1.2.3', notes: null }, '새 버전 1.2.3 이 있어요'],
    [{ status: 'downloading', version: 'v', received: 10, total: null }, '업데이트 받는 중…'],
    [{ status: 'downloading', version: 'v', received: 10, total: 0 }, '업데이트 받는 중…'],
    [{ status: 'downloading', version: 'v', received: 50, total: 200 }, '업데이트 받는 중… 25%'],
    [{ status: 'downloading', version: 'v', received: 1, total: 200 }, '업데이트 받는 중… 1%'],
    [{ status: 'downloading', version: 'v', received: 199, total: 200 }, '업데이트 받는 중… 100%'],
    [{ status: 'downloading', version: 'v', received: 500, total: 200 }, '업데이트 받는 중… 100%'],
    [{ status: 'installing', version: 'v' }, '설치하고 다시 시작합니다…'],
    [{ status: 'error', message: 'x' }, '업데이트 확인에 실패했어요. 잠시 후 다시 시도해주세요.'],
  ] as [UpdateState, string | null][])('%o', async (state, text) => {
    const { updateStatusText } = await import('./updateManager');
    expect(updateStatusText(state)).toBe(text);
  });

  it('error messages', async () => {
    const { updateErrorMessage } = await import('./updateManager');
    expect(updateErrorMessage(new Error('a'))).toBe('a');
    expect(updateErrorMessage('b')).toBe('b');
    expect(updateErrorMessage({ code: 1 })).toBe('알 수 없는 오류');
  });
});
