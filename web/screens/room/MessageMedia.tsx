import type { JSX } from 'react';
import type { MediaItem } from '../../service/chatRecords';
import { Glyph } from '../common/Glyph';
import { noSaveGuard, type NoSaveGuardProps } from './mediaSave';
import { formatDuration } from '../common/messageFormat';

export type SignPath = (path: string) => string | null | undefined;

export interface MessageMediaProps {
  media: readonly MediaItem[] | null | undefined;
  expired?: boolean;
  signUrl?: SignPath;
  signThumbUrl?: SignPath;
  onImageClick?: (url: string) => void;
  onVideoClick?: (path: string) => void;
  saveAllowed: boolean;
}

function PlayOverlay(): JSX.Element {
  return (
    <span className="msg-media__play" aria-hidden="true">
      <svg width={44} height={44} viewBox="0 0 24 24">
        <circle cx={12} cy={12} r={10} fill="#000" fillOpacity={0.45} stroke="#fff" strokeWidth={1.5} />
        <path d="M10 8 16 12 10 16z" fill="#fff" />
      </svg>
    </span>
  );
}

function dimension(n: number | undefined): number | undefined {
  return typeof n === 'number' && n !== 0 ? n : undefined;
}

/** A picture or a video's poster in the list: its size known ahead, loaded when near. */
function MediaImage({ src, alt, item, guard }: { src: string; alt: string; item: MediaItem; guard: NoSaveGuardProps }): JSX.Element {
  return (
    <img
      className="msg-media__img"
      src={src}
      alt={alt}
      width={dimension(item.width)}
      height={dimension(item.height)}
      loading="lazy"
      decoding="async"
      {...guard}
    />
  );
}

export function MessageMedia({
  media,
  expired,
  signUrl,
  signThumbUrl,
  onImageClick,
  onVideoClick,
  saveAllowed,
}: MessageMediaProps): JSX.Element | null {
  if (!media || media.length === 0) return null;
  if (expired) return <span className="msg-media msg-media--expired">보관 기간이 지난 미디어</span>;
  const guard = noSaveGuard(saveAllowed);
  const thumbOf = (path: string | undefined) => (path ? signThumbUrl?.(path) || signUrl?.(path) || null : null);

  return (
    <span className="msg-media">
      {media.map((item, index) => {
        const key = item.path || String(index);
        if (item.type === 'video') {
          const open = onVideoClick && item.path ? () => onVideoClick(item.path) : undefined;
          if (!item.poster_path) {
            return open ? (
              <button key={key} type="button" className="msg-media__video-static" aria-label="동영상 재생" onClick={open}>
                <Glyph name="circle-play" size={14} /> 동영상
              </button>
            ) : (
              <span key={key} className="msg-media__video-static">
                동영상
              </span>
            );
          }
          const poster = thumbOf(item.poster_path);
          const duration = formatDuration(item.duration);
          const content = (
            <>
              {poster ? (
                <MediaImage src={poster} alt="동영상 미리보기" item={item} guard={guard} />
              ) : (
                <span className="msg-media__pending" role="img" aria-label="동영상 미리보기 불러오는 중" />
              )}
              {open && <PlayOverlay />}
              <span className="msg-media__video-label">{duration || '동영상'}</span>
            </>
          );
          return open ? (
            <button
              key={key}
              type="button"
              className="msg-media__video msg-media__video--btn"
              aria-label={duration ? `동영상 재생, ${duration}` : '동영상 재생'}
              onClick={open}
            >
              {content}
            </button>
          ) : (
            <span key={key} className="msg-media__video">
              {content}
            </span>
          );
        }
        const thumb = thumbOf(item.path);
        if (!thumb) {
          return <span key={key} className="msg-media__pending" role="img" aria-label="이미지 불러오는 중" />;
        }
        return (
          <button
            key={key}
            type="button"
            className="msg-media__btn"
            aria-label="이미지 크게 보기"
            onClick={() => onImageClick?.(signUrl?.(item.path) || thumb)}
          >
            <MediaImage src={thumb} alt="첨부 이미지" item={item} guard={guard} />
          </button>
        );
      })}
    </span>
  );
}
