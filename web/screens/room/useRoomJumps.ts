// Jumps to one message of the room: to a loaded row in place, otherwise to the page around it,
// which anchors the window. Each jump has a generation; a newer one supersedes an older one
// only when asked to, and a superseded or unmounted jump changes nothing.
import { useCallback, useEffect, useRef, useState } from 'react';
import { chatApi } from '../../service/chatApi';
import { roomQuery } from '../../service/rooms';
import { pageSize, type RoomTimelineAction, type RoomTimelineState } from './roomTimeline';

export type JumpResult = 'ok' | 'missing' | 'failed' | 'busy' | 'cancelled';

export interface JumpOptions {
  token: string;
  roomId: string;
  /** The first load has settled; the initial jump waits for it. */
  anchorReady: boolean;
  initialJumpSeq?: number;
  shownRef: { readonly current: RoomTimelineState };
  dispatch: (action: RoomTimelineAction) => void;
  onError: (error: unknown) => void;
  showToast: (text: string) => void;
}

export function useRoomJumps(options: JumpOptions) {
  const { token, roomId, anchorReady, initialJumpSeq, shownRef, dispatch, onError } = options;
  const showToastRef = useRef(options.showToast);
  showToastRef.current = options.showToast;
  const [pendingJumpSeq, setPendingJumpSeq] = useState<number | null>(null);
  const [jumpBusy, setJumpBusy] = useState(false);
  const mounted = useRef(true);
  const jumpGeneration = useRef(0);
  const jumpInFlight = useRef<{ generation: number; stillCurrent: () => boolean } | null>(null);
  const lastInitialJump = useRef<number | null>(null);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const fetchAround = useCallback(
    async (seq: number, stillCurrent?: () => boolean): Promise<JumpResult> => {
      try {
        const page = await chatApi.getChatMessages(token, { around: seq, limit: pageSize, ...roomQuery(roomId) });
        if (stillCurrent && !stillCurrent()) return 'cancelled';
        const items = Array.isArray(page?.items) ? page.items : [];
        if (items.length === 0) return 'missing';
        dispatch({ type: 'replace', mode: 'anchored', items, nextCursor: page.nextCursor });
        setPendingJumpSeq(seq);
        return items.some((m) => m.seq === seq) ? 'ok' : 'missing';
      } catch (error) {
        onError(error);
        return 'failed';
      }
    },
    [token, roomId, dispatch, onError],
  );

  const jumpToSeq = useCallback(
    async (seq: number, options: { supersede?: boolean; shouldApply?: () => boolean } = {}): Promise<JumpResult> => {
      const forget = () => {
        jumpInFlight.current = null;
        setJumpBusy(false);
      };
      if (jumpInFlight.current && !jumpInFlight.current.stillCurrent()) forget();
      if (jumpInFlight.current && !options.supersede) return 'busy';
      const generation = ++jumpGeneration.current;
      if (jumpInFlight.current) forget();
      const stillCurrent = () =>
        mounted.current && generation === jumpGeneration.current && (!options.shouldApply || options.shouldApply());
      if (!stillCurrent()) return 'cancelled';
      if (shownRef.current.messages.some((m) => m.seq === seq)) {
        setPendingJumpSeq(seq);
        return 'ok';
      }
      const mine = { generation, stillCurrent };
      jumpInFlight.current = mine;
      setJumpBusy(true);
      try {
        const result = await fetchAround(seq, stillCurrent);
        return stillCurrent() ? result : 'cancelled';
      } finally {
        if (jumpInFlight.current === mine) forget();
      }
    },
    [fetchAround, shownRef],
  );

  const reportJumpResult = useCallback((result: JumpResult) => {
    if (result === 'missing') showToastRef.current('메시지를 찾을 수 없어요');
    else if (result === 'failed') showToastRef.current('메시지를 불러오지 못했어요. 잠시 후 다시 시도해주세요.');
  }, []);

  const onQuoteJump = useCallback(
    (seq: number) => void jumpToSeq(seq).then(reportJumpResult),
    [jumpToSeq, reportJumpResult],
  );

  // The jump asked for by whoever opened the room, once the first load has settled.
  useEffect(() => {
    if (!anchorReady || typeof initialJumpSeq !== 'number' || initialJumpSeq === lastInitialJump.current) return;
    lastInitialJump.current = initialJumpSeq;
    // The list flashes the row it lands on; nothing else marks it.
    void jumpToSeq(initialJumpSeq, { supersede: true }).then(reportJumpResult);
  }, [anchorReady, initialJumpSeq, jumpToSeq, reportJumpResult]);

  const onJumpConsumed = useCallback(() => setPendingJumpSeq(null), []);

  /** Lets go of a jump whose caller has moved on, so the room is no longer busy with it. */
  const forgetStaleJump = useCallback(() => {
    if (jumpInFlight.current && !jumpInFlight.current.stillCurrent()) {
      jumpInFlight.current = null;
      setJumpBusy(false);
    }
  }, []);

  return { pendingJumpSeq, jumpBusy, jumpToSeq, reportJumpResult, onQuoteJump, onJumpConsumed, forgetStaleJump };
}
