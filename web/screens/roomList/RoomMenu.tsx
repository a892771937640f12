import { useEffect, useRef, type JSX } from 'react';
import { useMenuKeys } from '../common/useMenuKeys';

// The small floating menu of a room row, clamped into the window.
export interface RoomMenuItem {
  key: string;
  label: string;
  danger?: boolean;
  onSelect: () => void;
}

export const roomMenuWidth = 140;
export const roomMenuMargin = 8;

export function clampMenuPosition(x: number, y: number, height: number, viewport = { width: window.innerWidth, height: window.innerHeight }) {
  return {
    left: Math.max(roomMenuMargin, Math.min(x, viewport.width - roomMenuWidth - roomMenuMargin)),
    top: Math.max(roomMenuMargin, Math.min(y, viewport.height - height - roomMenuMargin)),
  };
}

export interface RoomMenuProps {
  x: number;
  y: number;
  height: number;
  label: string;
  items: RoomMenuItem[];
  onClose: () => void;
}

export function RoomMenu({ x, y, height, label, items, onClose }: RoomMenuProps): JSX.Element {
  const panel = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useMenuKeys(panel, onClose);
  useEffect(() => {
    const onPress = (e: MouseEvent) => {
      if (panel.current && e.target instanceof Node && panel.current.contains(e.target)) return;
      closeRef.current();
    };
    window.addEventListener('mousedown', onPress, true);
    return () => window.removeEventListener('mousedown', onPress, true);
  }, []);

  const { left, top } = clampMenuPosition(x, y, height);
  return (
    <div ref={panel} className="qb-menu" role="menu" aria-label={label} style={{ position: 'fixed', left, top }}>
      {items.map((item) => (
        <button
          key={item.key}
          type="button"
          role="menuitem"
          className={item.danger ? 'qb-menu__item qb-menu__item--danger' : 'qb-menu__item'}
          onClick={() => {
            closeRef.current();
            item.onSelect();
          }}
        >
          {item.label}
        </button>
      ))}
    </div>
  );
}
