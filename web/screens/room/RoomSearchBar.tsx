// The in-room search bar: the query, its count of hits and the steps between them.
import { useEffect, useRef, type JSX, type KeyboardEvent } from 'react';
import { Glyph } from '../common/Glyph';
import { useFocusReturn } from '../common/useFocusReturn';

export interface RoomSearchCount {
  cur: number;
  total: number;
  capped: boolean;
}

export interface RoomSearchBarProps {
  value: string;
  onChange: (value: string) => void;
  onSubmit: () => void;
  onClose: () => void;
  count?: RoomSearchCount | null;
  onPrev: () => void;
  onNext: () => void;
  busy?: boolean;
  focusTick?: number;
}

export function RoomSearchBar({
  value,
  onChange,
  onSubmit,
  onClose,
  count,
  onPrev,
  onNext,
  busy = false,
  focusTick = 0,
}: RoomSearchBarProps): JSX.Element {
  const inputRef = useRef<HTMLInputElement>(null);
  // Before the input takes the focus: what opened the bar gets it back when it closes.
  useFocusReturn({ onUnmount: true });
  useEffect(() => {
    const input = inputRef.current;
    if (!input) return;
    input.focus();
    input.select();
  }, [focusTick]);
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key !== 'Enter' || e.nativeEvent.isComposing) return;
    e.preventDefault();
    onSubmit();
  };
  const navEnabled = !!count && count.total > 0 && !busy;
  return (
    <div className="qb-room-search">
      <div className="qb-room-search__bar">
        <button type="button" className="qb-room-search__back" aria-label="검색 닫기" onClick={onClose}>
          <Glyph name="chevron-left" size={18} />
        </button>
        <input
          ref={inputRef}
          className="qb-room-search__input"
          type="text"
          value={value}
          placeholder="이 방에서 검색"
          aria-label="이 방에서 검색"
          autoComplete="off"
          spellCheck={false}
          onChange={(e) => onChange(e.target.value)}
          onKeyDown={onKeyDown}
        />
        <button type="button" className="qb-room-search__close" aria-label="검색 취소" onClick={onClose}>
          <Glyph name="x" size={16} />
        </button>
      </div>
      {count && (
        <div className="qb-room-search__count">
          <span className="qb-room-search__counter">
            {count.total > 0 ? `${count.cur + 1}/${count.total}` : '결과 없음'}
          </span>
          {count.capped && <span className="qb-room-search__capped">최근 200개까지만 찾았어요</span>}
          <span className="qb-room-search__nav">
            <button
              type="button"
              className="qb-room-search__navbtn"
              aria-label="이전(더 과거) 결과"
              disabled={!navEnabled}
              onClick={onPrev}
            >
              <Glyph name="chevron-up" size={14} />
            </button>
            <button
              type="button"
              className="qb-room-search__navbtn"
              aria-label="다음(더 최신) 결과"
              disabled={!navEnabled}
              onClick={onNext}
            >
              <Glyph name="chevron-down" size={14} />
            </button>
          </span>
        </div>
      )}
    </div>
  );
}
