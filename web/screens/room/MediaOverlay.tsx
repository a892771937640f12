// The full-window frame of the picture viewer and the video player: a modal dialog that keeps the
// focus inside while open and gives it back when closed, closes on Escape, on its round cross and
// on a click beside the media, and offers the page's own menu only where saving is allowed.
import { useRef, type JSX, type ReactNode } from 'react';
import { Glyph } from '../common/Glyph';
import { useEscapeKey } from '../common/useEscapeKey';
import { useFocusTrap } from '../common/useFocusTrap';
import { noSaveGuard } from './mediaSave';

export interface MediaOverlayProps {
  /** The overlay's own class, for its layout inside the frame. */
  className: string;
  label: string;
  saveAllowed: boolean;
  onClose: () => void;
  /** The media: the focus trap's first stop when it can take the focus. */
  children: ReactNode;
  /** What follows the cross, in the Tab order too. */
  actions?: ReactNode;
}

export function MediaOverlay({ className, label, saveAllowed, onClose, children, actions }: MediaOverlayProps): JSX.Element {
  const overlayRef = useRef<HTMLDivElement>(null);
  useFocusTrap(overlayRef);
  useEscapeKey(onClose);
  return (
    <div
      ref={overlayRef}
      className={`qb-media-overlay ${className}`}
      role="dialog"
      aria-modal="true"
      aria-label={label}
      tabIndex={-1}
      onClick={onClose}
      onContextMenu={noSaveGuard(saveAllowed).onContextMenu}
    >
      {children}
      <button
        type="button"
        className="qb-media-overlay__close"
        aria-label="닫기"
        onClick={(e) => {
          // Its click never reaches the overlay.
          e.stopPropagation();
          onClose();
        }}
      >
        <Glyph name="x" size={20} />
      </button>
      {actions}
    </div>
  );
}
