import {
  avatarInitial,
  dateSeparatorLabel,
  formatClockTime,
  formatDuration,
  quoteExcerptText,
  readReceiptText,
  startsNewDay,
} from './messageFormat';

const local = (y: number, mo: number, d: number, h = 0, mi = 0, s = 0) => new Date(y, mo - 1, d, h, mi, s);

describe('message formats', () => {
  it.each([
    [local(2024, 3, 9, 0, 0), '오전 12:00'],
    [local(2024, 3, 9, 9, 5), '오전 9:05'],
    [local(2024, 3, 9, 12, 0), '오후 12:00'],
    [local(2024, 3, 9, 15, 5), '오후 3:05'],
    [new Date('nope'), ''],
  ])('formatClockTime(%s) = %s', (date, expected) => {
    expect(formatClockTime(date)).toBe(expected);
  });

  it('labels date separators relative to today', () => {
    const now = local(2024, 3, 10, 8);
    expect(dateSeparatorLabel(local(2024, 3, 10, 0, 1).toISOString(), now)).toBe('오늘');
    expect(dateSeparatorLabel(local(2024, 3, 9, 23, 59).toISOString(), now)).toBe('어제');
    expect(dateSeparatorLabel(local(2024, 3, 8, 12).toISOString(), now)).toBe('2024년 3월 8일');
    expect(dateSeparatorLabel('garbage', now)).toBe('');
    expect(dateSeparatorLabel(undefined, now)).toBe('');
  });

  it('starts a new day without a previous message, across midnight or with an unreadable time', () => {
    expect(startsNewDay(local(2024, 1, 1, 10).toISOString(), undefined, false)).toBe(true);
    expect(startsNewDay(local(2024, 1, 2, 0, 0, 10).toISOString(), local(2024, 1, 1, 23, 59, 50).toISOString(), true)).toBe(true);
    expect(startsNewDay(local(2024, 1, 1, 10, 1).toISOString(), local(2024, 1, 1, 10).toISOString(), true)).toBe(false);
    expect(startsNewDay('x', local(2024, 1, 1, 10).toISOString(), true)).toBe(true);
  });

  it.each([
    [65, '1:05'],
    [720, '12:00'],
    [0, ''],
    [-3, ''],
    [undefined, ''],
  ])('formatDuration(%s) = %s', (s, expected) => {
    expect(formatDuration(s)).toBe(expected);
  });

  it.each([
    ['  kim', 'K'],
    ['하늘', '하'],
    ['   ', '?'],
    [null, '?'],
    ['😀x', '😀'],
  ])('avatarInitial(%j) = %s', (nick, expected) => {
    expect(avatarInitial(nick)).toBe(expected);
  });

  it.each([
    [{ excerpt: '원문', has_media: true, media_kind: 'video' as const }, '원문'],
    [{ excerpt: '', has_media: true, media_kind: 'video' as const }, '동영상'],
    [{ excerpt: '', has_media: true, media_kind: null }, '사진'],
    [{ excerpt: '', has_media: false, media_kind: null }, ''],
  ])('quoteExcerptText %#', (reply, expected) => {
    expect(quoteExcerptText(reply)).toBe(expected);
  });

  it.each([
    ['dm', true, undefined, false, '1'],
    ['dm', true, 1, false, null],
    ['dm', false, 0, false, null],
    ['count', false, 0, false, null],
    ['count', true, 3, false, '읽음 3'],
    ['count', false, 0, true, '읽음 1'],
    ['count', false, undefined, true, null],
  ] as const)('readReceiptText(%s, mine %s, %s, system %s) = %s', (mode, mine, count, system, expected) => {
    expect(readReceiptText(mode, mine, count, system)).toBe(expected);
  });
});
