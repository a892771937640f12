import { presenceStateFor } from './presence';

describe('presenceStateFor', () => {
  const now = 1_000_000_000;
  it.each([
    [{ keepMobileNotify: true, systemIdleSec: 0, webviewLastActivityAt: now, now }, 'idle'],
    [{ keepMobileNotify: false, systemIdleSec: 179, webviewLastActivityAt: null, now }, 'active'],
    [{ keepMobileNotify: false, systemIdleSec: 180, webviewLastActivityAt: now, now }, 'idle'],
    [{ keepMobileNotify: false, systemIdleSec: null, webviewLastActivityAt: now - 179_999, now }, 'active'],
    [{ keepMobileNotify: false, systemIdleSec: null, webviewLastActivityAt: now - 180_000, now }, 'idle'],
    [{ keepMobileNotify: false, systemIdleSec: Number.NaN, webviewLastActivityAt: null, now }, 'idle'],
    [{ keepMobileNotify: false, systemIdleSec: null, webviewLastActivityAt: null, now }, 'idle'],
  ] as const)('%j', (input, expected) => {
    expect(presenceStateFor(input)).toBe(expected);
  });
});
