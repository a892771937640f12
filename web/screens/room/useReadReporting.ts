// Tells the service how far the member has read: the highest loaded seq, once per seq, only
// while the window has the focus and the page is visible.
import { useCallback, useEffect, useRef } from 'react';
import type { ChatMessage } from '../../service/chatRecords';
import { roomIdParam } from '../../service/rooms';
import { chatApi } from '../../service/chatApi';
import { pageVisible } from './useWindowFocus';

export const readReportMs = 12_000;

export interface ReadReportingDeps {
  token: string;
  roomId: string;
  messages: readonly ChatMessage[];
  anchorReady: boolean;
  focusRef: { readonly current: boolean };
  onReported?: () => void;
  onRoomError: (error: unknown) => void;
}

function isClientError(error: unknown): boolean {
  const status = (error as { status?: unknown } | null)?.status;
  return typeof status === 'number' && status >= 400 && status < 500;
}

/** Returns the report function, for the focus listener of the room. */
export function useReadReporting(deps: ReadReportingDeps): () => void {
  const depsRef = useRef(deps);
  depsRef.current = deps;
  const lastReported = useRef(0);

  const markRead = useCallback(() => {
    const d = depsRef.current;
    if (!pageVisible() || !d.focusRef.current || d.messages.length === 0 || !d.anchorReady) return;
    const target = d.messages[d.messages.length - 1].seq;
    const previous = lastReported.current;
    if (!(target > previous)) return;
    lastReported.current = target;
    chatApi.setChatLastRead(d.token, target, roomIdParam(d.roomId)).then(
      () => depsRef.current.onReported?.(),
      (error) => {
        // A refusal stays refused; anything else (no network, a 5xx) is tried again on the
        // next tick or focus.
        if (!isClientError(error) && lastReported.current === target) lastReported.current = previous;
        depsRef.current.onRoomError(error);
      },
    );
  }, []);

  const hasMessages = deps.messages.length > 0;
  useEffect(() => {
    if (!hasMessages) return;
    markRead();
    const tick = setInterval(markRead, readReportMs);
    const onVisible = () => {
      if (pageVisible()) markRead();
    };
    document.addEventListener('visibilitychange', onVisible);
    return () => {
      clearInterval(tick);
      document.removeEventListener('visibilitychange', onVisible);
    };
  }, [hasMessages, deps.anchorReady, deps.token, deps.roomId, markRead]);

  return markRead;
}
