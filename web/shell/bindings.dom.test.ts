import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell } from '../testing/fakeShell';
import type { FakeShell } from '../testing/fakeShell';
import { serviceOrigin } from '../testing/serviceAddresses';

let shell: FakeShell | null = null;

async function loadInShell(handlers: Parameters<typeof installFakeShell>[0] = {}) {
  shell = installFakeShell(handlers);
  vi.resetModules();
  return { shell, api: await import('./index') };
}

async function loadOutside() {
  vi.resetModules();
  return import('./index');
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => {
  shell?.uninstall();
  shell = null;
  vi.restoreAllMocks();
});

describe('commands and events inside the host', () => {
  it('passes answers and the host error text through', async () => {
    const { api } = await loadInShell({
      secret_load: () => 'tok',
      secret_save: () => {
        throw new Error('Secret Service unavailable');
      },
    });
    expect(api.inShell).toBe(true);
    await expect(api.loadSecret('k')).resolves.toBe('tok');
    await expect(api.saveSecret('k', 'v')).rejects.toThrow('Secret Service unavailable');
    const { invokeCommand } = await import('./internals');
    await expect(invokeCommand('nope', {})).rejects.toThrow('Command nope not found');
  });

  it('sends each named command with its arguments', async () => {
    const { shell, api } = await loadInShell({
      secret_load: () => 42,
      secret_delete: () => null,
      tray_set_tooltip: () => null,
      set_unread_badge: () => null,
      save_image_dialog: () => true,
      copy_image_png: () => null,
    });
    await expect(api.loadSecret('k')).resolves.toBeNull();
    await api.deleteSecret('k');
    await api.setTrayTooltip('소르바네홀드 채팅');
    await api.setUnreadBadge(7);
    await expect(api.saveImageDialog(new Uint8Array([1, 255]), 'a.jpg')).resolves.toBe(true);
    await api.copyImagePng(new Uint8Array([137]));
    expect(shell.calls).toEqual([
      { cmd: 'secret_load', args: { key: 'k' } },
      { cmd: 'secret_delete', args: { key: 'k' } },
      { cmd: 'tray_set_tooltip', args: { text: '소르바네홀드 채팅' } },
      { cmd: 'set_unread_badge', args: { count: 7 } },
      { cmd: 'save_image_dialog', args: { bytes: [1, 255], suggestedName: 'a.jpg' } },
      { cmd: 'copy_image_png', args: { bytes: [137] } },
    ]);
  });

  it('subscribes, delivers payloads and unsubscribes once', async () => {
    const { shell, api } = await loadInShell();
    const seen: unknown[] = [];
    const off = await api.listenEvent('tray', (p) => seen.push(p));
    expect(shell.commands('plugin:event|listen')).toEqual([{ event: 'tray', windowLabel: 'main' }]);
    shell.emit('tray', { action: 'logout' });
    shell.emit('other', 1);
    off();
    off();
    shell.emit('tray', { action: 'late' });
    expect(seen).toEqual([{ action: 'logout' }]);
    expect(shell.commands('plugin:event|unlisten')).toEqual([{ event: 'tray', eventId: 1 }]);
  });

  it('rejects a subscription the host refuses and registers nothing locally', async () => {
    const { shell, api } = await loadInShell({
      'plugin:event|listen': () => {
        throw new Error('event.listen not allowed');
      },
    });
    const handler = vi.fn();
    await expect(api.listenEvent('tray', handler)).rejects.toThrow('event.listen not allowed');
    shell.emit('tray', {});
    expect(handler).not.toHaveBeenCalled();
  });

  it('reads start-up links and later link hand-offs', async () => {
    const { shell, api } = await loadInShell({
      'plugin:deep-link|get_current': () => ['sorvanehold://login?ticket=a', 5],
    });
    await expect(api.getStartupLinks()).resolves.toEqual(['sorvanehold://login?ticket=a']);
    shell.handle('plugin:deep-link|get_current', () => null);
    await expect(api.getStartupLinks()).resolves.toBeNull();

    const lists: string[][] = [];
    await api.onLinksOpened((urls) => lists.push(urls));
    shell.emit('deep-link://new-url', ['x://1', 'x://2']);
    shell.emit('deep-link://new-url', null);
    expect(lists).toEqual([['x://1', 'x://2']]);
  });

  it('opens links through the opener service', async () => {
    const { shell, api } = await loadInShell({ 'plugin:opener|open_url': () => null });
    const open = vi.spyOn(window, 'open');
    await api.openInBrowser(`${serviceOrigin}/chat/desktop-login`);
    expect(shell.commands('plugin:opener|open_url')).toEqual([
      { url: `${serviceOrigin}/chat/desktop-login` },
    ]);
    expect(open).not.toHaveBeenCalled();
  });

  it('sends notifications with the room id as group and reads permission', async () => {
    const { shell, api } = await loadInShell({
      'plugin:notification|notify': () => null,
      'plugin:notification|is_permission_granted': () => null,
      'plugin:notification|request_permission': () => 'granted',
    });
    vi.stubGlobal('Notification', undefined);
    await api.showSystemNotification({ id: 212950, title: '전체 채팅', body: '안녕', silent: true });
    expect(shell.commands('plugin:notification|notify')).toEqual([
      { title: '전체 채팅', body: '안녕', silent: true, group: '212950' },
    ]);
    await expect(api.isNotificationPermissionGranted()).resolves.toBe(false);
    shell.handle('plugin:notification|is_permission_granted', () => true);
    await expect(api.isNotificationPermissionGranted()).resolves.toBe(true);
    await expect(api.requestNotificationPermission()).resolves.toBe('granted');
    vi.unstubAllGlobals();
  });
});

describe('the window interface inside the host', () => {
  it('sets the title and hides the main window', async () => {
    const { shell, api } = await loadInShell({
      'plugin:window|set_title': () => null,
      'plugin:window|hide': () => null,
    });
    await api.setWindowTitle('(3) 소르바네홀드');
    await api.hideWindow();
    expect(shell.calls.filter((c) => c.cmd.startsWith('plugin:window'))).toEqual([
      { cmd: 'plugin:window|set_title', args: { label: 'main', value: '(3) 소르바네홀드' } },
      { cmd: 'plugin:window|hide', args: { label: 'main' } },
    ]);
  });

  it('reports focus changes as booleans until unsubscribed', async () => {
    const { shell, api } = await loadInShell();
    const seen: boolean[] = [];
    const off = await api.onWindowFocusChanged((f) => seen.push(f));
    shell.emit('window://blur', null);
    shell.emit('window://focus', null);
    off();
    shell.emit('window://blur', null);
    expect(seen).toEqual([false, true]);
  });

  it('destroys the window only when no handler prevents the close', async () => {
    const { shell, api } = await loadInShell({ 'plugin:window|destroy': () => {
      throw new Error('window.destroy not allowed');
    } });
    const passive = vi.fn();
    const offPassive = await api.onWindowCloseRequested(passive);

    shell.emit('window://close-requested', null);
    await flush();
    expect(passive).toHaveBeenCalledTimes(1);
    expect(shell.commands('plugin:window|destroy')).toEqual([{ label: 'main' }]);

    const offHide = await api.onWindowCloseRequested((event) => event.preventDefault());
    shell.emit('window://close-requested', null);
    await flush();
    expect(passive).toHaveBeenCalledTimes(2);
    expect(shell.commands('plugin:window|destroy')).toHaveLength(1);

    // One host subscription serves every handler and ends with the last one.
    expect(shell.commands('plugin:event|listen').filter((a) => a.event === 'window://close-requested')).toHaveLength(1);
    offPassive();
    offHide();
    await flush();
    expect(shell.commands('plugin:event|unlisten').map((a) => a.event)).toContain('window://close-requested');
  });

  it('reads and switches start with the session', async () => {
    const { shell, api } = await loadInShell({
      'plugin:autostart|is_enabled': () => true,
      'plugin:autostart|enable': () => null,
      'plugin:autostart|disable': () => null,
    });
    await expect(api.isAutostartEnabled()).resolves.toBe(true);
    await api.setAutostart(false);
    await api.setAutostart(true);
    expect(shell.calls.map((c) => c.cmd).filter((c) => c.includes('able'))).toEqual([
      'plugin:autostart|is_enabled',
      'plugin:autostart|disable',
      'plugin:autostart|enable',
    ]);
  });
});

describe('outside the host', () => {
  it('falls back to neutral values and page facilities', async () => {
    const api = await loadOutside();
    expect(api.inShell).toBe(false);
    await expect(api.loadSecret('k')).rejects.toThrow();
    const off = await api.listenEvent('tray', () => {});
    expect(off).toBeTypeOf('function');
    await expect(api.getStartupLinks()).resolves.toBeNull();
    await expect(api.isAutostartEnabled()).resolves.toBe(false);
    await expect(api.setAutostart(true)).resolves.toBeUndefined();
    await expect(api.setWindowTitle('x')).resolves.toBeUndefined();
    await expect(api.hideWindow()).resolves.toBeUndefined();
    expect(await api.onWindowCloseRequested(() => {})).toBeTypeOf('function');
  });

  it('opens the browser in a new context without an opener; a blocked pop-up is no failure', async () => {
    const api = await loadOutside();
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    await expect(api.openInBrowser(`${serviceOrigin}/chat/desktop-login`)).resolves.toBeUndefined();
    expect(open).toHaveBeenCalledWith(`${serviceOrigin}/chat/desktop-login`, '_blank', 'noopener,noreferrer');
    open.mockImplementation(() => {
      throw new Error('blocked');
    });
    await expect(api.openInBrowser('https://x')).rejects.toThrow('blocked');
  });

  it("uses the page's Notification API", async () => {
    const created: unknown[] = [];
    class FakeNotification {
      static permission = 'granted';
      static requestPermission = vi.fn(async () => 'denied');
      constructor(title: string, options: unknown) {
        created.push({ title, options });
      }
    }
    vi.stubGlobal('Notification', FakeNotification);
    const api = await loadOutside();
    await api.showSystemNotification({ id: 5381, title: 't', body: 'b', silent: false });
    expect(created).toEqual([{ title: 't', options: { body: 'b', silent: false, tag: '5381' } }]);
    await expect(api.isNotificationPermissionGranted()).resolves.toBe(true);
    await expect(api.requestNotificationPermission()).resolves.toBe('denied');
    FakeNotification.permission = 'default';
    await api.showSystemNotification({ id: 1, title: 'x', body: 'y', silent: false });
    expect(created).toHaveLength(1);
    vi.unstubAllGlobals();
  });
});
