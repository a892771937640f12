// Pure rules: whether one incoming message raises a desktop notification and with which
// title, body and sound; how a room's notifications group; when each pause preset ends.
import { roomKindOf } from '../service/rooms';

export type PreviewMode = 'full' | 'nameOnly' | 'none';

export interface NotifyInput {
  roomId: string;
  senderId: string;
  senderNickname: string;
  text: string;
  isMention: boolean;
  isReply: boolean;
  roomTitle?: string;
}

export interface NotifyContext {
  now: number;
  windowFocused: boolean;
  snoozeUntil: number | null;
  globalToastEnabled: boolean;
  dmToastEnabled: boolean;
  soundEnabled: boolean;
  previewMode: PreviewMode | string;
  selfUserId: string;
  mutedRoomIds: ReadonlySet<string>;
  keywords: readonly string[];
}

export type NotifySkipReason = 'self' | 'focused' | 'snoozed' | 'room_muted' | 'room_off';

export type NotifyDecision =
  | { show: false; reason: NotifySkipReason }
  | { show: true; title: string; body: string; sound: boolean; groupKey: string };

export interface NotifyGroup {
  groupKey: string;
  count: number;
  lastAt: number;
}

export type SnoozePresetKey = '30m' | '1h' | 'today' | 'untilOn';

export interface SnoozePreset {
  key: SnoozePresetKey;
  label: string;
}

export const notificationPreviewLength = 80;
export const notifyGroupWindowMs = 8_000;
export const defaultGroupRoomTitle = '그룹 채팅';
const productNotifyTitle = '소르바네홀드 채팅';
const utcPlus9Ms = 32_400_000;
const dayMs = 86_400_000;

export const snoozePresets: readonly SnoozePreset[] = [
  { key: '30m', label: '30분' },
  { key: '1h', label: '1시간' },
  { key: 'today', label: '오늘 하루' },
  { key: 'untilOn', label: '다시 켤 때까지' },
];

export function keywordMatches(text: string, keywords: readonly string[]): boolean {
  if (keywords.length === 0) return false;
  const haystack = text.toLowerCase();
  return keywords.some((k) => {
    const needle = k.trim().toLowerCase();
    return needle !== '' && haystack.includes(needle);
  });
}

/** The first `max` UTF-16 code units, one fewer when the cut would split a surrogate pair. */
export function cutPreview(text: string, max = notificationPreviewLength): string {
  if (text.length <= max) return text;
  const last = text.charCodeAt(max - 1);
  const isHighSurrogate = last >= 0xd800 && last <= 0xdbff;
  return text.slice(0, isHighSurrogate ? max - 1 : max);
}

function titleFor(input: NotifyInput, previewMode: string): string {
  if (previewMode === 'none') return productNotifyTitle;
  const kind = roomKindOf(input.roomId);
  if (kind === 'dm') return input.senderNickname;
  if (kind === 'group') {
    const title = input.roomTitle;
    return typeof title === 'string' && title.trim() !== '' ? title : defaultGroupRoomTitle;
  }
  return `소르바네홀드 \u2014 ${input.senderNickname}`;
}

function bodyFor(text: string, previewMode: string): string {
  if (previewMode === 'full') return cutPreview(text);
  if (previewMode === 'nameOnly') return '새 메시지';
  return '새 메시지가 도착했어요';
}

export function decideNotification(input: NotifyInput, ctx: NotifyContext): NotifyDecision {
  if (input.senderId === ctx.selfUserId) return { show: false, reason: 'self' };
  if (ctx.windowFocused) return { show: false, reason: 'focused' };
  if (ctx.snoozeUntil !== null && ctx.now < ctx.snoozeUntil) return { show: false, reason: 'snoozed' };

  const kind = roomKindOf(input.roomId);
  const wants =
    kind === 'group' ? input.isMention || input.isReply : kind === 'dm' ? ctx.dmToastEnabled : ctx.globalToastEnabled;
  const muted = ctx.mutedRoomIds.has(input.roomId);
  if ((!wants || muted) && !keywordMatches(input.text, ctx.keywords)) {
    return { show: false, reason: wants ? 'room_muted' : 'room_off' };
  }
  return {
    show: true,
    title: titleFor(input, ctx.previewMode),
    body: bodyFor(input.text, ctx.previewMode),
    sound: ctx.soundEnabled,
    groupKey: input.roomId,
  };
}

export function nextNotifyGroup(previous: NotifyGroup | null | undefined, groupKey: string, now: number): NotifyGroup {
  if (previous && previous.groupKey === groupKey && now - previous.lastAt < notifyGroupWindowMs) {
    return { groupKey, count: previous.count + 1, lastAt: now };
  }
  return { groupKey, count: 1, lastAt: now };
}

export function groupedBody(body: string, group: NotifyGroup): string {
  return group.count > 1 ? `새 메시지 ${group.count}건` : body;
}

export function snoozeUntilFor(key: SnoozePresetKey, now: number): number {
  switch (key) {
    case '30m':
      return now + 30 * 60_000;
    case '1h':
      return now + 60 * 60_000;
    case 'today': {
      const shifted = now + utcPlus9Ms;
      return (Math.floor(shifted / dayMs) + 1) * dayMs - utcPlus9Ms;
    }
    case 'untilOn':
      return Infinity;
  }
}
