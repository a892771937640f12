import { collectMentions, mentionQueryAt, messageParts, tokenizeMessage } from './messageTokens';

const kimAndKimchi = [
  { userId: 'u1', nickname: 'kim' },
  { userId: 'u2', nickname: 'kimchi' },
];

// Each case lists the non-text parts that the text yields, as [type, value, href?].
const linkCases: [string, string, [string, string, string?][]][] = [
  ['www. at a sentence end drops the full stop', '여기 www.example.com.', [['link', 'www.example.com', 'https://www.example.com']]],
  ['balanced parentheses stay in the link', '(see https://en.wiki.org/A_(b))', [['link', 'https://en.wiki.org/A_(b)', 'https://en.wiki.org/A_(b)']]],
  ['an unbalanced ) is left out', 'https://a.com/x) next', [['link', 'https://a.com/x', 'https://a.com/x']]],
  ['https:// followed by a full stop is no link', 'https://.com', []],
  ['www. followed by / is no link', 'www./path', []],
  ['www. after a letter is no link', 'awww.example.com', []],
  ['https:// after a letter links from https:// on', 'xhttps://a.com', [['link', 'https://a.com', 'https://a.com']]],
  ['javascript: stays text', 'javascript:alert(1)', []],
  ['ftp and mailto stay text', 'ftp://a.com mailto:x@y.z', []],
  ['capitals are no scheme', 'HTTPS://A.COM WWW.A.COM', []],
  ['the address stops at < > and "', 'https://a.com/<b>"x"', [['link', 'https://a.com/', 'https://a.com/']]],
  ['full-width closing marks are cut', '「https://a.com/가」。', [['link', 'https://a.com/가', 'https://a.com/가']]],
  ['a # inside an address stays in the link', 'https://a.com/#frag', [['link', 'https://a.com/#frag', 'https://a.com/#frag']]],
  ['trailing punctuation runs are cut', 'https://a.com/?!;:\'].', [['link', 'https://a.com/', 'https://a.com/']]],
  ['a ) that may not go stops the cutting', 'https://a.com/(x).', [['link', 'https://a.com/(x)', 'https://a.com/(x)']]],
];

describe('messageParts links', () => {
  it.each(linkCases)('%s', (_name, text, expected) => {
    const parts = messageParts(text, []);
    expect(parts.filter((p) => p.type !== 'text').map((p) => (p.type === 'link' ? [p.type, p.value, p.href] : [p.type, p.value]))).toEqual(expected);
    expect(parts.map((p) => p.value).join('')).toBe(text);
  });
});

describe('tokenizeMessage mentions and tags', () => {
  const mentionCases: [string, string, string[]][] = [
    ['the longer nickname wins', '@kimchi 안녕', ['mention:kimchi']],
    ['the shorter one when that is what is written', 'hi @kim 안녕', ['mention:kim']],
    ['no mention right after a letter', 'a@kim', []],
    ['letter case must match', '@Kim', []],
    ['a nickname not in the list is text', '@lee', []],
    ['tags are found and lowered', '#Hello_세계 #123', ['tag:hello_세계', 'tag:123']],
    ['a tag takes at most 30 characters', `#${'a'.repeat(35)}`, [`tag:${'a'.repeat(30)}`]],
    ['url before tag at the same text', 'www.a.com/#x #y', ['url:https://www.a.com/#x', 'tag:y']],
  ];
  it.each(mentionCases)('%s', (_name, text, expected) => {
    const tokens = tokenizeMessage(text, kimAndKimchi);
    const got = tokens
      .filter((t) => t.type !== 'text')
      .map((t) => (t.type === 'mention' ? `mention:${t.nickname}` : t.type === 'tag' ? `tag:${t.tag}` : t.type === 'url' ? `url:${t.url}` : ''));
    expect(got).toEqual(expected);
    expect(tokens.map((t) => t.value).join('')).toBe(text);
  });

  it('gives no tokens for empty text and treats regex characters in nicknames literally', () => {
    expect(tokenizeMessage('', kimAndKimchi)).toEqual([]);
    const tokens = tokenizeMessage('@a.b @axb', [{ userId: 'u', nickname: 'a.b' }]);
    expect(tokens.filter((t) => t.type === 'mention').map((t) => t.value)).toEqual(['@a.b']);
  });

  it('tags are drawn as text parts', () => {
    expect(messageParts('#태그', [])).toEqual([{ type: 'text', value: '#태그' }]);
  });
});

describe('mentionQueryAt', () => {
  it.each([
    ['hello @ki', 9, { at: 6, query: 'ki' }],
    ['@', 1, { at: 0, query: '' }],
    ['mail@ki', 7, null],
    ['@ki there', 9, null],
    ['no at sign', 5, null],
    ['@kim and more', 2, { at: 0, query: 'k' }],
  ] as const)('%s at %i', (text, caret, expected) => {
    expect(mentionQueryAt(text, caret)).toEqual(expected);
  });
});

describe('collectMentions', () => {
  it('keeps picked members still in the text, in pick order, once per user', () => {
    const picked = [
      { userId: 'u2', nickname: 'kimchi' },
      { userId: 'u3', nickname: 'lee' },
      { userId: 'u1', nickname: 'kim' },
      { userId: 'u2', nickname: 'kimchi' },
    ];
    expect(collectMentions('@kim hi @kimchi', picked)).toEqual([
      { userId: 'u2', nickname: 'kimchi' },
      { userId: 'u1', nickname: 'kim' },
    ]);
  });
});
