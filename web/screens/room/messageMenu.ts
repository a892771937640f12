// The message menu's pure half: where it opens, which entries it offers, the report reasons
// and the failure texts of delete and report.
import type { ChatMessage } from '../../service/chatRecords';
import { hasReactionCount, isSystemSender } from '../../service/messageHelpers';

export const menuWidth = 168;
export const menuHeight = 232;
export const menuMargin = 8;

export interface MenuPoint {
  x: number;
  y: number;
}

/** Keeps the whole menu inside the window, with a margin to its edges. */
export function placeMenu(click: MenuPoint, viewport: { width: number; height: number }): { left: number; top: number } {
  return {
    left: Math.max(menuMargin, Math.min(click.x, viewport.width - menuWidth)),
    top: Math.max(menuMargin, Math.min(click.y, viewport.height - menuHeight)),
  };
}

export type MenuEntryId = 'reply' | 'copy' | 'heart' | 'dm' | 'report' | 'delete';

export interface MenuEntry {
  id: MenuEntryId;
  label: string;
  danger?: boolean;
}

export function menuEntries(
  message: Partial<ChatMessage>,
  options: { isOwn: boolean; canStartDm: boolean },
): MenuEntry[] {
  const entries: MenuEntry[] = [{ id: 'reply', label: '답장' }];
  if (typeof message.content === 'string' && message.content !== '') entries.push({ id: 'copy', label: '복사' });
  if (hasReactionCount(message)) entries.push({ id: 'heart', label: message.reacted === true ? '하트 취소' : '하트' });
  if (!options.isOwn && options.canStartDm && !isSystemSender(message)) entries.push({ id: 'dm', label: '1:1 대화' });
  entries.push({ id: 'report', label: '신고' });
  if (options.isOwn) entries.push({ id: 'delete', label: '삭제', danger: true });
  return entries;
}

export const reportReasons: readonly { reason: string; label: string }[] = [
  { reason: 'nsfw', label: '음란·선정적 내용' },
  { reason: 'spam', label: '스팸·광고' },
  { reason: 'fraud', label: '사기·사칭' },
  { reason: 'copyright', label: '저작권 침해' },
  { reason: 'harassment', label: '욕설·괴롭힘' },
  { reason: 'illegal', label: '불법 정보' },
];

export const deleteQuestion = '이 메시지를 삭제할까요?';

export function deleteErrorMessage(code: unknown): string {
  if (code === 'not_message_owner') return '본인이 보낸 메시지만 삭제할 수 있어요.';
  if (code === 'message_not_found') return '이미 삭제된 메시지예요.';
  return '삭제하지 못했어요. 잠시 후 다시 시도해주세요.';
}

export function reportErrorMessage(status: unknown, code: unknown): string {
  if (status === 409 || code === 'already_reported') return '이미 신고한 메시지예요.';
  if (status === 429 || code === 'rate_limited') return '신고는 분당 1회만 가능해요.';
  if (status === 404 || code === 'message_not_found') return '이미 삭제된 메시지예요.';
  return '신고를 접수하지 못했어요. 잠시 후 다시 시도해주세요.';
}

/** The status and code of a failed request; a transport failure has neither. */
export function errorFacts(error: unknown): { status?: unknown; code?: unknown } {
  if (typeof error !== 'object' || error === null) return {};
  const e = error as { status?: unknown; code?: unknown };
  return { status: e.status, code: e.code };
}
