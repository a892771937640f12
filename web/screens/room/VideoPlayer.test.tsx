import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { VideoPlayer } from './VideoPlayer';
import { deferred } from '../../testing/deferred';

const video = () => document.querySelector<HTMLVideoElement>('.qb-video-player__video')!;

describe('VideoPlayer', () => {
  it('after a failure at 42 s, a retry signs afresh and plays on from 42 s', async () => {
    const resolveUrl = vi.fn().mockResolvedValueOnce('https://m/v.webm?sig=1').mockResolvedValueOnce('https://m/v.webm?sig=2');
    render(<VideoPlayer path="v.webm" resolveUrl={resolveUrl} saveAllowed={false} onClose={vi.fn()} />);
    expect(screen.getByRole('status', { name: '동영상 불러오는 중' })).toHaveTextContent('불러오는 중…');
    await act(async () => undefined);
    expect(video()).toHaveAttribute('src', 'https://m/v.webm?sig=1');
    expect(video()).toHaveFocus();
    Object.defineProperty(video(), 'currentTime', { value: 42, writable: true, configurable: true });
    fireEvent.timeUpdate(video());
    fireEvent.error(video());
    expect(screen.getByRole('alert')).toHaveTextContent('동영상을 재생하지 못했어요.');
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: '다시 시도' }));
    });
    expect(resolveUrl).toHaveBeenCalledTimes(2);
    const again = video();
    expect(again).toHaveAttribute('src', 'https://m/v.webm?sig=2');
    again.currentTime = 0;
    fireEvent.loadedMetadata(again);
    expect(again.currentTime).toBe(42);
  });

  it.each([
    ['no address', async () => null],
    ['a failed signing', async () => Promise.reject(new Error('403'))],
  ])('%s shows the failure with a retry', async (_name, resolve) => {
    render(<VideoPlayer path="v" resolveUrl={resolve} saveAllowed={false} onClose={vi.fn()} />);
    await act(async () => undefined);
    expect(screen.getByRole('alert')).toHaveTextContent('동영상을 재생하지 못했어요.');
    expect(screen.getByRole('button', { name: '다시 시도' })).toBeInTheDocument();
  });

  it('a 0 by 0 picture is an unsupported format, with no retry', async () => {
    render(<VideoPlayer path="a" resolveUrl={async () => 'https://m/a'} saveAllowed={false} onClose={vi.fn()} />);
    await act(async () => undefined);
    fireEvent.loadedData(video());
    expect(screen.getByRole('alert')).toHaveTextContent('이 PC에서는 재생할 수 없는 동영상 형식이에요.');
    expect(screen.queryByRole('button', { name: '다시 시도' })).toBeNull();
  });

  it('an answer for a path it has moved on from, or after closing, is dropped', async () => {
    const first = deferred<string>();
    const second = deferred<string>();
    const resolveUrl = vi.fn((path: string) => (path === 'one' ? first.promise : second.promise));
    const { rerender, unmount } = render(<VideoPlayer path="one" resolveUrl={resolveUrl} saveAllowed={false} onClose={vi.fn()} />);
    rerender(<VideoPlayer path="two" resolveUrl={resolveUrl} saveAllowed={false} onClose={vi.fn()} />);
    await act(async () => first.resolve('https://m/one'));
    expect(video()).toBeNull();
    await act(async () => second.resolve('https://m/two'));
    expect(video()).toHaveAttribute('src', 'https://m/two');
    unmount();
  });

  it('offers the download control and dragging only where saving is allowed', async () => {
    const { unmount } = render(<VideoPlayer path="v" resolveUrl={async () => 'https://m/v'} saveAllowed={false} onClose={vi.fn()} />);
    await act(async () => undefined);
    expect(video().getAttribute('controlslist')).toBe('nodownload');
    expect(video()).toHaveAttribute('draggable', 'false');
    unmount();
    render(<VideoPlayer path="v" resolveUrl={async () => 'https://m/v'} saveAllowed onClose={vi.fn()} />);
    await act(async () => undefined);
    expect(video().getAttribute('controlslist')).toBeNull();
    expect(video()).not.toHaveAttribute('draggable');
  });

  it('Tab goes from the video to its cross and back, past the controls the video draws', async () => {
    render(<VideoPlayer path="v" resolveUrl={async () => 'https://m/v'} saveAllowed={false} onClose={vi.fn()} />);
    await act(async () => undefined);
    const close = screen.getByRole('button', { name: '닫기' });
    for (const [shiftKey, from, to] of [
      [false, video(), close],
      [true, close, video()],
      [true, video(), close],
      [false, close, video()],
    ] as const) {
      expect(from).toHaveFocus();
      expect(fireEvent.keyDown(from, { key: 'Tab', shiftKey }), `shift ${shiftKey}`).toBe(false);
      expect(to).toHaveFocus();
    }
  });

  it('closes on Escape, a click beside the video and its close button, not on the video', async () => {
    const onClose = vi.fn();
    render(<VideoPlayer path="v" resolveUrl={async () => 'https://m/v'} saveAllowed={false} onClose={onClose} />);
    await act(async () => undefined);
    fireEvent.click(video());
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    fireEvent.click(screen.getByRole('dialog', { name: '동영상 재생' }));
    fireEvent.click(screen.getByRole('button', { name: '닫기' }));
    expect(onClose).toHaveBeenCalledTimes(3);
  });
});
