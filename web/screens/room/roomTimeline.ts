// The part of a room's timeline its screen holds: merging by seq, the 400 cap, paging cursors,
// live and anchored views, and a generation that drops pages meant for a replaced timeline.
import type { ChatMessage } from '../../service/chatRecords';
import { applyReactionUpdate, hasMoreFromCursor } from '../../service/messageHelpers';
import { answerSeq } from './sendMessage';

export const timelineCap = 400;
export const pageSize = 50;

export type ViewMode = 'live' | 'anchored';

export interface RoomTimelineState {
  messages: ChatMessage[];
  /** Highest seq taken in through a first page, a live batch or a return to live: drains ask after it. */
  latestSeq: number;
  hasMoreOlder: boolean;
  /** The cap is suspended while reading older stretches or around a jump. */
  uncapped: boolean;
  /** The last at-bottom value the list reported. */
  atBottom: boolean;
  viewMode: ViewMode;
  /** Raised whenever the whole timeline is replaced; pages asked for an earlier one are dropped. */
  generation: number;
  /** Live drains wait for a first page, so a failed one never asks for the room's oldest messages. */
  firstPageLoaded: boolean;
}

export const initialRoomTimeline: RoomTimelineState = {
  messages: [],
  latestSeq: 0,
  hasMoreOlder: true,
  uncapped: false,
  atBottom: true,
  viewMode: 'live',
  generation: 0,
  firstPageLoaded: false,
};

export type RoomTimelineAction =
  | { type: 'firstPage'; items: unknown; nextCursor: unknown }
  | { type: 'live'; batch: readonly ChatMessage[] }
  | { type: 'older'; generation: number; items: unknown; nextCursor: unknown }
  | { type: 'newer'; generation: number; items: unknown; nextCursor: unknown }
  | { type: 'replace'; mode: ViewMode; items: unknown; nextCursor: unknown }
  | { type: 'sent'; message: Partial<ChatMessage> }
  | { type: 'remove'; seq: number }
  | { type: 'reaction'; messageId: string; count: number; reacted?: boolean }
  | { type: 'atBottom'; value: boolean };

const hasSeq = (m: unknown): m is ChatMessage =>
  typeof m === 'object' && m !== null && Number.isFinite((m as ChatMessage).seq);

function validItems(items: unknown): ChatMessage[] {
  return Array.isArray(items) ? items.filter(hasSeq) : [];
}

function isAscending(list: readonly ChatMessage[]): boolean {
  for (let i = 1; i < list.length; i++) if (!(list[i].seq > list[i - 1].seq)) return false;
  return true;
}

/** One entry per seq, ascending; for an equal seq the copy in `b` wins. */
export function mergeMessages(a: readonly ChatMessage[], b: readonly ChatMessage[]): ChatMessage[] {
  const incoming = b.filter(hasSeq);
  // The common live case: a few newer rows after an ordered window.
  if (
    incoming.length > 0 &&
    isAscending(incoming) &&
    isAscending(a) &&
    (a.length === 0 || incoming[0].seq > a[a.length - 1].seq)
  ) {
    return [...a, ...incoming];
  }
  const bySeq = new Map<number, ChatMessage>();
  for (const m of a) if (hasSeq(m)) bySeq.set(m.seq, m);
  for (const m of incoming) bySeq.set(m.seq, m);
  return [...bySeq.values()].sort((x, y) => x.seq - y.seq);
}

export function mergeAndCap(
  current: readonly ChatMessage[],
  incoming: readonly ChatMessage[],
  cap: number = timelineCap,
): ChatMessage[] {
  const merged = mergeMessages(current, incoming);
  return merged.length > cap ? merged.slice(merged.length - cap) : merged;
}

export function capInForce(state: Pick<RoomTimelineState, 'uncapped'>): number {
  return state.uncapped ? Infinity : timelineCap;
}

function highestSeq(list: readonly ChatMessage[], floor = 0): number {
  let high = floor;
  for (const m of list) if (m.seq > high) high = m.seq;
  return high;
}

export function roomTimelineReducer(state: RoomTimelineState, action: RoomTimelineAction): RoomTimelineState {
  switch (action.type) {
    case 'firstPage': {
      const items = validItems(action.items);
      return {
        ...state,
        messages: mergeAndCap(state.messages, items, capInForce(state)),
        latestSeq: highestSeq(items, state.latestSeq),
        hasMoreOlder: hasMoreFromCursor(action.nextCursor),
        firstPageLoaded: true,
      };
    }
    case 'live': {
      if (state.viewMode === 'anchored' || action.batch.length === 0) return state;
      return {
        ...state,
        messages: mergeAndCap(state.messages, action.batch, capInForce(state)),
        latestSeq: highestSeq(validItems(action.batch), state.latestSeq),
      };
    }
    case 'older': {
      if (action.generation !== state.generation) return state;
      const uncapped = state.uncapped || !state.atBottom;
      return {
        ...state,
        uncapped,
        messages: mergeAndCap(state.messages, validItems(action.items), capInForce({ uncapped })),
        hasMoreOlder: hasMoreFromCursor(action.nextCursor),
      };
    }
    case 'newer': {
      if (action.generation !== state.generation || state.viewMode !== 'anchored') return state;
      const messages = mergeMessages(state.messages, validItems(action.items));
      if (action.nextCursor !== null && action.nextCursor !== undefined) return { ...state, messages };
      return { ...state, messages, latestSeq: highestSeq(messages, state.latestSeq), uncapped: false, viewMode: 'live' };
    }
    case 'replace': {
      const messages = mergeMessages([], validItems(action.items));
      const base = {
        ...state,
        messages,
        hasMoreOlder: hasMoreFromCursor(action.nextCursor),
        generation: state.generation + 1,
      };
      if (action.mode === 'anchored') return { ...base, uncapped: true, viewMode: 'anchored' };
      return { ...base, latestSeq: highestSeq(messages, state.latestSeq), uncapped: false, viewMode: 'live' };
    }
    case 'sent': {
      // An answer without a seq cannot be placed; the next drain brings the stored message.
      const seq = answerSeq(action.message);
      if (seq === null || state.viewMode === 'anchored') return state;
      const message = { ...action.message, seq } as ChatMessage;
      return { ...state, messages: mergeAndCap(state.messages, [message], capInForce(state)) };
    }
    case 'remove': {
      if (!state.messages.some((m) => m.seq === action.seq)) return state;
      return { ...state, messages: state.messages.filter((m) => m.seq !== action.seq) };
    }
    case 'reaction': {
      const messages = applyReactionUpdate(state.messages, action.messageId, {
        count: Math.max(0, action.count),
        reacted: action.reacted,
      });
      return messages === state.messages ? state : { ...state, messages };
    }
    case 'atBottom': {
      if (!action.value) return state.atBottom ? { ...state, atBottom: false } : state;
      const next = { ...state, atBottom: true, uncapped: false };
      if (next.messages.length > timelineCap) {
        next.messages = next.messages.slice(next.messages.length - timelineCap);
        next.hasMoreOlder = true;
      }
      return next;
    }
  }
}
