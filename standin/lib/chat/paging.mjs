// Pages of a room's visible messages by seq: newest, before, after (oldest first) and around.
export function pageMessages(visible, { before, after, around, limit }) {
  let start;
  let end;
  let hasMore;
  if (after !== undefined) {
    start = lowerBound(visible, after + 1);
    end = Math.min(visible.length, start + limit);
    hasMore = end < visible.length;
    const items = visible.slice(start, end);
    return { items, nextCursor: hasMore && items.length ? items[items.length - 1].seq : null };
  }
  if (around !== undefined) {
    const at = lowerBound(visible, around);
    start = Math.max(0, at - Math.floor(limit / 2));
    end = Math.min(visible.length, start + limit);
    start = Math.max(0, end - limit);
  } else {
    end = before !== undefined ? lowerBound(visible, before) : visible.length;
    start = Math.max(0, end - limit);
  }
  const items = visible.slice(start, end);
  hasMore = start > 0;
  return { items, nextCursor: hasMore && items.length ? items[0].seq : null };
}

// Index of the first message whose seq is >= seq.
function lowerBound(list, seq) {
  let lo = 0;
  let hi = list.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (list[mid].seq < seq) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}
