// The settings panel's texts and choices, apart from its view.
import type { PreviewMode } from '../../desktop/notifyPolicy';

export const previewOptions: readonly { value: PreviewMode; label: string; hint: string }[] = [
  { value: 'full', label: '이름과 내용', hint: '보낸 사람과 메시지 내용을 알림에 표시' },
  { value: 'nameOnly', label: '이름만', hint: '내용은 "새 메시지"로만 표시' },
  { value: 'none', label: '표시 안 함', hint: '"새 메시지가 도착했어요"만 표시' },
];

/** The pause line, or null when notifications are not paused at `now`. */
export function snoozeStatusText(snoozeUntil: number | null, now: number): string | null {
  if (snoozeUntil === null || now >= snoozeUntil) return null;
  if (snoozeUntil === Infinity) return '알림 일시정지 중 · 다시 켤 때까지';
  const end = new Date(snoozeUntil);
  const two = (n: number) => String(n).padStart(2, '0');
  return `알림 일시정지 중 · ${two(end.getHours())}:${two(end.getMinutes())}까지`;
}
