// The in-room search bar: the query, its count of hits and the steps between them.
import { useEffect, useRef, type JSX } from 'react';
import { Glyph } from '../common/Glyph';
import { SearchField } from '../common/SearchField';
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
  const navEnabled = !!count && count.total > 0 && !busy;
  return (
    <div className="qb-room-search">
      <SearchField
        ref={inputRef}
        className="qb-room-search__bar"
        label="이 방에서 검색"
        value={value}
        onChange={onChange}
        onSubmit={onSubmit}
        backLabel="검색 닫기"
        onBack={onClose}
      >
        <button type="button" className="qb-room-search__close" aria-label="검색 취소" onClick={onClose}>
          <Glyph name="x" size={16} />
        </button>
      </SearchField>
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
