// The one search field of the screens (the room's search bar, the chat search, the nickname
// search of a new conversation): a text field named by its placeholder, without the browser's
// completion or spelling marks, that hands Enter outside an input-method composition to
// `onSubmit`; a back button may stand before it and other controls after it. The screen that
// shows it gives it the focus, after noting where the focus was.
import type { JSX, KeyboardEvent, ReactNode, Ref } from 'react';
import { Glyph } from './Glyph';

export interface SearchFieldProps {
  ref?: Ref<HTMLInputElement>;
  /** The placeholder, which also names the field. */
  label: string;
  value: string;
  onChange: (value: string) => void;
  onSubmit?: () => void;
  /** A back button before the field, named `backLabel`. */
  onBack?: () => void;
  backLabel?: string;
  /** The bar's own class, for its place on the screen. */
  className: string;
  /** Controls after the field. */
  children?: ReactNode;
}

export function SearchField({ ref, label, value, onChange, onSubmit, onBack, backLabel, className, children }: SearchFieldProps): JSX.Element {
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (!onSubmit || e.key !== 'Enter' || e.nativeEvent.isComposing) return;
    e.preventDefault();
    onSubmit();
  };
  return (
    <div className={`qb-search-field ${className}`}>
      {onBack && (
        <button type="button" className="qb-search-field__back" aria-label={backLabel} onClick={onBack}>
          <Glyph name="chevron-left" size={18} />
        </button>
      )}
      <input
        ref={ref}
        className="qb-search-field__input"
        type="text"
        value={value}
        placeholder={label}
        aria-label={label}
        autoComplete="off"
        spellCheck={false}
        onChange={(e) => onChange(e.target.value)}
        onKeyDown={onKeyDown}
      />
      {children}
    </div>
  );
}
