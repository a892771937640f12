// Reading request fields: integers from query texts and JSON, bounded lists.
import { fail } from '../httpUtil.mjs';

export function queryInt(url, name) {
  const raw = url.searchParams.get(name);
  if (raw === null || raw === '') return undefined;
  if (!/^-?\d+$/.test(raw)) fail(400, `invalid_${name}`);
  return Number(raw);
}

export function isInt(v) {
  return typeof v === 'number' && Number.isInteger(v);
}

export function isText(v) {
  return typeof v === 'string';
}

export function clamp(n, lo, hi) {
  return Math.min(hi, Math.max(lo, n));
}
