// Screens the first view does not need, each in a chunk of its own: fetched when first shown, or
// ahead of time once the page is idle after sign-in. A new one is one more line below.
import { lazy, Suspense, useEffect, useState, type ComponentType, type JSX } from 'react';
import { ChunkLoadError, ScreenLoadBoundary } from './ScreenLoadBoundary';

const loaders: (() => Promise<unknown>)[] = [];

export interface OnDemandOptions<P> {
  /** What "닫기" on the load failure does; without it the failure notice just goes away. */
  dismiss?: (props: P) => (() => void) | undefined;
}

/**
 * A component whose code comes on demand. Once fetched (shown before, or prefetched) it renders
 * at once; before that it suspends until its chunk is there. A chunk that does not arrive shows
 * a notice with a retry, which asks for it again.
 */
export function onDemand<P extends object>(
  load: () => Promise<ComponentType<P>>,
  options: OnDemandOptions<P> = {},
): ComponentType<P> {
  let loaded: ComponentType<P> | null = null;
  let pending: Promise<ComponentType<P>> | null = null;
  // A lazy component keeps its first failure for good, so a failed fetch gets a fresh one.
  const makeWaiting = () => lazy(() => fetchOnce().then((component) => ({ default: component })));
  let waiting = makeWaiting();
  const fetchOnce = (): Promise<ComponentType<P>> => {
    pending ??= load().then(
      (component) => (loaded = component),
      (error: unknown) => {
        pending = null;
        waiting = makeWaiting();
        throw new ChunkLoadError(error);
      },
    );
    return pending;
  };
  loaders.push(fetchOnce);
  const pick = () => loaded ?? waiting;
  return function OnDemand(props: P): JSX.Element {
    // The type is chosen once per mount (and per retry): switching from the lazy wrapper to the
    // loaded component on a later render would mount the screen afresh and lose its state.
    const [{ attempt, Component }, setShown] = useState(() => ({ attempt: 0, Component: pick() }));
    const retry = () => setShown((shown) => ({ attempt: shown.attempt + 1, Component: pick() }));
    return (
      <ScreenLoadBoundary key={attempt} onRetry={retry} onClose={options.dismiss?.(props)}>
        <Suspense fallback={null}>
          <Component {...props} />
        </Suspense>
      </ScreenLoadBoundary>
    );
  };
}

export const ChatRoom = onDemand(() => import('./room/ChatRoom').then((m) => m.ChatRoom), { dismiss: (p) => p.onBack });
export const ChatSearch = onDemand(() => import('./ChatSearch').then((m) => m.ChatSearch), { dismiss: (p) => p.onBack });
export const NewDmSheet = onDemand(() => import('./NewDmSheet').then((m) => m.NewDmSheet), { dismiss: (p) => p.onClose });
export const SettingsPanel = onDemand(() => import('./SettingsPanel').then((m) => m.SettingsPanel), {
  dismiss: (p) => p.onClose,
});
export const UpdateBanner = onDemand(() => import('./UpdateBanner').then((m) => m.UpdateBanner));
export const ImageLightbox = onDemand(() => import('./room/ImageLightbox').then((m) => m.ImageLightbox), {
  dismiss: (p) => p.onClose,
});
export const VideoPlayer = onDemand(() => import('./room/VideoPlayer').then((m) => m.VideoPlayer), {
  dismiss: (p) => p.onClose,
});
export const ReportDialog = onDemand(() => import('./room/ReportDialog').then((m) => m.ReportDialog), {
  dismiss: (p) => p.onClose,
});

export const RoomMenu = onDemand(() => import('./RoomMenu').then((m) => m.RoomMenu), { dismiss: (p) => p.onClose });
export const ConfirmDialog = onDemand(() => import('./ConfirmDialog').then((m) => m.ConfirmDialog), {
  dismiss: (p) => () => p.onAnswer(false),
});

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
