// Parts of a screen that the first view does not need, each in a chunk of its own: fetched when
// first shown, or ahead of time once the page is idle after sign-in. Each screen declares its own
// where it shows them.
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
    if (pending) return pending;
    const attempt: Promise<ComponentType<P>> = load().then(
      (component) => (loaded = component),
      (error: unknown) => {
        // A failure of a fetch that a retry has already replaced leaves the retry's alone.
        if (pending === attempt) {
          pending = null;
          waiting = makeWaiting();
        }
        throw new ChunkLoadError(error);
      },
    );
    pending = attempt;
    return attempt;
  };
  loaders.push(fetchOnce);
  const pick = () => loaded ?? waiting;
  // A retry asks again even while an older fetch (a prefetch begun during the outage) is still
  // out: that one fails with the outage it began in.
  const pickAfresh = () => {
    if (!loaded) {
      pending = null;
      waiting = makeWaiting();
    }
    return pick();
  };
  return function OnDemand(props: P): JSX.Element {
    // The type is chosen once per mount (and per retry): switching from the lazy wrapper to the
    // loaded component on a later render would mount the screen afresh and lose its state.
    const [{ attempt, Component }, setShown] = useState(() => ({ attempt: 0, Component: pick() }));
    const retry = () => setShown((shown) => ({ attempt: shown.attempt + 1, Component: pickAfresh() }));
    return (
      <ScreenLoadBoundary key={attempt} onRetry={retry} onClose={options.dismiss?.(props)}>
        <Suspense fallback={null}>
          <Component {...props} />
        </Suspense>
      </ScreenLoadBoundary>
    );
  };
}

/**
 * Fetches every on-demand part that is not fetched yet, and the parts that those bring with
 * them (a room's overlays are declared inside the room's own chunk).
 */
export async function prefetchScreens(): Promise<void> {
  for (let done = 0; done < loaders.length; ) {
    const next = loaders.slice(done);
    done = loaders.length;
    await Promise.allSettled(next.map((load) => load()));
  }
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
