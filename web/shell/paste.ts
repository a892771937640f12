// The host's refusal of a picture pasted from the clipboard that is too large to read: in place
// of the paste, the focused element gets this event, and a handler that takes it shows why.
export const PASTED_IMAGE_TOO_LARGE_EVENT = 'qb-pasted-image-too-large';

/** Calls the handler for each refusal at the element; gives the unsubscribe function. */
export function onPastedImageTooLarge(target: EventTarget | null, handler: () => void): () => void {
  if (!target) return () => {};
  const listener = (event: Event) => {
    // Taken: the host pastes nothing else instead.
    event.preventDefault();
    handler();
  };
  target.addEventListener(PASTED_IMAGE_TOO_LARGE_EVENT, listener);
  return () => target.removeEventListener(PASTED_IMAGE_TOO_LARGE_EVENT, listener);
}
