import { render } from '@testing-library/react';
import { Glyph, type GlyphName } from './Glyph';

describe('Glyph', () => {
  const names: GlyphName[] = [
    'messages-square', 'chevron-left', 'x', 'chevron-up', 'chevron-down', 'search',
    'settings', 'message-circle-plus', 'pin', 'bell-off', 'circle-play', 'heart',
  ];
  it.each(names)('draws the icon %s', (name) => {
    const { container } = render(<Glyph name={name} />);
    const svg = container.querySelector('svg')!;
    expect(svg).toHaveAttribute('data-icon', name);
    expect(svg.querySelectorAll('path, circle').length).toBeGreaterThan(0);
  });

  it.each([
    ['search', 1, 1],
    ['settings', 1, 1],
    ['circle-play', 1, 1],
    ['bell-off', 4, 0],
    ['message-circle-plus', 3, 0],
    ['messages-square', 2, 0],
  ] as const)('%s draws %i paths and %i circles', (name, paths, circles) => {
    const { container } = render(<Glyph name={name} />);
    expect(container.querySelectorAll('path')).toHaveLength(paths);
    expect(container.querySelectorAll('circle')).toHaveLength(circles);
  });

  it('draws a stroked, hidden 24×24 drawing sized and filled as asked', () => {
    const { container } = render(<Glyph name="heart" size={12} filled className="extra" />);
    const svg = container.querySelector('svg')!;
    expect(svg).toHaveAttribute('class', 'qb-glyph extra');
    expect(svg).toHaveAttribute('data-icon', 'heart');
    expect(svg).toHaveAttribute('viewBox', '0 0 24 24');
    expect(svg).toHaveAttribute('width', '12');
    expect(svg).toHaveAttribute('fill', 'currentColor');
    expect(svg).toHaveAttribute('stroke-width', '2');
    expect(svg).toHaveAttribute('aria-hidden', 'true');
    const plain = render(<Glyph name="x" />).container.querySelector('svg')!;
    expect(plain).toHaveAttribute('class', 'qb-glyph');
    expect(plain).toHaveAttribute('fill', 'none');
    expect(plain).toHaveAttribute('width', '20');
  });
});
