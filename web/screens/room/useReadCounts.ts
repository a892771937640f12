// Keeps the read counts of the messages around the view fresh: seqs never asked for at once,
// a full refresh of the shown messages every 20 s, and a re-scan when the member comes back.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { ChatMessage } from '../../service/chatRecords';
import {
  hasUnrequestedReadCounts,
  mergeReadCounts,
  readCountBatches,
  unrequestedBatches,
  type ReadCountMap,
  type SeqViewport,
} from '../../service/messageHelpers';
import { roomIdParam } from '../../service/rooms';
import { chatApi } from '../../service/chatApi';
import { pageVisible } from './useWindowFocus';

export const readCountPollMs = 20_000;
export const readCountPollStuckMs = 60_000;
export const readCountRescanMs = 1_000;

export interface ReadCountsDeps {
  token: string;
  roomId: string;
  messages: readonly ChatMessage[];
  myId: string;
  isDmRoom: boolean;
  focusRef: { readonly current: boolean };
  onRoomError: (error: unknown) => void;
}

export interface ReadCounts {
  readCounts: ReadCountMap;
  onViewportChange: (viewport: SeqViewport) => void;
  /** The re-scan of a returning member, for the room's focus listener. */
  rescan: () => void;
}

export function useReadCounts(deps: ReadCountsDeps): ReadCounts {
  const [readCounts, setReadCounts] = useState<ReadCountMap>({});
  const depsRef = useRef(deps);
  depsRef.current = deps;
  const requested = useRef(new Set<number>());
  const viewport = useRef<SeqViewport | null>(null);
  const pollStart = useRef(0);
  const lastRescan = useRef(0);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    requested.current = new Set();
    return () => {
      mounted.current = false;
    };
  }, []);

  const canFetch = () => depsRef.current.focusRef.current && pageVisible();
  const options = () => ({ myId: depsRef.current.myId, isDmRoom: depsRef.current.isDmRoom });

  const fetchReadCounts = useCallback(async (batches: number[][]) => {
    for (const batch of batches) for (const seq of batch) requested.current.add(seq);
    for (const batch of batches) {
      if (!mounted.current) return;
      const d = depsRef.current;
      try {
        const answer = await chatApi.getChatReadCounts(d.token, batch, roomIdParam(d.roomId));
        if (!mounted.current) return;
        setReadCounts((counts) => mergeReadCounts(counts, answer?.counts));
      } catch (error) {
        for (const seq of batch) requested.current.delete(seq);
        depsRef.current.onRoomError(error);
      }
    }
  }, []);

  const requestMissing = useCallback(() => {
    const list = depsRef.current.messages;
    if (!hasUnrequestedReadCounts(list, requested.current, options())) return;
    const batches = unrequestedBatches(readCountBatches(list, { ...options(), viewport: viewport.current }), requested.current);
    if (batches.length > 0) void fetchReadCounts(batches);
  }, [fetchReadCounts]);

  useEffect(() => {
    if (canFetch()) requestMissing();
  }, [deps.messages, requestMissing]);

  const onViewportChange = useCallback(
    (range: SeqViewport) => {
      viewport.current = range;
      if (canFetch()) requestMissing();
    },
    [requestMissing],
  );

  const rescan = useCallback(() => {
    if (!canFetch()) return;
    const now = Date.now();
    if (now - lastRescan.current < readCountRescanMs) return;
    lastRescan.current = now;
    requested.current = new Set();
    requestMissing();
  }, [requestMissing]);

  useEffect(() => {
    const poll = setInterval(() => {
      if (!canFetch()) return;
      if (pollStart.current !== 0 && Date.now() - pollStart.current < readCountPollStuckMs) return;
      const started = Date.now();
      pollStart.current = started;
      const batches = readCountBatches(depsRef.current.messages, { ...options(), viewport: viewport.current });
      void fetchReadCounts(batches).finally(() => {
        if (pollStart.current === started) pollStart.current = 0;
      });
    }, readCountPollMs);
    const onVisibility = () => rescan();
    document.addEventListener('visibilitychange', onVisibility);
    return () => {
      clearInterval(poll);
      document.removeEventListener('visibilitychange', onVisibility);
    };
  }, [fetchReadCounts, rescan]);

  return { readCounts, onViewportChange, rescan };
}
