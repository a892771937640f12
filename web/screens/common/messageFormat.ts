// Time, date and small text formats of message rows, all in the PC's local time zone.
import type { ReplyRef } from '../../service/chatRecords';

function toDate(value: Date | string | number | null | undefined): Date | null {
  if (value === null || value === undefined || value === '') return null;
  const d = value instanceof Date ? value : new Date(value);
  return Number.isNaN(d.getTime()) ? null : d;
}

/** "오전 9:05" / "오후 3:05"; empty for an invalid date. */
export function formatClockTime(value: Date | string | number | null | undefined): string {
  const d = toDate(value);
  if (!d) return '';
  const h = d.getHours();
  const hour12 = h % 12 === 0 ? 12 : h % 12;
  return `${h < 12 ? '오전' : '오후'} ${hour12}:${String(d.getMinutes()).padStart(2, '0')}`;
}

export function isSameLocalDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

function dayBefore(d: Date): Date {
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() - 1);
}

export function fullDateLabel(d: Date): string {
  return `${d.getFullYear()}년 ${d.getMonth() + 1}월 ${d.getDate()}일`;
}

export function dateSeparatorLabel(value: string | null | undefined, now: Date = new Date()): string {
  const d = toDate(value);
  if (!d) return '';
  if (isSameLocalDay(d, now)) return '오늘';
  if (isSameLocalDay(d, dayBefore(now))) return '어제';
  return fullDateLabel(d);
}

/** Whether a message starts a new local day after the one before it. */
export function startsNewDay(createdAt: string | null | undefined, prevCreatedAt: string | null | undefined, hasPrev: boolean): boolean {
  if (!hasPrev) return true;
  const a = toDate(createdAt);
  const b = toDate(prevCreatedAt);
  return !(a && b && isSameLocalDay(a, b));
}

export function formatDuration(seconds: number | null | undefined): string {
  if (typeof seconds !== 'number' || !(seconds > 0)) return '';
  const whole = Math.floor(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

export function avatarInitial(nickname: string | null | undefined): string {
  const trimmed = typeof nickname === 'string' ? nickname.trim() : '';
  if (trimmed === '') return '?';
  return String.fromCodePoint(trimmed.codePointAt(0)!).toUpperCase();
}

export function quoteExcerptText(reply: Pick<ReplyRef, 'excerpt' | 'has_media' | 'media_kind'>): string {
  if (reply.excerpt) return reply.excerpt;
  if (reply.has_media === true) return reply.media_kind === 'video' ? '동영상' : '사진';
  return '';
}

export type ReadDisplayMode = 'dm' | 'count';

export function readReceiptText(
  mode: ReadDisplayMode,
  isMine: boolean,
  readCount: number | null | undefined,
  isSystemSender: boolean,
): string | null {
  if (mode === 'dm') {
    if (!isMine) return null;
    const n = typeof readCount === 'number' ? readCount : 0;
    return n >= 1 ? null : '1';
  }
  if (typeof readCount !== 'number') return null;
  const n = readCount + (isSystemSender ? 1 : 0);
  return n > 0 ? `읽음 ${n}` : null;
}
