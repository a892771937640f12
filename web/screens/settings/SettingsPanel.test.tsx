import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { installFakeShell } from '../../testing/fakeShell';
import type { FakeShell } from '../../testing/fakeShell';

// Each test loads the panel afresh with its host, which takes a while on a busy machine.
describe('SettingsPanel', { timeout: 20_000 }, () => {
  let shell: FakeShell | null = null;
  afterEach(() => {
    shell?.uninstall();
    shell = null;
    vi.resetModules();
  });

  async function load(autostart: { read?: () => unknown } = {}) {
    vi.resetModules();
    let enabled = false;
    shell = installFakeShell({
      'plugin:autostart|is_enabled': autostart.read ?? (() => enabled),
      'plugin:autostart|enable': () => {
        enabled = true;
        return null;
      },
      'plugin:autostart|disable': () => {
        enabled = false;
        return null;
      },
      'plugin:updater|check': () => null,
    });
    const panel = await import('./SettingsPanel');
    const notify = await import('../../desktop/notifySettings');
    const updates = await import('../../desktop/updateSettings');
    const { updateManager } = await import('../../desktop/updateManager');
    return { ...panel, ...notify, ...updates, updateManager };
  }

  it('writes each toggle and the preview choice at once', async () => {
    const m = await load();
    render(<m.SettingsPanel />);
    expect(screen.queryByRole('button', { name: '설정 닫기' })).toBeNull();
    fireEvent.click(screen.getByLabelText('전체 대화방 알림'));
    fireEvent.click(screen.getByLabelText('알림 소리'));
    fireEvent.click(screen.getByRole('checkbox', { name: /^PC 사용 중에도 휴대폰 알림 받기/ }));
    fireEvent.click(screen.getByRole('radio', { name: /^이름만/ }));
    expect(m.getNotifySettings()).toMatchObject({
      globalToastEnabled: false,
      dmToastEnabled: true,
      soundEnabled: false,
      keepMobileNotify: true,
      previewMode: 'nameOnly',
    });
    fireEvent.click(screen.getByLabelText('시작할 때 새 버전 자동 설치'));
    expect(m.getUpdateSettings()).toEqual({ autoInstallOnLaunch: false });
    expect(screen.getByText('버전 0.3.18')).toBeInTheDocument();
  });

  it('shows the pause, lifts it, and follows changes made elsewhere', async () => {
    const m = await load();
    render(<m.SettingsPanel />);
    expect(document.querySelector('.qb-settings__snooze')).toBeNull();
    act(() => void m.updateNotifySettings({ snoozeUntil: Infinity }));
    expect(screen.getByText('알림 일시정지 중 · 다시 켤 때까지')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: '알림 다시 켜기' }));
    expect(m.getNotifySettings().snoozeUntil).toBeNull();
    expect(document.querySelector('.qb-settings__snooze')).toBeNull();
  });

  it('the pause line goes by itself when the pause ends', async () => {
    const m = await load();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    try {
      act(() => void m.updateNotifySettings({ snoozeUntil: Date.now() + 30 * 60_000 }));
      render(<m.SettingsPanel />);
      expect(document.querySelector('.qb-settings__snooze')).not.toBeNull();
      act(() => vi.advanceTimersByTime(30 * 60_000 - 1));
      expect(document.querySelector('.qb-settings__snooze')).not.toBeNull();
      act(() => vi.advanceTimersByTime(1));
      expect(document.querySelector('.qb-settings__snooze')).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it('keywords are stored on blur, on Enter and when the panel closes', async () => {
    const m = await load();
    const onClose = vi.fn();
    const view = render(<m.SettingsPanel onClose={onClose} />);
    const field = screen.getByRole('textbox', { name: '키워드 알림' });
    fireEvent.change(field, { target: { value: '공지 ,, 회의, 공지' } });
    expect(m.getNotifySettings().keywords).toEqual([]);
    fireEvent.blur(field);
    expect(m.getNotifySettings().keywords).toEqual(['공지', '회의']);
    expect(field).toHaveValue('공지, 회의');

    fireEvent.change(field, { target: { value: '재고,발주' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(m.getNotifySettings().keywords).toEqual(['재고', '발주']);

    fireEvent.change(field, { target: { value: '' } });
    view.unmount(); // Escape or a click outside closes the panel without a blur
    expect(m.getNotifySettings().keywords).toEqual([]);
  });

  it('autostart: disabled until read, busy while a change runs, shows the state read back', async () => {
    let open!: () => void;
    const gate = new Promise<void>((resolve) => (open = resolve));
    let enabled = false;
    const m = await load({ read: () => gate.then(() => enabled) });
    shell!.handle('plugin:autostart|enable', () => {
      enabled = true;
      return null;
    });
    render(<m.SettingsPanel />);
    const box = screen.getByLabelText('윈도우 시작 시 자동 실행');
    expect(box).toBeDisabled();
    await act(async () => open());
    await waitFor(() => expect(box).toBeEnabled());
    expect(box).not.toBeChecked();
    fireEvent.click(box);
    expect(box).toBeDisabled(); // a second click is not possible while the first change runs
    await waitFor(() => expect(box).toBeEnabled());
    expect(box).toBeChecked();
    expect(shell!.commands('plugin:autostart|enable')).toHaveLength(1);
  });

  it('autostart outside the host stays off', async () => {
    vi.resetModules();
    const { SettingsPanel } = await import('./SettingsPanel');
    render(<SettingsPanel />);
    const box = screen.getByLabelText('윈도우 시작 시 자동 실행');
    await waitFor(() => expect(box).toBeEnabled());
    fireEvent.click(box);
    await waitFor(() => expect(box).toBeEnabled());
    expect(box).not.toBeChecked();
  });

  it('update row: check button, install button, disabled while busy', async () => {
    const m = await load();
    render(<m.SettingsPanel />);
    const check = screen.getByRole('button', { name: '업데이트 확인' });
    fireEvent.click(check);
    await waitFor(() => expect(screen.getByText('최신 버전입니다')).toBeInTheDocument());
    act(() => m.updateManager.set({ status: 'available', version: '1.2.3', notes: null }));
    expect(screen.getByRole('button', { name: '새 버전 1.2.3 설치' })).toBeEnabled();
    expect(screen.getByText('새 버전 1.2.3 이 있어요')).toBeInTheDocument();
    act(() => m.updateManager.set({ status: 'downloading', version: '1.2.3', received: 50, total: 200 }));
    expect(screen.getByRole('button', { name: '업데이트 확인' })).toBeDisabled();
    expect(screen.getByText('업데이트 받는 중… 25%')).toBeInTheDocument();
    act(() => m.updateManager.set({ status: 'error', message: 'x' }));
    expect(screen.getByRole('button', { name: '업데이트 확인' })).toBeEnabled();
  });
});

describe('snoozeStatusText', () => {
  const zone = process.env.TZ;
  afterEach(() => {
    process.env.TZ = zone;
  });

  it.each([
    ['Asia/Seoul', Date.UTC(2026, 11, 16, 0, 5), '알림 일시정지 중 · 09:05까지'],
    ['America/Los_Angeles', Date.UTC(2026, 11, 16, 17, 5), '알림 일시정지 중 · 09:05까지'],
    ['UTC', Date.UTC(2026, 11, 16, 23, 59), '알림 일시정지 중 · 23:59까지'],
    ['Asia/Kolkata', Date.UTC(2026, 11, 16, 18, 30), '알림 일시정지 중 · 00:00까지'],
  ])('in %s', async (tz, end, text) => {
    process.env.TZ = tz;
    const { snoozeStatusText } = await import('./settingsModel');
    expect(snoozeStatusText(end, end - 1)).toBe(text);
  });

  it('no pause, an ended one, and one until turned on', async () => {
    const { snoozeStatusText } = await import('./settingsModel');
    expect(snoozeStatusText(null, 5)).toBeNull();
    expect(snoozeStatusText(5, 5)).toBeNull();
    expect(snoozeStatusText(5, 6)).toBeNull();
    expect(snoozeStatusText(Infinity, 5)).toBe('알림 일시정지 중 · 다시 켤 때까지');
  });
});
