// Labels of the room list and of the back badge that a room screen shows.
import { formatClockTime, fullDateLabel, isSameLocalDay } from '../common/messageFormat';

/** The time of a row: clock time today, "어제", a date this year, or a full date. */
export function listTime(text: string | null | undefined, now: Date = new Date()): string {
  if (typeof text !== 'string' || text === '') return '';
  const d = new Date(text);
  if (Number.isNaN(d.getTime())) return '';
  if (isSameLocalDay(d, now)) return formatClockTime(d);
  const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1);
  if (isSameLocalDay(d, yesterday)) return '어제';
  if (d.getFullYear() === now.getFullYear()) return `${d.getMonth() + 1}월 ${d.getDate()}일`;
  return fullDateLabel(d);
}

export const genericFailureText = '지금은 처리하지 못했어요. 잠시 후 다시 시도해 주세요.';

const openDmErrorTexts: Record<string, string> = {
  dm_daily_limit_exceeded: '오늘 새로 시작할 수 있는 1:1 대화를 다 썼어요. 내일 다시 시도해 주세요.',
  blocked: '지금은 이 회원과 대화할 수 없어요.',
  target_not_found: '회원을 찾을 수 없어요.',
  nickname_not_set: '모바일 앱에서 닉네임 설정을 마친 뒤 이용할 수 있어요.',
  self_dm_not_allowed: '자기 자신과는 1:1 대화를 할 수 없어요.',
};

export function openDmErrorText(code: unknown): string {
  return typeof code === 'string' && Object.hasOwn(openDmErrorTexts, code) ? openDmErrorTexts[code] : genericFailureText;
}

export interface BackBadgeInput {
  unread: number;
  dmUnread: number;
  groupUnread: number;
  roomKind: 'global' | 'group' | 'dm';
  snapshotUnread: number;
  readSettled: boolean;
}

const counted = (n: number) => (Number.isFinite(n) && n > 0 ? n : 0);

/** The open room's part of the unread total. */
export function currentRoomShare(input: BackBadgeInput): number {
  if (input.readSettled) return 0;
  if (input.roomKind === 'global') {
    return counted(counted(input.unread) - counted(input.dmUnread) - counted(input.groupUnread));
  }
  return counted(input.snapshotUnread);
}

export function unreadElsewhere(input: BackBadgeInput): number {
  return counted(counted(input.unread) - currentRoomShare(input));
}

export function backBadgeLabel(n: number): string | null {
  if (!Number.isFinite(n) || !(n > 0)) return null;
  if (n > 99) return '99+';
  return String(Math.floor(n));
}
