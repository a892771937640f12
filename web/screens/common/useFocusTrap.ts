// Keeps the keyboard focus inside a modal overlay while it is mounted and gives it back to
// where it was when the overlay goes away.
import { useEffect, type RefObject } from 'react';
import { useFocusReturn } from './useFocusReturn';

const focusableSelector = 'button, [href], input, select, textarea, [tabindex]:not([tabindex="-1"])';

function radioGroupStop(radio: HTMLInputElement, container: HTMLElement): boolean {
  if (!radio.name) return true;
  const group = [...container.querySelectorAll<HTMLInputElement>('input[type="radio"]')].filter(
    (r) => r.name === radio.name && !r.disabled,
  );
  // Tab reaches a radio group once: at its checked radio, or at its first when none is checked.
  const checked = group.find((r) => r.checked);
  return radio === (checked ?? group[0]);
}

/** The elements that Tab stops at, in document order. */
export function focusableIn(container: HTMLElement): HTMLElement[] {
  return [...container.querySelectorAll<HTMLElement>(focusableSelector)].filter((el) => {
    if (el.hasAttribute('disabled') || el.tabIndex < 0) return false;
    if (el instanceof HTMLInputElement && el.type === 'radio') return radioGroupStop(el, container);
    return true;
  });
}

/**
 * A video or audio that draws its own controls: the engine may keep every key from the page while
 * one of those controls has the focus (Chromium does), Escape among them.
 */
function drawsOwnControls(el: Element | undefined): boolean {
  return el instanceof HTMLMediaElement && el.controls;
}

export function useFocusTrap(ref: RefObject<HTMLElement | null>): void {
  // Before the first control takes the focus below.
  useFocusReturn({ onUnmount: true });
  useEffect(() => {
    const container = ref.current;
    if (!container) return;
    const first = () => focusableIn(container)[0] ?? container;
    first().focus();

    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Tab') return;
      const items = focusableIn(container);
      if (items.length === 0) {
        e.preventDefault();
        return;
      }
      const current = document.activeElement;
      const outside = !(current instanceof Node) || !container.contains(current);
      const at = outside ? -1 : items.indexOf(current as HTMLElement);
      // A control that Tab does not stop at (the container itself, a radio that is not its
      // group's stop) counts by its place in the document: the first stop after it.
      const next =
        outside || at >= 0
          ? at
          : items.findIndex((el) => Boolean(current!.compareDocumentPosition(el) & Node.DOCUMENT_POSITION_FOLLOWING));
      const atFirst = at === 0 || (at < 0 && next === 0);
      const atLast = at === items.length - 1 || (at < 0 && next === -1);
      // Such a media element is one stop: Tab goes past its controls, never into them.
      if (!outside && at >= 0) {
        const to = items[(at + (e.shiftKey ? items.length - 1 : 1)) % items.length];
        if (drawsOwnControls(items[at]) || drawsOwnControls(to)) {
          e.preventDefault();
          to.focus();
          return;
        }
      }
      if (e.shiftKey && (outside || atFirst)) {
        e.preventDefault();
        items[items.length - 1].focus();
      } else if (!e.shiftKey && (outside || atLast)) {
        e.preventDefault();
        items[0].focus();
      }
    };
    // Focus that leaves by any other route (a radio group's own arrow handling, a click on the
    // page behind) is pulled back in.
    const onFocusIn = (e: FocusEvent) => {
      if (e.target instanceof Node && !container.contains(e.target)) first().focus();
    };
    document.addEventListener('keydown', onKey);
    document.addEventListener('focusin', onFocusIn);
    return () => {
      document.removeEventListener('keydown', onKey);
      document.removeEventListener('focusin', onFocusIn);
    };
  }, [ref]);
}
