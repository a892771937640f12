// The timeline of one open room: the first page and the read marker, the unread anchor, the
// live session, older and newer pages and the way back to the newest, all driving the room's
// timeline reducer (roomTimeline.ts). Jumps to a message sit beside it in useRoomJumps.ts.
import { useCallback, useEffect, useRef, useState } from 'react';
import { chatApi } from '../../service/chatApi';
import type { ChatMessage } from '../../service/chatRecords';
import { canLoadOlder, firstUnreadSeq, lowestSeq } from '../../service/messageHelpers';
import { makeDrainAfter, makeRoomTokenFetcher } from '../../service/realtime/roomBindings';
import { createRoomLiveSession, type LiveStatus } from '../../service/realtime/roomLiveSession';
import { followRoom, noteRoomSeen } from '../../service/realtime/roomSeen';
import { roomKindOf, roomQuery } from '../../service/rooms';
import { initialRoomTimeline, pageSize, roomTimelineReducer, type RoomTimelineAction, type RoomTimelineState } from './roomTimeline';
import { isNotMemberError } from './sendMessage';
import { useRoomJumps } from './useRoomJumps';

/** What the room does with the timeline's events; read at the time of each event. */
export interface TimelineEvents {
  /** The first page arrived (also after a retry). */
  onFirstPage(items: ChatMessage[]): void;
  /** A live batch was merged into the window. */
  onLive(batch: ChatMessage[]): void;
  /** A message was taken down while the room was open. */
  onModerated(seq: number): void;
  onSessionExpired(): void;
  /** The group room refused the member. */
  onNotMember(): void;
  /** Any failed request of the room's; the room decides what it means. */
  onError(error: unknown): void;
  showToast(text: string): void;
}

export interface TimelineOptions extends TimelineEvents {
  token: string;
  roomId: string;
  userId: string;
  /** The message to show once the first load has settled. */
  initialJumpSeq?: number;
}

/** The reducer's state, readable at once by the asynchronous steps. */
export function useTimelineState(): [RoomTimelineState, (action: RoomTimelineAction) => void, { current: RoomTimelineState }] {
  const ref = useRef(initialRoomTimeline);
  const [state, setState] = useState(initialRoomTimeline);
  const dispatch = useCallback((action: RoomTimelineAction) => {
    const next = roomTimelineReducer(ref.current, action);
    if (next === ref.current) return;
    ref.current = next;
    setState(next);
  }, []);
  return [state, dispatch, ref];
}

export function useRoomTimeline(options: TimelineOptions) {
  const { token, roomId, userId, initialJumpSeq } = options;
  const events = useRef<TimelineEvents>(options);
  events.current = options;
  const isGroup = roomKindOf(roomId) === 'group';

  const [shown, dispatchModel, shownRef] = useTimelineState();
  const [liveStatus, setLiveStatus] = useState<LiveStatus>('connecting');
  const [anchorSeq, setAnchorSeq] = useState<number | null>(null);
  const [anchorReady, setAnchorReady] = useState(false);
  const [loadError, setLoadError] = useState(false);
  const [bottomKey, setBottomKey] = useState(0);
  const mounted = useRef(true);
  const olderInFlight = useRef(false);
  const newerInFlight = useRef(false);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const onError = useCallback((error: unknown) => events.current.onError(error), []);

  const goLive = useCallback(async () => {
    try {
      const page = await chatApi.getChatMessages(token, { limit: pageSize, ...roomQuery(roomId) });
      if (!mounted.current) return;
      dispatchModel({ type: 'replace', mode: 'live', items: page?.items, nextCursor: page?.nextCursor });
      setBottomKey((k) => k + 1);
    } catch (error) {
      onError(error);
      if (mounted.current) events.current.showToast('최신 메시지를 불러오지 못했어요. 잠시 후 다시 시도해주세요.');
    }
  }, [token, roomId, dispatchModel, onError]);

  // The member's own message is shown once it went out, however far up the view was: from an
  // older stretch the view goes back to the newest page.
  const dispatch = useCallback(
    (action: RoomTimelineAction) => {
      const before = shownRef.current.ownSent;
      dispatchModel(action);
      if (shownRef.current.ownSent === before) return;
      if (shownRef.current.viewMode === 'anchored') void goLive();
      else setBottomKey((k) => k + 1);
    },
    [dispatchModel, goLive, shownRef],
  );
  const current = useCallback(() => shownRef.current, [shownRef]);

  const applyFirstPage = useCallback(
    (page: { items?: unknown; nextCursor?: unknown }) => {
      const items = Array.isArray(page.items) ? (page.items as ChatMessage[]) : [];
      dispatch({ type: 'firstPage', items, nextCursor: page.nextCursor });
      events.current.onFirstPage(items);
      return items;
    },
    [dispatch],
  );

  const failedFirstPage = useCallback(
    (error: unknown) => {
      if (isGroup && isNotMemberError(error)) events.current.onNotMember();
      else setLoadError(true);
    },
    [isGroup],
  );

  // Start: read marker and first page in parallel, then the anchor and the live session.
  useEffect(() => {
    let cancelled = false;
    const query = roomQuery(roomId);
    const marker: Promise<number | null> = (
      roomKindOf(roomId) === 'global'
        ? chatApi.getChatUnread(token)
        : chatApi.setChatLastRead(token, 0, roomId).catch((error) => {
            if (!cancelled && isGroup && isNotMemberError(error)) events.current.onNotMember();
            throw error;
          })
    ).then(
      (answer) => (typeof answer?.last_read_seq === 'number' ? answer.last_read_seq : null),
      () => null,
    );
    const firstPage: Promise<ChatMessage[]> = chatApi.getChatMessages(token, { limit: pageSize, ...query }).then(
      (page) => (cancelled ? [] : applyFirstPage(page ?? {})),
      (error) => {
        if (!cancelled) failedFirstPage(error);
        return [];
      },
    );
    let session: { start(): void; stop(): void } | null = null;
    void Promise.all([marker, firstPage]).then(([lastRead, items]) => {
      if (cancelled) return;
      setAnchorSeq(lastRead === null ? null : firstUnreadSeq(items, lastRead, userId));
      setAnchorReady(true);
      const drain = makeDrainAfter(token, roomId);
      session = createRoomLiveSession({
        fetchToken: makeRoomTokenFetcher(token, roomId),
        drainAfter: async () => {
          const s = shownRef.current;
          if (s.viewMode === 'anchored' || !s.firstPageLoaded) return [];
          return drain(s.latestSeq);
        },
        onMessages: (batch: ChatMessage[]) => {
          if (shownRef.current.viewMode === 'anchored') return;
          dispatch({ type: 'live', batch });
          events.current.onLive(batch);
        },
        onStatus: setLiveStatus,
        onReaction: (payload: { message_id: unknown; count: unknown }) => {
          if (typeof payload.message_id === 'string' && typeof payload.count === 'number') {
            dispatch({ type: 'reaction', messageId: payload.message_id, count: payload.count });
          }
        },
        onModerated: (payload: { seq: number }) => events.current.onModerated(payload.seq),
        onSessionExpired: () => events.current.onSessionExpired(),
      });
      session.start();
    });
    return () => {
      cancelled = true;
      session?.stop();
    };
    // The room starts over only for another room or another sign-in.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [token, roomId]);

  useEffect(() => {
    if (shown.messages.length > 0) setLoadError(false);
  }, [shown.messages.length]);

  // While the timeline follows the newest messages the live session fetches them; the inbox
  // watcher leaves the room to it and moves past what the room has seen.
  const following = anchorReady && shown.firstPageLoaded && shown.viewMode === 'live';
  useEffect(() => (following ? followRoom(roomId) : undefined), [following, roomId]);
  useEffect(() => noteRoomSeen(roomId, shown.latestSeq), [roomId, shown.latestSeq]);

  const retryFirstPage = useCallback(async () => {
    try {
      const page = await chatApi.getChatMessages(token, { limit: pageSize, ...roomQuery(roomId) });
      if (!mounted.current) return;
      applyFirstPage(page ?? {});
      setLoadError(false);
    } catch (error) {
      if (mounted.current) failedFirstPage(error);
    }
  }, [token, roomId, applyFirstPage, failedFirstPage]);

  const loadOlder = useCallback(async () => {
    const s = shownRef.current;
    const oldest = lowestSeq(s.messages);
    if (!canLoadOlder({ hasToken: !!token, inFlight: olderInFlight.current, hasMoreOlder: s.hasMoreOlder, oldest })) return;
    olderInFlight.current = true;
    const generation = s.generation;
    try {
      const page = await chatApi.getChatMessages(token, { before: oldest!, limit: pageSize, ...roomQuery(roomId) });
      if (mounted.current) dispatch({ type: 'older', generation, items: page?.items, nextCursor: page?.nextCursor });
    } catch (error) {
      onError(error);
    } finally {
      olderInFlight.current = false;
    }
  }, [token, roomId, dispatch, shownRef, onError]);

  const loadNewer = useCallback(async () => {
    const s = shownRef.current;
    if (s.viewMode !== 'anchored' || newerInFlight.current) return;
    newerInFlight.current = true;
    const last = s.messages.length > 0 ? s.messages[s.messages.length - 1].seq : 0;
    const generation = s.generation;
    try {
      const page = await chatApi.getChatMessages(token, { after: last, limit: pageSize, ...roomQuery(roomId) });
      if (mounted.current) dispatch({ type: 'newer', generation, items: page?.items, nextCursor: page?.nextCursor });
    } catch (error) {
      onError(error);
    } finally {
      newerInFlight.current = false;
    }
  }, [token, roomId, dispatch, shownRef, onError]);

  const jumps = useRoomJumps({
    token,
    roomId,
    anchorReady,
    initialJumpSeq,
    shownRef,
    dispatch,
    onError,
    showToast: (text) => events.current.showToast(text),
  });

  const removeFromTimeline = useCallback((seq: number) => dispatch({ type: 'remove', seq }), [dispatch]);
  const applyReaction = useCallback(
    (messageId: string, count: number, reacted?: boolean) => dispatch({ type: 'reaction', messageId, count, reacted }),
    [dispatch],
  );
  const onAtBottomChange = useCallback((value: boolean) => dispatch({ type: 'atBottom', value }), [dispatch]);

  return {
    shown,
    liveStatus,
    anchorSeq,
    anchorReady,
    loadError,
    bottomKey,
    retryFirstPage,
    loadOlder,
    loadNewer,
    goLive,
    /** The model itself, for the member's own sends (useSend). */
    model: { state: shown, current, dispatch },
    removeFromTimeline,
    applyReaction,
    onAtBottomChange,
    ...jumps,
  };
}
