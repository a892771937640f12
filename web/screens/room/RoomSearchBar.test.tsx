import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { RoomSearchBar } from './RoomSearchBar';

describe('RoomSearchBar', () => {
  const props = { value: '', onChange: vi.fn(), onSubmit: vi.fn(), onClose: vi.fn(), onPrev: vi.fn(), onNext: vi.fn() };

  it('submits with Enter but not while a syllable is composed', () => {
    const onSubmit = vi.fn();
    render(<RoomSearchBar {...props} onSubmit={onSubmit} />);
    const input = screen.getByRole('textbox', { name: '이 방에서 검색' });
    expect(input).toHaveFocus();
    fireEvent.keyDown(input, { key: 'Enter', isComposing: true });
    expect(onSubmit).not.toHaveBeenCalled();
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(onSubmit).toHaveBeenCalledOnce();
  });

  it.each([
    [{ cur: 2, total: 17, capped: false }, false, '3/17', true],
    [{ cur: 0, total: 0, capped: false }, false, '결과 없음', false],
    [{ cur: 0, total: 200, capped: true }, true, '1/200', false],
  ])('count %j busy=%s shows %s', (count, busy, text, navEnabled) => {
    render(<RoomSearchBar {...props} count={count} busy={busy} />);
    expect(screen.getByText(text)).toBeInTheDocument();
    expect(screen.queryByText('최근 200개까지만 찾았어요') !== null).toBe(count.capped);
    expect(screen.getByRole('button', { name: '이전(더 과거) 결과' }).hasAttribute('disabled')).toBe(!navEnabled);
    expect(screen.getByRole('button', { name: '다음(더 최신) 결과' }).hasAttribute('disabled')).toBe(!navEnabled);
  });
});
