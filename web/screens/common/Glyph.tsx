import type { JSX } from 'react';

// Line icons on a 24×24 grid, drawn with 2-wide strokes in the surrounding text colour.
type GlyphElement =
  | { kind: 'path'; d: string }
  | { kind: 'circle'; cx: number; cy: number; r: number };

const glyphTable = {
  'messages-square': [
    { kind: 'path', d: 'M14 9a2 2 0 0 1-2 2H6l-4 4V4a2 2 0 0 1 2-2h8a2 2 0 0 1 2 2z' },
    { kind: 'path', d: 'M18 9h2a2 2 0 0 1 2 2v11l-4-4h-6a2 2 0 0 1-2-2v-1' },
  ],
  'chevron-left': [{ kind: 'path', d: 'm15 18-6-6 6-6' }],
  x: [
    { kind: 'path', d: 'M18 6 6 18' },
    { kind: 'path', d: 'm6 6 12 12' },
  ],
  'chevron-up': [{ kind: 'path', d: 'm18 15-6-6-6 6' }],
  'chevron-down': [{ kind: 'path', d: 'm6 9 6 6 6-6' }],
  search: [
    { kind: 'path', d: 'm21 21-4.3-4.3' },
    { kind: 'circle', cx: 11, cy: 11, r: 8 },
  ],
  settings: [
    {
      kind: 'path',
      d: 'M12.22 2h-.44a2 2 0 0 0-2 2v.18a2 2 0 0 1-1 1.73l-.43.25a2 2 0 0 1-2 0l-.15-.08a2 2 0 0 0-2.73.73l-.22.38a2 2 0 0 0 .73 2.73l.15.1a2 2 0 0 1 1 1.72v.51a2 2 0 0 1-1 1.74l-.15.09a2 2 0 0 0-.73 2.73l.22.38a2 2 0 0 0 2.73.73l.15-.08a2 2 0 0 1 2 0l.43.25a2 2 0 0 1 1 1.73V20a2 2 0 0 0 2 2h.44a2 2 0 0 0 2-2v-.18a2 2 0 0 1 1-1.73l.43-.25a2 2 0 0 1 2 0l.15.08a2 2 0 0 0 2.73-.73l.22-.39a2 2 0 0 0-.73-2.73l-.15-.08a2 2 0 0 1-1-1.74v-.5a2 2 0 0 1 1-1.74l.15-.09a2 2 0 0 0 .73-2.73l-.22-.38a2 2 0 0 0-2.73-.73l-.15.08a2 2 0 0 1-2 0l-.43-.25a2 2 0 0 1-1-1.73V4a2 2 0 0 0-2-2z',
    },
    { kind: 'circle', cx: 12, cy: 12, r: 3 },
  ],
  'message-circle-plus': [
    { kind: 'path', d: 'M7.9 20A9 9 0 1 0 4 16.1L2 22z' },
    { kind: 'path', d: 'M8 12h8' },
    { kind: 'path', d: 'M12 8v8' },
  ],
  pin: [
    { kind: 'path', d: 'M12 17v5' },
    {
      kind: 'path',
      d: 'M9 10.76a2 2 0 0 1-1.11 1.79l-1.78.9A2 2 0 0 0 5 15.24V16a1 1 0 0 0 1 1h12a1 1 0 0 0 1-1v-.76a2 2 0 0 0-1.11-1.79l-1.78-.9A2 2 0 0 1 15 10.76V7a1 1 0 0 1 1-1 2 2 0 0 0 0-4H8a2 2 0 0 0 0 4 1 1 0 0 1 1 1z',
    },
  ],
  'bell-off': [
    { kind: 'path', d: 'M10.27 21a2 2 0 0 0 3.46 0' },
    { kind: 'path', d: 'M17 17H4a1 1 0 0 1-.74-1.67C4.59 13.96 6 12.5 6 8a6 6 0 0 1 .26-1.74' },
    { kind: 'path', d: 'M8.67 3.06A6 6 0 0 1 18 8c0 2.3.37 3.9.9 5.05' },
    { kind: 'path', d: 'm2 2 20 20' },
  ],
  'circle-play': [
    { kind: 'path', d: 'm10 8 6 4-6 4z' },
    { kind: 'circle', cx: 12, cy: 12, r: 10 },
  ],
  heart: [
    {
      kind: 'path',
      d: 'M19 14c1.49-1.46 3-3.21 3-5.5A5.5 5.5 0 0 0 16.5 3c-1.76 0-3 .5-4.5 2-1.5-1.5-2.74-2-4.5-2A5.5 5.5 0 0 0 2 8.5c0 2.3 1.5 4.05 3 5.5l7 7z',
    },
  ],
} satisfies Record<string, readonly GlyphElement[]>;

export type GlyphName = keyof typeof glyphTable;

export interface GlyphProps {
  name: GlyphName;
  size?: number;
  filled?: boolean;
  className?: string;
}

export function Glyph({ name, size = 20, filled = false, className }: GlyphProps): JSX.Element {
  const elements: readonly GlyphElement[] = glyphTable[name];
  return (
    <svg
      className={className ? `qb-glyph ${className}` : 'qb-glyph'}
      data-icon={name}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill={filled ? 'currentColor' : 'none'}
      stroke="currentColor"
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {elements.map((el, i) =>
        el.kind === 'path' ? <path key={i} d={el.d} /> : <circle key={i} cx={el.cx} cy={el.cy} r={el.r} />,
      )}
    </svg>
  );
}

/** The room mark of the list: the two speech bubbles. */
export function RoomIcon({ size = 20 }: { size?: number }): JSX.Element {
  return <Glyph name="messages-square" size={size} />;
}
