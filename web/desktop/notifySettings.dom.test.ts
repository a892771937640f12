import { defaultNotifySettings, parseNotifySettings, serializeNotifySettings, type NotifySettings } from './notifySettings';

async function freshStore(stored?: string) {
  vi.resetModules();
  if (stored !== undefined) localStorage.setItem('qb_notify_settings', stored);
  return import('./notifySettings');
}

describe('parseNotifySettings', () => {
  it.each([
    ['only an endless pause', '{"snoozeUntil":"inf"}', { snoozeUntil: Infinity }],
    ['a pause as other text', '{"snoozeUntil":"tomorrow"}', { snoozeUntil: null }],
    ['a numeric pause', '{"snoozeUntil":1700000000000}', { snoozeUntil: 1700000000000 }],
    ['an unknown preview mode', '{"previewMode":"loud"}', { previewMode: 'full' }],
    ['a valid preview mode', '{"previewMode":"nameOnly"}', { previewMode: 'nameOnly' }],
    ['keywords with a number between texts', '{"keywords":["a",3,"b"]}', { keywords: ['a', 'b'] }],
    ['keywords that are no list', '{"keywords":"a,b"}', { keywords: [] }],
    ['booleans of the wrong type', '{"soundEnabled":"no","keepMobileNotify":1,"dmToastEnabled":false}', { dmToastEnabled: false }],
    ['a JSON list', '[1,2]', {}],
  ] as const)('%s', (_name, text, over) => {
    expect(parseNotifySettings(text)).toEqual({ ...defaultNotifySettings, ...over });
  });

  it('drops unknown fields and fails on null or non-JSON', () => {
    expect(Object.keys(parseNotifySettings('{"extra":1}'))).toEqual(Object.keys(defaultNotifySettings));
    expect(() => parseNotifySettings('null')).toThrow();
    expect(() => parseNotifySettings('{oops')).toThrow();
  });

  it('round-trips an endless pause through the stored text', () => {
    const s: NotifySettings = { ...defaultNotifySettings, keywords: ['x'], snoozeUntil: Infinity };
    const text = serializeNotifySettings(s);
    expect(JSON.parse(text).snoozeUntil).toBe('inf');
    expect(Object.keys(JSON.parse(text))).toEqual(['snoozeUntil', 'globalToastEnabled', 'dmToastEnabled', 'soundEnabled', 'previewMode', 'keepMobileNotify', 'keywords']);
    expect(parseNotifySettings(text)).toEqual(s);
  });
});

describe('notify settings store', () => {
  it.each([['null'], ['not json'], ['']])('loads defaults from stored %j', async (stored) => {
    const store = await freshStore(stored);
    expect(store.getNotifySettings()).toEqual(defaultNotifySettings);
  });

  it('loads what was stored', async () => {
    const store = await freshStore('{"snoozeUntil":"inf","soundEnabled":false}');
    expect(store.getNotifySettings()).toMatchObject({ snoozeUntil: Infinity, soundEnabled: false, globalToastEnabled: true });
  });

  it('merges an update, stores it and tells every subscriber once, even past a throwing one', async () => {
    const store = await freshStore();
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const seen: NotifySettings[] = [];
    const good = (s: NotifySettings) => seen.push(s);
    store.subscribeNotifySettings(() => {
      throw new Error('boom');
    });
    store.subscribeNotifySettings(good);
    store.subscribeNotifySettings(good);
    const result = store.updateNotifySettings({ soundEnabled: false });
    expect(result).toEqual({ ...defaultNotifySettings, soundEnabled: false });
    expect(seen).toEqual([result]);
    expect(JSON.parse(localStorage.getItem('qb_notify_settings')!)).toMatchObject({ soundEnabled: false, previewMode: 'full' });
    errors.mockRestore();
  });

  it('stores an endless pause as "inf" and unsubscribes', async () => {
    const store = await freshStore();
    const cb = vi.fn();
    const off = store.subscribeNotifySettings(cb);
    off();
    store.updateNotifySettings({ snoozeUntil: Infinity });
    expect(cb).not.toHaveBeenCalled();
    expect(localStorage.getItem('qb_notify_settings')).toContain('"snoozeUntil":"inf"');
    const reloaded = await freshStore();
    expect(reloaded.getNotifySettings().snoozeUntil).toBe(Infinity);
  });

  it('keeps working in memory when storage cannot be written', async () => {
    const store = await freshStore();
    const setItem = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('quota');
    });
    expect(store.updateNotifySettings({ dmToastEnabled: false }).dmToastEnabled).toBe(false);
    expect(store.getNotifySettings().dmToastEnabled).toBe(false);
    setItem.mockRestore();
  });
});
