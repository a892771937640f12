// Pure helpers over message records: paging, system messages, read-count batching and
// merging, the unread divider and reaction counts.
import type { ChatMessage } from './chatRecords';

export const systemSenderId = '000000000000000000000000';
export const readCountBatchSize = 50;
export const readCountMargin = 15;
export const readCountWindow = 100;

export type ReadCountMap = Record<string, number>;

export interface SeqViewport {
  minSeq: number;
  maxSeq: number;
}

export interface ReadCountOptions {
  myId: string | null | undefined;
  isDmRoom: boolean;
  viewport?: SeqViewport | null;
}

type MessageLike = Pick<ChatMessage, 'seq'> & Partial<ChatMessage>;

function isNumber(value: unknown): value is number {
  return typeof value === 'number' && !Number.isNaN(value);
}

export function lowestSeq(messages: readonly MessageLike[]): number | null {
  let lowest: number | null = null;
  for (const message of messages) {
    if (isNumber(message.seq) && (lowest === null || message.seq < lowest)) lowest = message.seq;
  }
  return lowest;
}

export function hasMoreFromCursor(cursor: unknown): boolean {
  return cursor !== null && cursor !== undefined;
}

export function canLoadOlder(state: {
  hasToken: boolean;
  inFlight: boolean;
  hasMoreOlder: boolean;
  oldest: number | null | undefined;
}): boolean {
  return state.hasToken && !state.inFlight && state.hasMoreOlder && state.oldest !== null && state.oldest !== undefined;
}

export function isSystemSender(message: Partial<ChatMessage> | null | undefined): boolean {
  return !!message && message.sender_id === systemSenderId;
}

/** A system-sender message that replies to someone is drawn and counted like any other. */
export function isSystemMessage(message: Partial<ChatMessage> | null | undefined): boolean {
  return isSystemSender(message) && !message!.reply_to;
}

export function readCountSeqOf(
  message: Partial<ChatMessage>,
  myId: string | null | undefined,
  isDmRoom: boolean,
): number | null {
  if (!isNumber(message.seq)) return null;
  if (isDmRoom) return message.sender_id === myId ? message.seq : null;
  return isSystemMessage(message) ? null : message.seq;
}

function countedSeqsNewestFirst(messages: readonly Partial<ChatMessage>[], options: ReadCountOptions): number[] {
  const seqs = new Set<number>();
  for (const message of messages) {
    const seq = readCountSeqOf(message, options.myId, options.isDmRoom);
    if (seq !== null) seqs.add(seq);
  }
  return [...seqs].sort((a, b) => b - a);
}

function chunk(values: number[], size: number): number[][] {
  const batches: number[][] = [];
  for (let i = 0; i < values.length; i += size) batches.push(values.slice(i, i + size));
  return batches;
}

/**
 * The sequence numbers to ask read counts for: the newest 50, or the visible ones with a margin
 * on each side (at most 100), in batches of 50.
 */
export function readCountBatches(messages: readonly Partial<ChatMessage>[], options: ReadCountOptions): number[][] {
  const seqs = countedSeqsNewestFirst(messages, options);
  if (seqs.length === 0) return [];
  let window = seqs.slice(0, Math.min(seqs.length, readCountBatchSize));
  const viewport = options.viewport;
  if (viewport) {
    let first = -1;
    let last = -1;
    seqs.forEach((seq, index) => {
      if (seq >= viewport.minSeq && seq <= viewport.maxSeq) {
        if (first < 0) first = index;
        last = index;
      }
    });
    if (first >= 0) {
      const start = Math.max(0, first - readCountMargin);
      const end = Math.min(seqs.length, last + readCountMargin + 1);
      window = seqs.slice(start, end).slice(0, readCountWindow);
    }
  }
  return chunk(window, readCountBatchSize);
}

export function hasUnrequestedReadCounts(
  messages: readonly Partial<ChatMessage>[],
  requested: ReadonlySet<number>,
  options: Pick<ReadCountOptions, 'myId' | 'isDmRoom'>,
): boolean {
  return messages.some((message) => {
    const seq = readCountSeqOf(message, options.myId, options.isDmRoom);
    return seq !== null && !requested.has(seq);
  });
}

export function unrequestedBatches(batches: readonly number[][], requested: ReadonlySet<number>): number[][] {
  return chunk(
    batches.flat().filter((seq) => !requested.has(seq)),
    readCountBatchSize,
  );
}

/** Takes over only larger counts; returns the same object when nothing changes. */
export function mergeReadCounts(counts: ReadCountMap, update: ReadCountMap | null | undefined): ReadCountMap {
  if (!update) return counts;
  let merged: ReadCountMap | null = null;
  for (const [seq, value] of Object.entries(update)) {
    if (typeof value !== 'number' || Number.isNaN(value)) continue;
    const present = (merged ?? counts)[seq];
    if (present === undefined || value > present) {
      merged ??= { ...counts };
      merged[seq] = value;
    }
  }
  return merged ?? counts;
}

export function firstUnreadSeq(
  messages: readonly Partial<ChatMessage>[],
  lastReadSeq: number,
  myId?: string | null,
): number | null {
  let first: number | null = null;
  for (const message of messages) {
    if (!isNumber(message.seq) || !(message.seq > lastReadSeq)) continue;
    if (myId && message.sender_id === myId) continue;
    if (first === null || message.seq < first) first = message.seq;
  }
  return first;
}

export function applyReactionUpdate<T extends Partial<ChatMessage>>(
  messages: T[],
  messageId: string | null | undefined,
  update: { count: number; reacted?: boolean },
): T[] {
  if (!messageId || !messages.some((message) => message.id === messageId)) return messages;
  return messages.map((message) => {
    if (message.id !== messageId) return message;
    const next: T = { ...message, reaction_count: update.count };
    if (update.reacted !== undefined) next.reacted = update.reacted;
    return next;
  });
}

export function optimisticReaction(message: Partial<ChatMessage>): { reacted: boolean; count: number } {
  const reacted = message.reacted !== true;
  const base = isNumber(message.reaction_count) ? message.reaction_count : 0;
  return { reacted, count: Math.max(0, base + (reacted ? 1 : -1)) };
}

export function hasReactionCount(message: Partial<ChatMessage>): boolean {
  return typeof message.reaction_count === 'number';
}

export function hasReactions(message: Partial<ChatMessage>): boolean {
  return typeof message.reaction_count === 'number' && message.reaction_count > 0;
}

export function reactionErrorMessage(code: unknown): string {
  switch (code) {
    case 'message_not_available':
    case 'message_not_found':
      return '삭제된 메시지예요.';
    case 'not_room_member':
      return '참여 중인 채팅방에서만 가능해요.';
    case 'rate_limited':
      return '좋아요가 너무 빨라요. 잠시 후 다시 시도해주세요.';
    default:
      return '잠시 후 다시 시도해주세요.';
  }
}
