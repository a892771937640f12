// Sliding-window limits: answers 0 when allowed (and counts the hit), else whole seconds to wait.
export function hitRate(svc, table, key, count, windowMs) {
  const now = svc.now();
  const hits = (table.get(key) ?? []).filter((t) => t > now - windowMs);
  if (hits.length >= count) {
    table.set(key, hits);
    return Math.max(1, Math.ceil((hits[0] + windowMs - now) / 1000));
  }
  hits.push(now);
  table.set(key, hits);
  return 0;
}
