// The part of a room's timeline its screen holds: merging by seq, the 400 cap, paging cursors,
// live and anchored views, a generation that drops pages meant for a replaced timeline, and the
// member's own message on its way, matched with its live copy and with the service's answer.
import type { ChatMessage } from '../../service/chatRecords';
import { applyReactionUpdate, hasMoreFromCursor } from '../../service/messageHelpers';
import { answerSeq, type SendErrorKind, type SendOutcome } from './sendMessage';

export const timelineCap = 400;
export const pageSize = 50;

export type ViewMode = 'live' | 'anchored';

/** What identifies one of the member's messages: a changed draft is another message. */
export interface SendDraft {
  /** The composer's text as it was sent; compared trimmed. */
  text: string;
  /** The preview addresses of its pictures. */
  attachments: readonly string[];
  replySeq: number | null;
}

export function sameDraft(a: SendDraft, b: SendDraft): boolean {
  return (
    a.text.trim() === b.text.trim() &&
    a.replySeq === b.replySeq &&
    a.attachments.length === b.attachments.length &&
    a.attachments.every((url, i) => url === b.attachments[i])
  );
}

/**
 * Where the member's message stands: an attempt is out, the last one failed or was held with a
 * soft warning, or the member edited the draft since (the key still serves the same draft).
 */
export type OwnSendPhase = 'sending' | 'failed' | 'held' | 'edited';

/** The member's message on its way: one at a time, with one key across retries and a confirm. */
export interface OwnSend {
  clientMsgId: string;
  senderId: string;
  draft: SendDraft;
  phase: OwnSendPhase;
  /** The attempt confirms the held message as it was warned about. */
  force: boolean;
  /** Why the last attempt did not go out, in the composer's words. */
  hint: string;
  errorKind: SendErrorKind | null;
  /** The stored copy that came live while the answer was outstanding. */
  echo: ChatMessage | null;
}

/** The last of the member's messages that went out; a new object each time. */
export interface OwnSent {
  clientMsgId: string;
  draft: SendDraft;
  message: Partial<ChatMessage>;
  /** Its live copy came after the attempt had ended without saying so. */
  late: boolean;
}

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
  ownSend: OwnSend | null;
  ownSent: OwnSent | null;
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
  ownSend: null,
  ownSent: null,
};

export type RoomTimelineAction =
  | { type: 'firstPage'; items: unknown; nextCursor: unknown }
  | { type: 'live'; batch: readonly ChatMessage[] }
  | { type: 'older'; generation: number; items: unknown; nextCursor: unknown }
  | { type: 'newer'; generation: number; items: unknown; nextCursor: unknown }
  | { type: 'replace'; mode: ViewMode; items: unknown; nextCursor: unknown }
  /** An attempt starts; refused while one is out. */
  | { type: 'sendStart'; clientMsgId: string; senderId: string; draft: SendDraft; force: boolean }
  /** The attempt's outcome; a failed upload is an error. A sent answer is the full record. */
  | { type: 'sendAnswer'; clientMsgId: string; outcome: SendOutcome }
  /** The member edited the draft: a failure or a hold shown is put aside. */
  | { type: 'sendEdited' }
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

/** The service's record of a sent message, placed unless it has no seq or the view is anchored. */
function placeSent(state: RoomTimelineState, answer: Partial<ChatMessage>): ChatMessage[] {
  // An answer without a seq cannot be placed; the next drain brings the stored message.
  const seq = answerSeq(answer);
  if (seq === null || state.viewMode === 'anchored') return state.messages;
  return mergeAndCap(state.messages, [{ ...answer, seq } as ChatMessage], capInForce(state));
}

function wentOut(state: RoomTimelineState, message: Partial<ChatMessage>, late: boolean): RoomTimelineState {
  const own = state.ownSend!;
  return { ...state, ownSend: null, ownSent: { clientMsgId: own.clientMsgId, draft: own.draft, message, late } };
}

/** A live batch that holds the stored copy of the member's message. */
function takeEcho(state: RoomTimelineState, batch: readonly ChatMessage[]): RoomTimelineState {
  const own = state.ownSend;
  const echo = own && batch.find((m) => m.client_msg_id === own.clientMsgId && m.sender_id === own.senderId);
  if (!own || !echo) return state;
  // While the answer is outstanding it decides; a failed answer then loses to the copy.
  if (own.phase === 'sending') return { ...state, ownSend: { ...own, echo } };
  return wentOut(state, echo, true);
}

function startSend(state: RoomTimelineState, action: Extract<RoomTimelineAction, { type: 'sendStart' }>): RoomTimelineState {
  const own = state.ownSend;
  if (own?.phase === 'sending') return state;
  const same = own !== null && sameDraft(own.draft, action.draft);
  const next: OwnSend = {
    clientMsgId: same ? own.clientMsgId : action.clientMsgId,
    senderId: action.senderId,
    draft: action.draft,
    phase: 'sending',
    // A held message may be forced only as it was warned about.
    force: action.force && same && own.phase === 'held',
    hint: '',
    errorKind: null,
    echo: same ? own.echo : null,
  };
  return { ...state, ownSend: next };
}

function answerSend(state: RoomTimelineState, clientMsgId: string, outcome: SendOutcome): RoomTimelineState {
  const own = state.ownSend;
  if (!own || own.clientMsgId !== clientMsgId || own.phase !== 'sending') return state;
  if (outcome.kind === 'sent') return wentOut({ ...state, messages: placeSent(state, outcome.message) }, outcome.message, false);
  if (outcome.kind === 'soft_warn') {
    return { ...state, ownSend: { ...own, phase: 'held', hint: outcome.hint || '전송이 보류되었습니다.', errorKind: null } };
  }
  // The answer was lost but the message is stored: it went out.
  if (own.echo) return wentOut(state, own.echo, false);
  const { message, kind } = outcome.classification;
  return { ...state, ownSend: { ...own, phase: 'failed', hint: message, errorKind: kind } };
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
      const merged = {
        ...state,
        messages: mergeAndCap(state.messages, action.batch, capInForce(state)),
        latestSeq: highestSeq(validItems(action.batch), state.latestSeq),
      };
      return takeEcho(merged, action.batch);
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
    case 'sendStart':
      return startSend(state, action);
    case 'sendAnswer':
      return answerSend(state, action.clientMsgId, action.outcome);
    case 'sendEdited': {
      const own = state.ownSend;
      if (own?.phase !== 'failed' && own?.phase !== 'held') return state;
      return { ...state, ownSend: { ...own, phase: 'edited', hint: '', errorKind: null } };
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
