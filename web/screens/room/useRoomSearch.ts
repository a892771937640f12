// The in-room search: the bar's state, the search itself and stepping through its hits, each
// step a jump that stops applying once the search has moved on.
import { useCallback, useRef, useState } from 'react';
import { chatApi } from '../../service/chatApi';
import type { JumpResult } from './useRoomJumps';
import { searchQueryNotice, validateSearchQuery } from '../common/searchText';
import { collectRoomSearchHits, hitIndexStep, roomSearchPageSize, type HitDirection } from './roomSearch';

export interface RoomSearchDeps {
  token: string;
  roomId: string;
  jumpToSeq: (seq: number, options: { supersede?: boolean; shouldApply?: () => boolean }) => Promise<JumpResult>;
  reportJumpResult: (result: JumpResult) => void;
  showToast: (text: string) => void;
  onRoomError: (error: unknown) => void;
  /** Drops a jump in flight whose search is gone, so the room is no longer busy with it. */
  forgetStaleJump: () => void;
  jumpBusy: boolean;
}

export interface RoomSearchState {
  open: boolean;
  query: string;
  hits: number[];
  index: number;
  capped: boolean;
  done: boolean;
  focusTick: number;
}

const closed = { open: false, hits: [] as number[], index: 0, capped: false, done: false };

export function useRoomSearch(deps: RoomSearchDeps) {
  const [state, setState] = useState<RoomSearchState>({ ...closed, query: '', focusTick: 0 });
  const stateRef = useRef(state);
  stateRef.current = state;
  const depsRef = useRef(deps);
  depsRef.current = deps;
  const generation = useRef(0);

  const jumpToHit = useCallback(async (seq: number, supersede = false) => {
    const g = generation.current;
    const d = depsRef.current;
    const result = await d.jumpToSeq(seq, { supersede, shouldApply: () => generation.current === g });
    if (generation.current === g) depsRef.current.reportJumpResult(result);
  }, []);

  const openSearch = useCallback(() => {
    setState((s) =>
      s.open ? { ...s, focusTick: s.focusTick + 1 } : { ...s, ...closed, open: true, query: '', focusTick: s.focusTick + 1 },
    );
  }, []);

  const closeSearch = useCallback(() => {
    generation.current += 1;
    depsRef.current.forgetStaleJump();
    setState((s) => ({ ...s, ...closed }));
  }, []);

  const setQuery = useCallback((query: string) => setState((s) => ({ ...s, query })), []);

  const runSearch = useCallback(async () => {
    const check = validateSearchQuery(stateRef.current.query);
    const d = depsRef.current;
    if (!check.ok) {
      d.showToast(searchQueryNotice(check.reason));
      return;
    }
    const g = ++generation.current;
    d.forgetStaleJump();
    const isCurrent = () => generation.current === g;
    let found;
    try {
      found = await collectRoomSearchHits(
        (before) =>
          chatApi.searchChatMessages(d.token, {
            q: check.q,
            room_id: d.roomId,
            limit: roomSearchPageSize,
            ...(before === undefined ? {} : { before }),
          }),
        isCurrent,
      );
    } catch (error) {
      depsRef.current.onRoomError(error);
      if (isCurrent()) depsRef.current.showToast('검색에 실패했어요. 잠시 후 다시 시도해 주세요');
      return;
    }
    if (!found || !isCurrent()) return;
    setState((s) => ({ ...s, hits: found.seqs, index: 0, capped: found.capped, done: true }));
    if (found.seqs.length > 0) await jumpToHit(found.seqs[0], true);
  }, [jumpToHit]);

  const stepHit = useCallback(
    (direction: HitDirection) => {
      if (depsRef.current.jumpBusy) return;
      const s = stateRef.current;
      const next = hitIndexStep(s.index, s.hits.length, direction);
      if (s.hits.length === 0 || next === s.index) return;
      stateRef.current = { ...s, index: next };
      setState((cur) => ({ ...cur, index: next }));
      void jumpToHit(s.hits[next]);
    },
    [jumpToHit],
  );

  const currentHit = state.hits.length > 0 ? state.hits[state.index] : null;
  const count = state.done ? { cur: state.index, total: state.hits.length, capped: state.capped } : null;
  return { search: state, count, currentHit, openSearch, closeSearch, setQuery, runSearch, stepHit };
}
