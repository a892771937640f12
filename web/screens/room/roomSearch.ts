// The in-room search's pure half: stepping between hits and collecting up to four pages of
// hits, stopping silently once a newer search or closing has made this one void.
import type { SearchPage } from '../../service/chatRecords';

export const roomSearchPageSize = 50;
export const roomSearchMaxPages = 4;

export type HitDirection = 'older' | 'newer';

/** Hits are newest first, so "older" moves forward in the list. */
export function hitIndexStep(index: number, count: number, direction: HitDirection): number {
  if (count <= 0) return 0;
  const next = direction === 'older' ? index + 1 : index - 1;
  return Math.min(count - 1, Math.max(0, next));
}

export interface CollectedHits {
  seqs: number[];
  capped: boolean;
}

/**
 * Pages through the search answers, newest first. Resolves null when `isCurrent` turned false
 * after an answer; a failure is thrown as it came.
 */
export async function collectRoomSearchHits(
  fetchPage: (before: unknown) => Promise<SearchPage>,
  isCurrent: () => boolean,
): Promise<CollectedHits | null> {
  const seqs: number[] = [];
  let capped = false;
  let before: unknown = undefined;
  for (let page = 1; page <= roomSearchMaxPages; page++) {
    const answer = await fetchPage(before);
    if (!isCurrent()) return null;
    for (const item of Array.isArray(answer?.items) ? answer.items : []) {
      if (typeof item?.seq === 'number') seqs.push(item.seq);
    }
    const cursor = answer?.nextCursor;
    if (cursor === null || cursor === undefined) break;
    before = cursor;
    if (page === roomSearchMaxPages) capped = true;
  }
  return { seqs, capped };
}
