import { highlightSegments, searchExcerpt, validateSearchQuery } from './searchText';

describe('validateSearchQuery', () => {
  it.each([
    ['   a   ', { ok: false, reason: 'too_short' }],
    ['', { ok: false, reason: 'too_short' }],
    [undefined, { ok: false, reason: 'too_short' }],
    [' 커피 ', { ok: true, q: '커피' }],
    ['x'.repeat(50), { ok: true, q: 'x'.repeat(50) }],
    ['x'.repeat(51), { ok: false, reason: 'too_long' }],
    // An emoji outside the basic plane is two UTF-16 units.
    ['😀', { ok: true, q: '😀' }],
    ['😀'.repeat(25), { ok: true, q: '😀'.repeat(25) }],
    ['😀'.repeat(25) + 'a', { ok: false, reason: 'too_long' }],
  ])('%j → %j', (text, expected) => {
    expect(validateSearchQuery(text)).toEqual(expected);
  });
});

const h = (text: string) => ({ text, hit: true });
const p = (text: string) => ({ text, hit: false });

describe('highlightSegments', () => {
  it.each([
    ['Cat catalog', 'cat', [h('Cat'), p(' '), h('cat'), p('alog')]],
    ['Cat catalog', ' cat ', [h('Cat'), p(' '), h('cat'), p('alog')]],
    ['a.b axb', '.', [p('a'), h('.'), p('b axb')]],
    ['x*y+z?', '*y+', [p('x'), h('*y+'), p('z?')]],
    ['f(a) [b] c\\d', '(a) [b]', [p('f'), h('(a) [b]'), p(' c\\d')]],
    ['c\\d', '\\', [p('c'), h('\\'), p('d')]],
    ['^$ {} |', '{}', [p('^$ '), h('{}'), p(' |')]],
    ['aaaa', 'aa', [h('aa'), h('aa')]],
    ['plain text', '', [p('plain text')]],
    ['', 'cat', [p('')]],
    [undefined, undefined, [p('')]],
    ['nothing here', 'zz', [p('nothing here')]],
    // İ lower-cases to two units; a match on the lower-cased text would shift every later hit.
    ['İstanbul istanbul', 'istanbul', [p('İstanbul '), h('istanbul')]],
    ['İİ x ii', 'x', [p('İİ '), h('x'), p(' ii')]],
    ['커피 COFFEE coffee', 'Coffee', [p('커피 '), h('COFFEE'), p(' '), h('coffee')]],
  ])('%j / %j', (text, query, expected) => {
    expect(highlightSegments(text, query)).toEqual(expected);
  });

  it('keeps the text as written: the segments join back to it', () => {
    const text = 'İ.İ ǅ ǆ Ǆ ß SS';
    for (const q of ['ǆ', 'i', 'ß', 'ss', '.']) {
      expect(highlightSegments(text, q).map((s) => s.text).join('')).toBe(text);
    }
  });
});

describe('searchExcerpt', () => {
  const long = 'a'.repeat(100) + 'XYZ' + 'b'.repeat(97);

  it.each([
    ['the hit in a 200-character text', long, 'xyz', `…${long.slice(76, 127)}…`],
    ['no hit: the first 48 characters', 'c'.repeat(60), 'zz', `${'c'.repeat(48)}…`],
    ['no hit, short text', 'short one', 'zz', 'short one'],
    ['no query', 'd'.repeat(49), '', `${'d'.repeat(48)}…`],
    ['white-space runs become one blank', '  one\n\n two\t\tthree  ', 'two', 'one two three'],
    ['only white space', ' \n\t ', 'x', ''],
    ['empty content', '', 'x', ''],
    ['absent content', undefined, 'x', ''],
    ['a hit near the start is not cut in front', 'hello world and more', 'hello', 'hello world and more'],
  ])('%s', (_name, content, query, expected) => {
    expect(searchExcerpt(content, query)).toBe(expected);
  });

  it('cuts 51 characters around a 3-character hit at position 100', () => {
    const out = searchExcerpt(long, 'xyz');
    expect(out.slice(1, -1)).toHaveLength(51);
  });
});
