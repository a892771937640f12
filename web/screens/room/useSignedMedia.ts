// Signed addresses for the room's media: asked for on every change of the list, every minute
// while the page is visible, and on return to it. The rows redraw only when an address changed.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { ChatMessage } from '../../service/chatRecords';
import { createSignedMediaCache } from '../../service/mediaCache';
import { makeSignPaths } from '../../service/realtime/roomBindings';
import { addressesOf, mediaPathsOf } from './signedMedia';

const mediaRefreshMs = 60_000;

export interface SignedMedia {
  signUrl: (path: string) => string | null;
  signThumbUrl: (path: string) => string | null;
  /** Raised whenever an address changed. */
  signVersion: number;
}

export function useSignedMedia(token: string, roomId: string, messages: readonly ChatMessage[]): SignedMedia {
  const [signVersion, setSignVersion] = useState(0);
  const cache = useMemo(() => createSignedMediaCache({ signPaths: makeSignPaths(token, roomId) }), [token, roomId]);
  const messagesRef = useRef(messages);
  messagesRef.current = messages;
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const refresh = useCallback(async () => {
    const paths = mediaPathsOf(messagesRef.current);
    if (paths.length === 0) return;
    const before = addressesOf(paths, cache);
    await cache.ensure(paths);
    if (mounted.current && addressesOf(paths, cache) !== before) setSignVersion((v) => v + 1);
  }, [cache]);

  useEffect(() => {
    void refresh();
  }, [messages, refresh]);

  useEffect(() => {
    const renewIfVisible = () => {
      if (document.visibilityState !== 'hidden') void refresh();
    };
    const tick = setInterval(renewIfVisible, mediaRefreshMs);
    document.addEventListener('visibilitychange', renewIfVisible);
    return () => {
      clearInterval(tick);
      document.removeEventListener('visibilitychange', renewIfVisible);
    };
  }, [refresh]);

  const signUrl = useCallback((path: string) => cache.getUrl(path), [cache]);
  const signThumbUrl = useCallback((path: string) => cache.getThumbUrl(path), [cache]);
  return { signUrl, signThumbUrl, signVersion };
}
