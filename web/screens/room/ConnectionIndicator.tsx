import type { JSX } from 'react';
import type { LiveStatus } from '../../service/realtime/roomLiveSession';

export const connectionStatusLabels: Record<LiveStatus, string> = {
  connecting: '연결 중',
  connected: '연결됨',
  reconnecting: '재연결 중',
  offline: '오프라인',
};

/** The state of the room's realtime connection, in the header. */
export function ConnectionIndicator({ status }: { status: LiveStatus }): JSX.Element {
  return (
    <span
      className={`connection-indicator connection-indicator--${status}`}
      role="status"
      aria-live="polite"
      data-status={status}
    >
      {connectionStatusLabels[status]}
    </span>
  );
}
