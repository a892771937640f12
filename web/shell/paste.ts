// Pictures the host pastes from the clipboard. The engine gives the page no file for a picture
// there, so the host reads it itself, which takes a while. At the key press it has the element
// that has the focus marked with the paste's number; the picture, or the host's refusal of it,
// then goes to that element alone, and only while it is in the page and still that paste's
// target: a room left meanwhile gets nothing, and no other field gets it instead. The host
// reaches these steps through the hook `window.__QB_PASTE__` (src/base/pasted_image.h).
import { base64ToBytes } from './base64';
import { inShell } from './internals';

// The host's refusal of a picture too large to read: in place of the paste, the element that
// asked gets this event, and a handler that takes it shows why.
export const PASTED_IMAGE_TOO_LARGE_EVENT = 'qb-pasted-image-too-large';

export const PASTE_HOOK = '__QB_PASTE__';

/** How a mark ended: its element left the page, a newer paste took over, or the paste came. */
export type PasteMarkEnd = 'gone' | 'replaced' | 'done';

/**
 * What came of a paste: a handler took it; its element took nothing and still has the focus
 * (the host's engine pastes the clipboard's other contents there); or no one is there for it,
 * and nothing is pasted.
 */
export type PasteAnswer = 'taken' | 'declined' | 'gone';

export interface PasteHook {
  /** Marks the focused element; settles when the mark ends, which tells the host to stop a paste no one waits for. */
  mark(paste: number): Promise<PasteMarkEnd>;
  /** The picture, a PNG in base64, as a paste event carrying it as its one file. */
  deliver(paste: number, png: string): PasteAnswer;
  /** The host's refusal of a picture too large to read. */
  refuse(paste: number): PasteAnswer;
  /** No picture after all. */
  release(paste: number): PasteAnswer;
}

interface Mark {
  paste: number;
  target: Element;
  settle: (end: PasteMarkEnd) => void;
  watch: MutationObserver;
}

export function createPasteHook(doc: Document): PasteHook {
  let marked: Mark | null = null;

  const end = (mark: Mark, how: PasteMarkEnd) => {
    if (marked !== mark) return;
    marked = null;
    mark.watch.disconnect();
    mark.settle(how);
  };

  /** The paste's element, its mark ended; null when a newer paste took over or it left the page. */
  const take = (paste: number): Element | null => {
    const mark = marked;
    if (!mark || mark.paste !== paste) return null;
    const there = mark.target.isConnected;
    end(mark, there ? 'done' : 'gone');
    return there ? mark.target : null;
  };

  const leftToEngine = (target: Element): PasteAnswer => (target === doc.activeElement ? 'declined' : 'gone');

  const dispatch = (paste: number, event: () => Event): PasteAnswer => {
    const target = take(paste);
    if (!target) return 'gone';
    return target.dispatchEvent(event()) ? leftToEngine(target) : 'taken';
  };

  return {
    mark(paste) {
      if (marked) end(marked, 'replaced');
      const target = doc.activeElement ?? doc.body;
      if (!target) return Promise.resolve('gone');
      return new Promise((settle) => {
        const mark: Mark = {
          paste,
          target,
          settle,
          watch: new MutationObserver(() => {
            if (!target.isConnected) end(mark, 'gone');
          }),
        };
        // A room that closes takes its composer out of the page: the paste has no one to go to.
        mark.watch.observe(doc, { childList: true, subtree: true });
        marked = mark;
      });
    },
    deliver: (paste, png) =>
      dispatch(paste, () => {
        const data = new DataTransfer();
        data.items.add(new File([base64ToBytes(png)], 'image.png', { type: 'image/png' }));
        return new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true, composed: true });
      }),
    refuse: (paste) =>
      dispatch(paste, () => new Event(PASTED_IMAGE_TOO_LARGE_EVENT, { bubbles: true, cancelable: true, composed: true })),
    release(paste) {
      const target = take(paste);
      return target ? leftToEngine(target) : 'gone';
    },
  };
}

declare global {
  interface Window {
    __QB_PASTE__?: PasteHook;
  }
}

// Only the host calls it, and only inside it is there a host.
if (inShell && !(PASTE_HOOK in window)) {
  Object.defineProperty(window, PASTE_HOOK, { value: Object.freeze(createPasteHook(document)), enumerable: false });
}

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
