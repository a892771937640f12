// The full-window image viewer: a strip of images, a counter, and saving or copying the shown
// image through the host.
import { useEffect, useRef, useState, type JSX } from 'react';
import type { RoomKind } from '../../service/rooms';
import { inShell } from '../../shell';
import { copyImage, isImageSaveAllowed, noSaveGuard, saveImage } from './mediaSave';
import { MediaOverlay } from './MediaOverlay';

export const noteMs = 2500;

export interface LightboxImage {
  url: string;
  alt: string;
}

export interface ImageLightboxProps {
  images: readonly LightboxImage[];
  initialIndex?: number;
  roomKind: RoomKind;
  onClose: () => void;
}

/** The image a strip scrolled to `offset` shows, kept within the list; null while unmeasured. */
export function stripIndex(offset: number, width: number, count: number): number | null {
  if (!(width > 0) || count <= 0) return null;
  return Math.min(count - 1, Math.max(0, Math.round(offset / width)));
}

export function ImageLightbox({ images, initialIndex = 0, roomKind, onClose }: ImageLightboxProps): JSX.Element {
  const [index, setIndex] = useState(initialIndex);
  const [note, setNote] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const mounted = useRef(true);
  const stripRef = useRef<HTMLDivElement>(null);
  const noteTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    mounted.current = true;
    const body = document.body;
    const overflow = body.style.overflow;
    body.style.overflow = 'hidden';
    return () => {
      mounted.current = false;
      body.style.overflow = overflow;
      if (noteTimer.current) clearTimeout(noteTimer.current);
    };
  }, []);

  useEffect(() => {
    const strip = stripRef.current;
    if (strip && initialIndex > 0) strip.scrollLeft = strip.clientWidth * initialIndex;
    // Only where it opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const showNote = (text: string) => {
    setNote(text);
    if (noteTimer.current) clearTimeout(noteTimer.current);
    noteTimer.current = setTimeout(() => setNote(null), noteMs);
  };

  const act = async (kind: 'save' | 'copy') => {
    if (busyRef.current) return;
    const url = images[index]?.url;
    if (!url) return;
    busyRef.current = true;
    setBusy(true);
    try {
      if (kind === 'save') {
        if ((await saveImage(url)) === 'saved' && mounted.current) showNote('저장했어요');
      } else {
        await copyImage(url);
        if (mounted.current) showNote('복사했어요');
      }
    } catch {
      if (mounted.current) showNote(kind === 'save' ? '저장하지 못했어요' : '복사하지 못했어요');
    } finally {
      busyRef.current = false;
      if (mounted.current) setBusy(false);
    }
  };

  const onScroll = () => {
    const strip = stripRef.current;
    if (!strip) return;
    const next = stripIndex(strip.scrollLeft, strip.clientWidth, images.length);
    if (next !== null) setIndex(next);
  };

  const guard = noSaveGuard(false);
  const showActions = inShell && isImageSaveAllowed(roomKind);
  return (
    <MediaOverlay
      className="qb-lightbox"
      label="이미지 크게 보기"
      saveAllowed={false}
      onClose={onClose}
      actions={
        showActions && (
          <div className="qb-lightbox__actions" onClick={(e) => e.stopPropagation()}>
            <button type="button" className="qb-lightbox__action" disabled={busy} onClick={() => void act('save')}>
              이미지 저장
            </button>
            <button type="button" className="qb-lightbox__action" disabled={busy} onClick={() => void act('copy')}>
              이미지 복사
            </button>
            {note && (
              <span className="qb-lightbox__note" role="status">
                {note}
              </span>
            )}
          </div>
        )
      }
    >
      <div ref={stripRef} className="qb-lightbox__scroller" onScroll={onScroll}>
        {images.map((image, i) => (
          <img
            key={`${i}:${image.url}`}
            className="qb-lightbox__img"
            src={image.url}
            alt={image.alt}
            decoding="async"
            draggable={guard.draggable}
            onDragStart={guard.onDragStart}
          />
        ))}
      </div>
      {images.length > 1 && (
        <div className="qb-lightbox__counter" aria-live="polite">
          {index + 1} / {images.length}
        </div>
      )}
    </MediaOverlay>
  );
}
