// The room's two duties around reading: reporting how far the member has read, and the read
// counts of the messages around the view. Both wake up when the window gets the focus back.
import { useRef } from 'react';
import type { ChatMessage } from '../../service/chatRecords';
import { useReadCounts, type ReadCounts } from './useReadCounts';
import { useReadReporting } from './useReadReporting';
import { useWindowFocusRef } from './useWindowFocus';

export interface RoomReadsDeps {
  token: string;
  roomId: string;
  messages: readonly ChatMessage[];
  anchorReady: boolean;
  myId: string;
  isDmRoom: boolean;
  onReadReported?: () => void;
  onRoomError: (error: unknown) => void;
}

export function useRoomReads(deps: RoomReadsDeps): Pick<ReadCounts, 'readCounts' | 'onViewportChange'> {
  const onFocus = useRef<() => void>(() => undefined);
  const focusRef = useWindowFocusRef(() => onFocus.current());
  const markRead = useReadReporting({ ...deps, focusRef, onReported: deps.onReadReported });
  const { readCounts, onViewportChange, rescan } = useReadCounts({ ...deps, focusRef });
  onFocus.current = () => {
    markRead();
    rescan();
  };
  return { readCounts, onViewportChange };
}
