import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const { host, save, copy } = vi.hoisted(() => ({ host: { inShell: true }, save: vi.fn(), copy: vi.fn() }));
vi.mock('../../shell', () => ({
  get inShell() {
    return host.inShell;
  },
}));
vi.mock('./mediaSave', async (importOriginal) => ({
  ...(await importOriginal<typeof import('./mediaSave')>()),
  saveImage: (...a: unknown[]) => save(...a),
  copyImage: (...a: unknown[]) => copy(...a),
}));

import { ImageLightbox, noteMs, stripIndex } from './ImageLightbox';

const images = [
  { url: 'https://m/1.jpg', alt: '첨부 이미지 확대' },
  { url: 'https://m/2.jpg', alt: '첨부 이미지 확대' },
  { url: 'https://m/3.jpg', alt: '첨부 이미지 확대' },
];

beforeEach(() => {
  host.inShell = true;
  save.mockReset();
  copy.mockReset();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('stripIndex', () => {
  it.each([
    [0, 400, 3, 0],
    [590, 400, 3, 1],
    [610, 400, 3, 2],
    [5000, 400, 3, 2],
    [-30, 400, 3, 0],
    [100, 0, 3, null],
  ])('offset %i of width %i over %i images → %s', (offset, width, count, index) => {
    expect(stripIndex(offset, width, count)).toBe(index);
  });
});

describe('ImageLightbox', () => {
  it('counts only several images; a scroll of the strip moves the counter', () => {
    const { unmount } = render(<ImageLightbox images={images.slice(0, 1)} roomKind="global" onClose={vi.fn()} />);
    expect(document.querySelector('.qb-lightbox__counter')).toBeNull();
    unmount();
    render(<ImageLightbox images={images} roomKind="global" onClose={vi.fn()} />);
    expect(screen.getByText('1 / 3')).toBeInTheDocument();
    const strip = document.querySelector<HTMLElement>('.qb-lightbox__scroller')!;
    Object.defineProperty(strip, 'clientWidth', { value: 400, configurable: true });
    strip.scrollLeft = 800;
    fireEvent.scroll(strip);
    expect(screen.getByText('3 / 3')).toBeInTheDocument();
  });

  it('stops the page from scrolling while open and restores what was there', () => {
    document.body.style.overflow = 'scroll';
    const { unmount } = render(<ImageLightbox images={images} roomKind="global" onClose={vi.fn()} />);
    expect(document.body.style.overflow).toBe('hidden');
    unmount();
    expect(document.body.style.overflow).toBe('scroll');
    document.body.style.overflow = '';
  });

  it('saves the shown image once at a time; the note goes after 2,500 ms', async () => {
    vi.useFakeTimers();
    let finish!: (v: string) => void;
    save.mockReturnValue(new Promise((r) => (finish = r)));
    const onClose = vi.fn();
    render(<ImageLightbox images={images} roomKind="group" onClose={onClose} />);
    const saveButton = screen.getByRole('button', { name: '이미지 저장' });
    fireEvent.click(saveButton);
    expect(saveButton).toBeDisabled();
    expect(screen.getByRole('button', { name: '이미지 복사' })).toBeDisabled();
    fireEvent.click(saveButton);
    expect(save).toHaveBeenCalledTimes(1);
    expect(save).toHaveBeenCalledWith('https://m/1.jpg');
    await act(async () => finish('saved'));
    expect(screen.getByRole('status')).toHaveTextContent('저장했어요');
    expect(onClose).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(noteMs - 1));
    expect(screen.getByRole('status')).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByRole('status')).toBeNull();
  });

  it.each([
    ['save', 'canceled', null],
    ['save', new Error('disk'), '저장하지 못했어요'],
    ['copy', undefined, '복사했어요'],
    ['copy', new Error('no'), '복사하지 못했어요'],
  ] as const)('%s answering %s shows %s', async (kind, answer, note) => {
    const fn = kind === 'save' ? save : copy;
    if (answer instanceof Error) fn.mockRejectedValue(answer);
    else fn.mockResolvedValue(answer);
    render(<ImageLightbox images={images} roomKind="dm" onClose={vi.fn()} />);
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: kind === 'save' ? '이미지 저장' : '이미지 복사' }));
    });
    if (note) expect(screen.getByRole('status')).toHaveTextContent(note);
    else expect(screen.queryByRole('status')).toBeNull();
  });

  it('outside the host offers no save or copy', () => {
    host.inShell = false;
    render(<ImageLightbox images={images} roomKind="dm" onClose={vi.fn()} />);
    expect(screen.queryByRole('button', { name: '이미지 저장' })).toBeNull();
  });

  it('closes on Escape, a click on it and its close button, and gives the focus back', () => {
    const opener = document.createElement('button');
    document.body.appendChild(opener);
    opener.focus();
    const onClose = vi.fn();
    const { unmount } = render(<ImageLightbox images={images} roomKind="dm" onClose={onClose} />);
    expect(screen.getByRole('button', { name: '닫기' })).toHaveFocus();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    fireEvent.click(screen.getAllByAltText('첨부 이미지 확대')[0]);
    fireEvent.click(screen.getByRole('button', { name: '닫기' }));
    fireEvent.click(screen.getByRole('button', { name: '이미지 저장' }).parentElement!);
    expect(onClose).toHaveBeenCalledTimes(3);
    unmount();
    expect(opener).toHaveFocus();
    opener.remove();
  });
});
