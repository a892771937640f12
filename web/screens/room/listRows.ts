// Reading the rendered list: the rows on screen, one row's offset, and the first visible row.
import { firstRowBelow, visibleRange, type RowBox, type VisibleSeqRange } from './messageListScroll';

function* rowBoxes(el: Element): Generator<RowBox> {
  for (const li of el.querySelectorAll('li[data-seq]')) {
    const rect = li.getBoundingClientRect();
    yield { seq: Number(li.getAttribute('data-seq')), top: rect.top, bottom: rect.bottom };
  }
}

export function visibleSeqRange(el: Element): VisibleSeqRange | null {
  return visibleRange(el.getBoundingClientRect(), rowBoxes(el));
}

export function rowOf(list: HTMLElement, seq: number): HTMLElement | null {
  return list.querySelector<HTMLElement>(`li[data-seq="${seq}"]`);
}

export function rowTopOf(list: HTMLElement, seq: number): number | null {
  const row = rowOf(list, seq);
  return row ? row.offsetTop : null;
}

/** The first message row whose bottom is below the scroll top. */
export function firstVisibleRow(list: HTMLElement): HTMLElement | null {
  const rows = list.children;
  const bottomOf = (i: number) => {
    const el = rows[i] as HTMLElement;
    return el.offsetTop + el.offsetHeight;
  };
  const found = firstRowBelow(rows.length, bottomOf, list.scrollTop);
  if (found < 0) return null;
  for (let i = found; i < rows.length; i++) {
    const el = rows[i] as HTMLElement;
    if (el.hasAttribute('data-seq')) return el;
  }
  return null;
}
