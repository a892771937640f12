import { act, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { useFocusReturn, type FocusReturn } from './useFocusReturn';

/** A row that comes and goes and can be disabled, and a control beside it. */
function Owner({ expose, onUnmount = false }: { expose: (f: FocusReturn, set: (s: RowState) => void) => void; onUnmount?: boolean }) {
  const [row, setRow] = useState<RowState>('absent');
  const focus = useFocusReturn({ onUnmount });
  expose(focus, setRow);
  return (
    <div>
      {row !== 'absent' && (
        <button type="button" disabled={row === 'disabled'}>
          row
        </button>
      )}
      <button type="button">beside</button>
    </div>
  );
}

type RowState = 'absent' | 'disabled' | 'enabled';

const rowTarget = () => screen.queryByRole('button', { name: 'row' }) ?? undefined;

function mount(onUnmount = false) {
  let focus: FocusReturn | null = null;
  let setRow: ((s: RowState) => void) | null = null;
  const view = render(
    <Owner
      onUnmount={onUnmount}
      expose={(f, set) => {
        focus = f;
        setRow = set;
      }}
    />,
  );
  return { view, focus: () => focus!, row: (s: RowState) => act(() => setRow!(s)) };
}

/** The engine's focus on the page, as after the control holding it went away. */
function dropToPage() {
  const spot = document.body.appendChild(document.createElement('button'));
  spot.focus();
  spot.remove();
}

describe('useFocusReturn', () => {
  it('waits for a target that is not drawn yet or disabled, and focuses it once it can take the focus', () => {
    const { focus, row } = mount();
    act(() => focus().to(rowTarget));
    expect(document.activeElement).toBe(document.body);
    row('disabled');
    expect(document.activeElement).toBe(document.body);
    row('enabled');
    expect(screen.getByRole('button', { name: 'row' })).toHaveFocus();
    // Done: the focus falling to the page later is left there.
    dropToPage();
    row('disabled');
    row('enabled');
    expect(document.activeElement).toBe(document.body);
  });

  it.each([
    ['the member put the focus somewhere else', () => screen.getByRole('button', { name: 'beside' }).focus(), 'beside'],
    ['the target is gone', () => undefined, null],
  ])('gives up when %s', (_name, meanwhile, focused) => {
    const { focus, row } = mount();
    row('disabled');
    act(() => focus().to(() => screen.queryByRole('button', { name: 'row' }) ?? null));
    meanwhile();
    row(focused === null ? 'absent' : 'disabled');
    row('enabled');
    expect(document.activeElement).toBe(focused === null ? document.body : screen.getByRole('button', { name: focused }));
  });

  it('takes the focus back from the page after the commit that dropped it', () => {
    const { focus, row } = mount();
    row('enabled');
    act(() => {
      focus().to(rowTarget);
      dropToPage();
    });
    expect(screen.getByRole('button', { name: 'row' })).toHaveFocus();
  });

  it('gives the opener the focus back on unmounting only when it fell to the page, and on back()', () => {
    const opener = document.body.appendChild(document.createElement('button'));
    const other = document.body.appendChild(document.createElement('button'));
    for (const [where, expected] of [
      ['page', opener],
      ['other', other],
    ] as const) {
      opener.focus();
      const { view } = mount(true);
      // The focus inside the owner falls to the page with it; one outside stays where it is.
      (where === 'page' ? screen.getByRole('button', { name: 'beside' }) : other).focus();
      view.unmount();
      expect(document.activeElement, where).toBe(expected);
    }
    opener.focus();
    const { focus } = mount();
    other.focus();
    act(() => focus().back());
    expect(opener).toHaveFocus();
    opener.remove();
    other.remove();
  });
});
