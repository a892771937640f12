import { backBadgeLabel, currentRoomShare, listTime, openDmErrorText, unreadElsewhere } from './roomListFormat';

describe('listTime', () => {
  const now = new Date(2026, 4, 20, 10, 0);
  it.each([
    [new Date(2026, 4, 20, 9, 5).toISOString(), '오전 9:05'],
    [new Date(2026, 4, 19, 23, 59).toISOString(), '어제'],
    [new Date(2026, 0, 2, 12).toISOString(), '1월 2일'],
    [new Date(2025, 2, 3, 12).toISOString(), '2025년 3월 3일'],
    ['not a date', ''],
    [null, ''],
  ])('%s → %j', (text, expected) => {
    expect(listTime(text, now)).toBe(expected);
  });
});

describe('openDmErrorText', () => {
  it.each([
    ['blocked', '지금은 이 회원과 대화할 수 없어요.'],
    ['self_dm_not_allowed', '자기 자신과는 1:1 대화를 할 수 없어요.'],
    ['toString', '지금은 처리하지 못했어요. 잠시 후 다시 시도해 주세요.'],
    [undefined, '지금은 처리하지 못했어요. 잠시 후 다시 시도해 주세요.'],
  ])('%s', (code, text) => {
    expect(openDmErrorText(code)).toBe(text);
  });
});

describe('back badge', () => {
  const base = { unread: 12, dmUnread: 5, groupUnread: 3, roomKind: 'global' as const, snapshotUnread: 0, readSettled: false };
  it('takes the global share from the totals, and none once read is settled', () => {
    expect(currentRoomShare(base)).toBe(4);
    expect(backBadgeLabel(unreadElsewhere(base))).toBe('8');
    expect(backBadgeLabel(unreadElsewhere({ ...base, readSettled: true }))).toBe('12');
  });

  it('takes the snapshot for other rooms and never goes below zero', () => {
    expect(unreadElsewhere({ ...base, roomKind: 'dm', snapshotUnread: 2 })).toBe(10);
    expect(unreadElsewhere({ ...base, roomKind: 'group', snapshotUnread: 50 })).toBe(0);
    expect(unreadElsewhere({ ...base, unread: NaN })).toBe(0);
  });

  it.each([
    [0, null],
    [NaN, null],
    [-3, null],
    [Infinity, null],
    [7.9, '7'],
    [99, '99'],
    [100, '99+'],
  ])('backBadgeLabel(%s) = %j', (n, label) => {
    expect(backBadgeLabel(n)).toBe(label);
  });
});
