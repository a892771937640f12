// The unread total of the signed-in member: asked for every 30 s and on request, never more
// than one request running and one waiting. The desktop layer shows it in the title, tray and
// taskbar.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { UnreadResponse } from './chatRecords';
import { chatApi } from './chatApi';

export interface UnreadCounts {
  unread: number;
  dmUnread: number;
  groupUnread: number;
  capped: boolean;
}

export interface UnreadTotals extends UnreadCounts {
  refresh: () => Promise<void>;
}

export const unreadPollMs = 30_000;

const startCounts: UnreadCounts = { unread: 0, dmUnread: 0, groupUnread: 0, capped: false };

/** The totals of one answer; the service's total leaves the group rooms out. */
export function unreadCountsFrom(answer: UnreadResponse): UnreadCounts {
  if (typeof answer !== 'object' || answer === null) throw new TypeError('unread answer is not an object');
  const total = answer.total_unread_count ?? answer.unread_count ?? 0;
  const group = answer.group_unread_count;
  const groupUnread = typeof group === 'number' && Number.isFinite(group) && group > 0 ? Math.trunc(group) : 0;
  const base = typeof total === 'number' && Number.isFinite(total) ? total : 0;
  return {
    unread: base + groupUnread,
    dmUnread: typeof answer.dm_unread_count === 'number' ? answer.dm_unread_count : 0,
    groupUnread,
    capped: answer.unread_capped === true,
  };
}

/**
 * Wraps a task so that at most one run is in flight and at most one waits: every call made
 * during a run is answered by the one run that follows it. The returned promise never fails.
 */
export function coalesce(task: () => Promise<void>): () => Promise<void> {
  let inFlight: Promise<void> | null = null;
  let queued: { promise: Promise<void>; resolve: () => void } | null = null;

  function launch(): Promise<void> {
    let started: Promise<void>;
    try {
      started = task();
    } catch (error) {
      started = Promise.reject(error);
    }
    const run = started
      .catch(() => undefined)
      .then(() => {
        inFlight = null;
        const next = queued;
        queued = null;
        if (next) void launch().then(next.resolve);
      });
    inFlight = run;
    return run;
  }

  return () => {
    if (!inFlight) return launch();
    if (!queued) {
      let resolve!: () => void;
      const promise = new Promise<void>((r) => (resolve = r));
      queued = { promise, resolve };
    }
    return queued.promise;
  };
}

export function useUnreadCounts(token: string | null | undefined): UnreadTotals {
  const [counts, setCounts] = useState<UnreadCounts>(startCounts);
  const tokenRef = useRef<string | null>(token || null);
  tokenRef.current = token || null;
  const mounted = useRef(true);

  const runRef = useRef<(() => Promise<void>) | null>(null);
  if (runRef.current === null) {
    runRef.current = coalesce(async () => {
      const current = tokenRef.current;
      if (!current) return;
      const next = unreadCountsFrom(await chatApi.getChatUnread(current));
      // A sign-out while the request ran keeps the start values.
      if (!mounted.current || !tokenRef.current) return;
      setCounts((prev) =>
        prev.unread === next.unread &&
        prev.dmUnread === next.dmUnread &&
        prev.groupUnread === next.groupUnread &&
        prev.capped === next.capped
          ? prev
          : next,
      );
    });
  }

  const refresh = useCallback((): Promise<void> => {
    if (!tokenRef.current) return Promise.resolve();
    return runRef.current!();
  }, []);

  useEffect(() => {
    if (!token) {
      setCounts(startCounts);
      return;
    }
    void refresh();
    const timer = setInterval(() => void refresh(), unreadPollMs);
    return () => clearInterval(timer);
  }, [token, refresh]);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  return { ...counts, refresh };
}
