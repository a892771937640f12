import type { JSX } from 'react';
import { Glyph } from '../common/Glyph';

/** The round cross of the full-window overlays; its click never reaches the overlay. */
export function OverlayCloseButton({ onClose }: { onClose: () => void }): JSX.Element {
  return (
    <button
      type="button"
      className="qb-lightbox__close"
      aria-label="닫기"
      onClick={(e) => {
        e.stopPropagation();
        onClose();
      }}
    >
      <Glyph name="x" size={20} />
    </button>
  );
}
