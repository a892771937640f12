import {
  cutPreview,
  decideNotification,
  groupedBody,
  keywordMatches,
  nextNotifyGroup,
  snoozePresets,
  snoozeUntilFor,
  type NotifyContext,
  type NotifyInput,
} from './notifyPolicy';

const now = Date.UTC(2026, 0, 10, 3, 0, 0);

function input(over: Partial<NotifyInput> = {}): NotifyInput {
  return { roomId: 'global', senderId: 'other', senderNickname: '하늘', text: '안녕하세요', isMention: false, isReply: false, ...over };
}

function ctx(over: Partial<NotifyContext> = {}): NotifyContext {
  return {
    now,
    windowFocused: false,
    snoozeUntil: null,
    globalToastEnabled: true,
    dmToastEnabled: true,
    soundEnabled: true,
    previewMode: 'full',
    selfUserId: 'me',
    mutedRoomIds: new Set(),
    keywords: [],
    ...over,
  };
}

type Row = [string, Partial<NotifyInput>, Partial<NotifyContext>, string];

// Expected: a skip reason, or "show:<title>|<body>".
const table: Row[] = [
  ['own message wins over mute and pause', { senderId: 'me', roomId: 'dm:1' }, { snoozeUntil: Infinity, mutedRoomIds: new Set(['dm:1']) }, 'self'],
  ['focus wins over pause', {}, { windowFocused: true, snoozeUntil: Infinity }, 'focused'],
  ['pause 1 ms ahead', {}, { snoozeUntil: now + 1 }, 'snoozed'],
  ['pause ending now no longer pauses', {}, { snoozeUntil: now }, 'show:소르바네홀드 — 하늘|안녕하세요'],
  ['pause without end', {}, { snoozeUntil: Infinity }, 'snoozed'],
  ['keyword does not break a pause', { text: 'urgent' }, { snoozeUntil: now + 5, keywords: ['urgent'] }, 'snoozed'],
  ['keyword breaks a mute', { roomId: 'dm:1', text: 'urgent!' }, { mutedRoomIds: new Set(['dm:1']), keywords: ['urgent'] }, 'show:하늘|urgent!'],
  ['muted one-to-one', { roomId: 'dm:1' }, { mutedRoomIds: new Set(['dm:1']) }, 'room_muted'],
  ['one-to-one switched off', { roomId: 'dm:1' }, { dmToastEnabled: false }, 'room_off'],
  ['one-to-one both off and muted', { roomId: 'dm:1' }, { dmToastEnabled: false, mutedRoomIds: new Set(['dm:1']) }, 'room_off'],
  ['group mention in a muted group', { roomId: 'group:1', isMention: true }, { mutedRoomIds: new Set(['group:1']) }, 'room_muted'],
  ['group message neither mention nor reply', { roomId: 'group:1' }, {}, 'room_off'],
  ['group toggles play no part', { roomId: 'group:1', isReply: true, roomTitle: '스터디' }, { globalToastEnabled: false, dmToastEnabled: false }, 'show:스터디|안녕하세요'],
  ['group title of spaces', { roomId: 'group:1', isMention: true, roomTitle: '   ' }, {}, 'show:그룹 채팅|안녕하세요'],
  ['group without title', { roomId: 'group:1', isMention: true }, {}, 'show:그룹 채팅|안녕하세요'],
  ['global switched off, keyword in other case', { text: 'the release is out' }, { globalToastEnabled: false, keywords: ['RELEASE'] }, 'show:소르바네홀드 — 하늘|the release is out'],
  ['global switched off', {}, { globalToastEnabled: false }, 'room_off'],
  ['unknown identifier counts as global', { roomId: 'weird' }, { globalToastEnabled: false }, 'room_off'],
  ['blank keywords never match', {}, { globalToastEnabled: false, keywords: ['  ', ''] }, 'room_off'],
  ['name only preview', { roomId: 'dm:1' }, { previewMode: 'nameOnly' }, 'show:하늘|새 메시지'],
  ['no preview', { roomId: 'dm:1' }, { previewMode: 'none' }, 'show:소르바네홀드 채팅|새 메시지가 도착했어요'],
  ['unknown preview mode', {}, { previewMode: 'bogus' }, 'show:소르바네홀드 — 하늘|새 메시지가 도착했어요'],
  ['photo without text', { roomId: 'dm:1', text: '(사진)' }, {}, 'show:하늘|(사진)'],
];

describe('decideNotification', () => {
  it.each(table)('%s', (_name, inOver, ctxOver, expected) => {
    const d = decideNotification(input(inOver), ctx(ctxOver));
    expect(d.show ? `show:${d.title}|${d.body}` : d.reason).toBe(expected);
  });

  it('carries the sound setting and groups by room', () => {
    const d = decideNotification(input({ roomId: 'dm:7' }), ctx({ soundEnabled: false }));
    expect(d).toMatchObject({ show: true, sound: false, groupKey: 'dm:7' });
  });

  it('cuts a full preview to 80 code units without splitting a surrogate pair', () => {
    const long = 'a'.repeat(100);
    const d = decideNotification(input({ text: long }), ctx());
    expect(d.show && d.body).toBe('a'.repeat(80));
    const emojiAtEdge = `${'a'.repeat(79)}😀tail`;
    expect(cutPreview(emojiAtEdge)).toBe('a'.repeat(79));
    expect(cutPreview(`${'a'.repeat(78)}😀tail`)).toBe(`${'a'.repeat(78)}😀`);
  });
});

describe('keywordMatches', () => {
  it.each([
    ['Hello World', [], false],
    ['Hello World', ['  world '], true],
    ['Hello World', ['moon', 'HELLO'], true],
    ['Hello', ['  '], false],
  ] as const)('%s with %j', (text, keywords, expected) => {
    expect(keywordMatches(text, keywords)).toBe(expected);
  });
});

describe('grouping', () => {
  it('grows a group while messages of one room come less than 8 s apart', () => {
    const g1 = nextNotifyGroup(null, 'dm:1', 0);
    const g2 = nextNotifyGroup(g1, 'dm:1', 5_000);
    const g3 = nextNotifyGroup(g2, 'dm:1', 10_000);
    const g4 = nextNotifyGroup(g3, 'dm:1', 19_000);
    expect([g1, g2, g3, g4].map((g) => groupedBody('본문', g))).toEqual(['본문', '새 메시지 2건', '새 메시지 3건', '본문']);
    expect(nextNotifyGroup(g1, 'dm:1', 8_000).count).toBe(1);
  });

  it('interleaving rooms never group', () => {
    const a = nextNotifyGroup(null, 'dm:a', 0);
    const b = nextNotifyGroup(a, 'dm:b', 1);
    expect(nextNotifyGroup(b, 'dm:a', 2).count).toBe(1);
  });
});

describe('snooze presets', () => {
  it('lists the four presets in menu order', () => {
    expect(snoozePresets.map((p) => `${p.key}:${p.label}`)).toEqual(['30m:30분', '1h:1시간', 'today:오늘 하루', 'untilOn:다시 켤 때까지']);
  });

  it.each([
    ['30m', now, now + 1_800_000],
    ['1h', now, now + 3_600_000],
    ['today', Date.UTC(2026, 0, 10, 14, 59, 59), Date.UTC(2026, 0, 10, 15, 0, 0)],
    ['today', Date.UTC(2026, 0, 10, 15, 0, 0), Date.UTC(2026, 0, 11, 15, 0, 0)],
    ['today', Date.UTC(2026, 0, 10, 15, 30, 0), Date.UTC(2026, 0, 11, 15, 0, 0)],
    ['today', Date.UTC(2026, 0, 10, 0, 0, 0), Date.UTC(2026, 0, 10, 15, 0, 0)],
    ['untilOn', now, Infinity],
  ] as const)('%s from %i', (key, from, expected) => {
    expect(snoozeUntilFor(key, from)).toBe(expected);
  });
});
