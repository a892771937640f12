import type { JSX } from 'react';
import { highlightSegments } from './searchText';

/** The text with every occurrence of the query marked. */
export function HighlightedText({ text, q }: { text: string; q: string }): JSX.Element {
  return (
    <>
      {highlightSegments(text, q).map((s, i) =>
        s.hit ? (
          <mark key={i} className="qb-search-hit">
            {s.text}
          </mark>
        ) : (
          s.text
        ),
      )}
    </>
  );
}
