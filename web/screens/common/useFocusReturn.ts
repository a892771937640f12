// Gives the keyboard focus back to where it belongs once what held it goes away (an overlay, a
// menu, a question, a view), so the next Tab goes on from there instead of from the top of the
// page. Every screen gives the focus back through this hook.
import { useCallback, useEffect, useMemo, useReducer, useRef } from 'react';

/**
 * Where the focus goes back to, looked up afresh at each try since the element may be drawn anew
 * in between: the element; undefined while it is not drawn yet; null once it is gone.
 */
export type FocusTarget = () => HTMLElement | null | undefined;

export interface FocusReturn {
  /**
   * Gives the focus to the target now, and after the owner's next commits while the target cannot
   * take it yet (not drawn yet, disabled while its request runs) or lost it to the page on the way
   * (a row that a pin moves). It stops once the target has the focus, is gone, or the member has
   * put the focus somewhere else.
   */
  to(target: FocusTarget): void;
  /** Gives the focus back to what held it when the owner mounted: the control that opened it. */
  back(): void;
}

export interface FocusReturnOptions {
  /** On unmounting, the opener gets the focus back when the focus has fallen to the page. */
  onUnmount?: boolean;
}

type Outcome = 'done' | 'wait';

function canTakeFocus(el: HTMLElement): boolean {
  return !(el as HTMLButtonElement).disabled;
}

function onPage(): boolean {
  const now = document.activeElement;
  return now === null || now === document.body;
}

/** One try: `force` takes the focus from wherever it is, as when the owner itself gives it back. */
function tryFocus(target: FocusTarget, force: boolean): Outcome {
  const el = target();
  const now = document.activeElement;
  if (el === null || (el !== undefined && !el.isConnected)) return 'done';
  // Once the member has put the focus somewhere else, it stays there.
  if (!force && !onPage() && now !== el) return 'done';
  if (el === undefined || !canTakeFocus(el)) return 'wait';
  if (now !== el) el.focus();
  return 'done';
}

export function useFocusReturn({ onUnmount = false }: FocusReturnOptions = {}): FocusReturn {
  const pending = useRef<FocusTarget | null>(null);
  const opener = useRef<HTMLElement | null>(null);
  // A return asks for one more commit, after which it is checked whatever the caller commits.
  const [, nudge] = useReducer((n: number) => n + 1, 0);

  useEffect(() => {
    const target = pending.current;
    if (target && tryFocus(target, false) === 'done') pending.current = null;
  });

  const to = useCallback((target: FocusTarget) => {
    pending.current = target;
    tryFocus(target, true);
    nudge();
  }, []);

  const back = useCallback(() => {
    const before = opener.current;
    if (before) to(() => before);
  }, [to]);

  useEffect(() => {
    const now = document.activeElement;
    opener.current = now instanceof HTMLElement && now !== document.body ? now : null;
    return () => {
      const before = opener.current;
      if (onUnmount && before) tryFocus(() => before, false);
    };
  }, [onUnmount]);

  return useMemo(() => ({ to, back }), [to, back]);
}
