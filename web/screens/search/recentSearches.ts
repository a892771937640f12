// The last ten chat searches on this computer, newest first, each once.

export const recentSearchesKey = 'qb_chat_recent_searches';
export const recentSearchesMax = 10;

export function loadRecentSearches(): string[] {
  try {
    const text = localStorage.getItem(recentSearchesKey);
    if (!text) return [];
    const raw: unknown = JSON.parse(text);
    if (!Array.isArray(raw)) return [];
    return raw.filter((v): v is string => typeof v === 'string' && v.trim() !== '').slice(0, recentSearchesMax);
  } catch {
    return [];
  }
}

// A full or refused storage only costs the list its next start; this run keeps the new list.
function save(list: string[]): string[] {
  try {
    localStorage.setItem(recentSearchesKey, JSON.stringify(list));
  } catch {
    // Searching goes on without it.
  }
  return list;
}

export function addRecentSearch(query: string, current: string[] = loadRecentSearches()): string[] {
  const t = query.trim();
  if (t === '') return current;
  return save([t, ...current.filter((q) => q !== t)].slice(0, recentSearchesMax));
}

export function removeRecentSearch(query: string, current: string[] = loadRecentSearches()): string[] {
  return save(current.filter((q) => q !== query));
}
