import { fireEvent, render, screen } from '@testing-library/react';
import { SearchField } from './SearchField';

describe('SearchField', () => {
  it('is a text field named by its placeholder, without completion or spelling marks, with its back button first', () => {
    const onBack = vi.fn();
    const onChange = vi.fn();
    const { container } = render(
      <SearchField className="bar" label="찾기" value="가" onChange={onChange} onBack={onBack} backLabel="뒤로">
        <button type="button">뒤에</button>
      </SearchField>,
    );
    const input = screen.getByRole('textbox', { name: '찾기' });
    expect(input).toHaveAttribute('placeholder', '찾기');
    expect(input).toHaveAttribute('autocomplete', 'off');
    expect(input).toHaveAttribute('spellcheck', 'false');
    expect(container.firstElementChild).toHaveClass('qb-search-field', 'bar');
    expect(screen.getAllByRole('button').map((b) => b.getAttribute('aria-label') ?? b.textContent)).toEqual(['뒤로', '뒤에']);
    fireEvent.change(input, { target: { value: '가나' } });
    expect(onChange).toHaveBeenCalledWith('가나');
    fireEvent.click(screen.getByRole('button', { name: '뒤로' }));
    expect(onBack).toHaveBeenCalledOnce();
  });

  it('hands Enter to onSubmit outside a composition, and leaves it alone without onSubmit', () => {
    const onSubmit = vi.fn();
    const { rerender } = render(<SearchField className="bar" label="찾기" value="" onChange={vi.fn()} onSubmit={onSubmit} />);
    const input = screen.getByRole('textbox', { name: '찾기' });
    expect(fireEvent.keyDown(input, { key: 'Enter', isComposing: true })).toBe(true);
    expect(fireEvent.keyDown(input, { key: 'Enter' })).toBe(false);
    expect(onSubmit).toHaveBeenCalledOnce();
    rerender(<SearchField className="bar" label="찾기" value="" onChange={vi.fn()} />);
    expect(fireEvent.keyDown(input, { key: 'Enter' })).toBe(true);
    expect(screen.queryByRole('button')).toBeNull();
  });
});
