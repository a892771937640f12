// The full-window video player: plays from a freshly signed address, signs again on a retry
// and resumes where the failed address stopped.
import { useEffect, useRef, useState, type JSX, type SyntheticEvent } from 'react';
import { noSaveGuard } from './mediaSave';
import { MediaOverlay } from './MediaOverlay';

export type VideoStatus = { status: 'loading' } | { status: 'ready'; url: string } | { status: 'failed' } | { status: 'unsupported' };

export interface VideoPlayerProps {
  path: string;
  resolveUrl: (path: string) => Promise<string | null | undefined>;
  saveAllowed: boolean;
  onClose: () => void;
}

/**
 * A click on one of the controls the video draws leaves the focus on that control, where Chromium
 * keeps every key from the page, Escape among them: once the control has acted (a play, a seek, a
 * volume change, fullscreen), the video itself takes the focus back.
 */
function focusOffControls(video: HTMLVideoElement | null): void {
  if (video && document.activeElement === video && !video.matches(':focus')) video.focus();
}

export function VideoPlayer({ path, resolveUrl, saveAllowed, onClose }: VideoPlayerProps): JSX.Element {
  const [state, setState] = useState<VideoStatus>({ status: 'loading' });
  const [retry, setRetry] = useState(0);
  const position = useRef(0);
  const videoRef = useRef<HTMLVideoElement>(null);

  useEffect(() => {
    let current = true;
    setState({ status: 'loading' });
    resolveUrl(path).then(
      (url) => {
        if (current) setState(url ? { status: 'ready', url } : { status: 'failed' });
      },
      () => {
        if (current) setState({ status: 'failed' });
      },
    );
    return () => {
      current = false;
    };
  }, [path, resolveUrl, retry]);

  useEffect(() => {
    if (state.status === 'ready') videoRef.current?.focus();
  }, [state]);

  const onControlUsed = (e: SyntheticEvent<HTMLVideoElement>) => focusOffControls(e.currentTarget);
  useEffect(() => {
    const onFullscreen = () => focusOffControls(videoRef.current);
    document.addEventListener('fullscreenchange', onFullscreen);
    return () => document.removeEventListener('fullscreenchange', onFullscreen);
  }, []);

  const guard = noSaveGuard(saveAllowed);
  const stop = (e: { stopPropagation(): void }) => e.stopPropagation();
  let body: JSX.Element;
  if (state.status === 'ready') {
    body = (
      <video
        ref={videoRef}
        key={state.url}
        className="qb-video-player__video"
        src={state.url}
        tabIndex={0}
        controls
        autoPlay
        playsInline
        controlsList={saveAllowed ? undefined : 'nodownload'}
        draggable={guard.draggable}
        onDragStart={guard.onDragStart}
        onClick={stop}
        onPlay={onControlUsed}
        onPause={onControlUsed}
        onSeeked={onControlUsed}
        onVolumeChange={onControlUsed}
        onRateChange={onControlUsed}
        onTimeUpdate={(e) => {
          position.current = e.currentTarget.currentTime;
        }}
        onLoadedMetadata={(e) => {
          if (position.current > 0) e.currentTarget.currentTime = position.current;
        }}
        onLoadedData={(e) => {
          if (e.currentTarget.videoWidth === 0 && e.currentTarget.videoHeight === 0) setState({ status: 'unsupported' });
        }}
        onError={() => setState({ status: 'failed' })}
      />
    );
  } else if (state.status === 'loading') {
    body = (
      <div className="qb-video-player__status" role="status" aria-label="동영상 불러오는 중">
        불러오는 중…
      </div>
    );
  } else if (state.status === 'unsupported') {
    body = (
      <div className="qb-video-player__failed" role="alert" onClick={stop}>
        이 PC에서는 재생할 수 없는 동영상 형식이에요.
      </div>
    );
  } else {
    body = (
      <div className="qb-video-player__failed" role="alert" onClick={stop}>
        동영상을 재생하지 못했어요.
        <button type="button" className="qb-lightbox__action" onClick={() => setRetry((n) => n + 1)}>
          다시 시도
        </button>
      </div>
    );
  }

  return (
    <MediaOverlay className="qb-video-player" label="동영상 재생" saveAllowed={saveAllowed} onClose={onClose}>
      {body}
    </MediaOverlay>
  );
}
