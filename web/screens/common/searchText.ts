// Query rules, highlights and excerpts shared by the chat search and the in-room search.

export const searchQueryMin = 2;
export const searchQueryMax = 50;

export type SearchQueryCheck = { ok: true; q: string } | { ok: false; reason: 'too_short' | 'too_long' };

/** Lengths are UTF-16 code units, as the service counts them. */
export function validateSearchQuery(text: string | null | undefined): SearchQueryCheck {
  const q = (text ?? '').trim();
  if (q.length < searchQueryMin) return { ok: false, reason: 'too_short' };
  if (q.length > searchQueryMax) return { ok: false, reason: 'too_long' };
  return { ok: true, q };
}

export function searchQueryNotice(reason: 'too_short' | 'too_long'): string {
  return reason === 'too_short' ? '검색어는 2자 이상 입력해 주세요' : '검색어는 50자까지 입력할 수 있어요';
}

function sameIgnoringCase(a: string, b: string): boolean {
  return a === b || a.toLowerCase() === b.toLowerCase() || a.toUpperCase() === b.toUpperCase();
}

/**
 * The first place at or after `from` where `needle` stands in `text`, letter case aside. Each
 * candidate is a slice of the text as written and of the needle's length, so positions are
 * positions in the text even for characters whose case forms differ in length. The needle is
 * taken literally.
 */
export function indexIgnoringCase(text: string, needle: string, from = 0): number {
  if (needle === '') return -1;
  const last = text.length - needle.length;
  for (let i = from; i <= last; i += 1) {
    if (sameIgnoringCase(text.slice(i, i + needle.length), needle)) return i;
  }
  return -1;
}

export interface TextSegment {
  text: string;
  hit: boolean;
}

export function highlightSegments(text: string | null | undefined, query: string | null | undefined): TextSegment[] {
  const t = text ?? '';
  const q = (query ?? '').trim();
  if (t === '') return [{ text: '', hit: false }];
  if (q === '') return [{ text: t, hit: false }];
  const segments: TextSegment[] = [];
  let at = 0;
  for (let found = indexIgnoringCase(t, q); found !== -1; found = indexIgnoringCase(t, q, at)) {
    if (found > at) segments.push({ text: t.slice(at, found), hit: false });
    segments.push({ text: t.slice(found, found + q.length), hit: true });
    at = found + q.length;
  }
  if (at < t.length) segments.push({ text: t.slice(at), hit: false });
  return segments;
}

/** A one-line piece of the content around the first hit, with "…" where it was cut. */
export function searchExcerpt(content: string | null | undefined, query: string | null | undefined, radius = 24): string {
  const text = (content ?? '').replace(/\s+/g, ' ').trim();
  if (text === '') return '';
  const q = (query ?? '').trim();
  const p = indexIgnoringCase(text, q);
  const start = p === -1 ? 0 : Math.max(0, p - radius);
  const end = p === -1 ? Math.min(text.length, radius * 2) : Math.min(text.length, p + q.length + radius);
  return `${start > 0 ? '…' : ''}${text.slice(start, end)}${end < text.length ? '…' : ''}`;
}
