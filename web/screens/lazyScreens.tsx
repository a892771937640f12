// Screens the first view does not need, each in a chunk of its own: fetched when first shown, or
// ahead of time once the page is idle after sign-in. A new one is one more line below.
import { lazy, useEffect, type ComponentType, type JSX } from 'react';

const loaders: (() => Promise<unknown>)[] = [];

/**
 * A component whose code comes on demand. Once fetched (shown before, or prefetched) it renders
 * at once; before that it suspends until its chunk is there.
 */
export function onDemand<P extends object>(load: () => Promise<ComponentType<P>>): ComponentType<P> {
  let loaded: ComponentType<P> | null = null;
  let pending: Promise<ComponentType<P>> | null = null;
  const fetchOnce = () => {
    // A failed prefetch is forgotten, so showing the screen asks again.
    pending ??= load().then(
      (component) => (loaded = component),
      (error: unknown) => {
        pending = null;
        throw error;
      },
    );
    return pending;
  };
  loaders.push(fetchOnce);
  const Waiting = lazy(() => fetchOnce().then((component) => ({ default: component })));
  return function OnDemand(props: P): JSX.Element {
    const Component = loaded ?? Waiting;
    return <Component {...props} />;
  };
}

export const ChatRoom = onDemand(() => import('./room/ChatRoom').then((m) => m.ChatRoom));
export const ChatSearch = onDemand(() => import('./ChatSearch').then((m) => m.ChatSearch));
export const NewDmSheet = onDemand(() => import('./NewDmSheet').then((m) => m.NewDmSheet));
export const SettingsPanel = onDemand(() => import('./SettingsPanel').then((m) => m.SettingsPanel));
export const UpdateBanner = onDemand(() => import('./UpdateBanner').then((m) => m.UpdateBanner));

/** Fetches every screen above that is not fetched yet. */
export function prefetchScreens(): Promise<unknown> {
  return Promise.allSettled(loaders.map((load) => load()));
}

export const prefetchFallbackMs = 2_000;

/** Runs `work` once the page has nothing else to do; answers the cancel. */
export function whenIdle(work: () => void): () => void {
  if (typeof window.requestIdleCallback === 'function') {
    const id = window.requestIdleCallback(work, { timeout: prefetchFallbackMs });
    return () => window.cancelIdleCallback(id);
  }
  const timer = setTimeout(work, prefetchFallbackMs);
  return () => clearTimeout(timer);
}

/** Prefetches the screens once the page has nothing else to do. */
export function useIdlePrefetch(): void {
  useEffect(() => whenIdle(() => void prefetchScreens()), []);
}
