import { addRecentSearch, loadRecentSearches, recentSearchesKey, removeRecentSearch } from './recentSearches';

const ten = Array.from({ length: 10 }, (_, i) => `q${i}`);

beforeEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe('recent searches', () => {
  it.each([
    ['nothing stored', null, []],
    ['not JSON', '{oops', []],
    ['not an array', '{"a":1}', []],
    ['numbers and blank texts', '[1, " ", "커피", null, "", "등산 "]', ['커피', '등산 ']],
    ['more than ten', JSON.stringify([...ten, 'x', 'y']), ten],
  ])('loads %s', (_name, stored, expected) => {
    if (stored !== null) localStorage.setItem(recentSearchesKey, stored);
    expect(loadRecentSearches()).toEqual(expected);
  });

  it('moves a repeated query to the front and keeps ten', () => {
    localStorage.setItem(recentSearchesKey, JSON.stringify(ten));
    const list = addRecentSearch(' q4 ');
    expect(list).toEqual(['q4', 'q0', 'q1', 'q2', 'q3', 'q5', 'q6', 'q7', 'q8', 'q9']);
    expect(loadRecentSearches()).toEqual(list);
  });

  it('pushes the oldest out for a new query', () => {
    localStorage.setItem(recentSearchesKey, JSON.stringify(ten));
    expect(addRecentSearch('new')).toEqual(['new', ...ten.slice(0, 9)]);
  });

  it('an empty query changes nothing; removing saves the rest', () => {
    localStorage.setItem(recentSearchesKey, JSON.stringify(['a', 'b']));
    expect(addRecentSearch('   ')).toEqual(['a', 'b']);
    expect(removeRecentSearch('a')).toEqual(['b']);
    expect(loadRecentSearches()).toEqual(['b']);
  });

  it('a failing write still changes the list in memory', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    const first = addRecentSearch('커피', []);
    expect(first).toEqual(['커피']);
    expect(addRecentSearch('등산', first)).toEqual(['등산', '커피']);
    expect(loadRecentSearches()).toEqual([]);
  });
});
