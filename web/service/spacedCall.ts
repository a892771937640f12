// Calls that come in bursts but need only their latest effect: the first runs at once, later
// ones within the spacing are folded into one run when the spacing is over.

export interface SpacedCall {
  call: () => void;
  /** Drops a run that waits for the end of the spacing. */
  cancel: () => void;
}

export function spacedCall(run: () => void, spacingMs: number): SpacedCall {
  let lastRun = Number.NEGATIVE_INFINITY;
  let timer: ReturnType<typeof setTimeout> | null = null;

  const fire = () => {
    timer = null;
    lastRun = Date.now();
    run();
  };

  return {
    call() {
      if (timer !== null) return;
      // Bounded by the spacing, should the clock be set back.
      const wait = Math.min(lastRun + spacingMs - Date.now(), spacingMs);
      if (wait <= 0) fire();
      else timer = setTimeout(fire, wait);
    },
    cancel() {
      if (timer !== null) clearTimeout(timer);
      timer = null;
    },
  };
}
