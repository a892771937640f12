import { describe, expect, it } from 'vitest';
import { firstLoginTicket, parseLoginTicket } from './sessionTicket';

const t16 = 'a'.repeat(16);
const t128 = 'b'.repeat(128);

describe('parseLoginTicket', () => {
  it.each([
    ['host form', `sorvanehold://login?ticket=${t16}`, t16],
    ['128 characters', `sorvanehold://login?ticket=${t128}`, t128],
    ['15 characters', `sorvanehold://login?ticket=${'a'.repeat(15)}`, null],
    ['129 characters', `sorvanehold://login?ticket=${'a'.repeat(129)}`, null],
    ['target as path, no slashes', `sorvanehold:login?ticket=${t16}`, t16],
    ['target as path, three slashes', `sorvanehold:///login?ticket=${t16}`, t16],
    ['path form with more segments', `sorvanehold:///login/extra?ticket=${t16}`, t16],
    ['scheme in capitals', `SORVANEHOLD://login?ticket=${t16}`, t16],
    ['host in capitals', `sorvanehold://LOGIN?ticket=${t16}`, null],
    ['host with a port', `sorvanehold://login:80?ticket=${t16}`, null],
    ['another target', `sorvanehold://logout?ticket=${t16}`, null],
    ['another scheme', `https://login?ticket=${t16}`, null],
    ['no ticket', 'sorvanehold://login?code=x', null],
    ['not a URL', 'login code please', null],
    ['empty text', '', null],
    ['first ticket parameter wins', `sorvanehold://login?ticket=${t16}&ticket=${t128}`, t16],
    ['form decoding: + and escapes', 'sorvanehold://login?ticket=abc+def%2Bghi%20jklmn', 'abc def+ghi jklmn'],
    ['decoded length counts', `sorvanehold://login?ticket=${'%41'.repeat(15)}`, null],
  ])('%s', (_name, url, want) => {
    expect(parseLoginTicket(url)).toBe(want);
  });
});

describe('firstLoginTicket', () => {
  it('takes the first link that carries a valid ticket', () => {
    expect(
      firstLoginTicket([
        'https://example.com',
        `sorvanehold://login?ticket=${'c'.repeat(10)}`,
        `sorvanehold://login?ticket=${t16}`,
        `sorvanehold://login?ticket=${t128}`,
      ]),
    ).toBe(t16);
    expect(firstLoginTicket([])).toBeNull();
  });
});
