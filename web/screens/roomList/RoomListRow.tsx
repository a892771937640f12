import { memo, useEffect, useState, type JSX, type MouseEvent } from 'react';
import type { RoomRow } from '../../service/chatRecords';
import { roomTitle, rowAriaLabel, rowExcerpt, rowUnreadBadge } from '../../service/rooms';
import { Glyph, RoomIcon } from '../common/Glyph';
import { avatarInitial } from '../common/messageFormat';
import { listTime } from './roomListFormat';

export interface RoomListRowProps {
  row: RoomRow;
  pinned: boolean;
  muted: boolean;
  busy: boolean;
  onOpen: (row: RoomRow) => void;
  onMenu: (row: RoomRow, x: number, y: number) => void;
}

function RowAvatar({ row, title }: { row: RoomRow; title: string }): JSX.Element {
  const roomLike = row.kind !== 'dm';
  const image = row.kind === 'dm' ? row.peer?.profileImage || null : null;
  const [failed, setFailed] = useState(false);
  useEffect(() => setFailed(false), [image]);
  return (
    <span className={roomLike ? 'qb-list-row__avatar qb-list-row__avatar--room' : 'qb-list-row__avatar'} aria-hidden="true">
      {roomLike ? (
        <RoomIcon />
      ) : image && !failed ? (
        <img src={image} alt="" role="presentation" loading="lazy" decoding="async" onError={() => setFailed(true)} />
      ) : (
        avatarInitial(title)
      )}
    </span>
  );
}

function RoomListRowView({ row, pinned, muted, busy, onOpen, onMenu }: RoomListRowProps): JSX.Element {
  const title = roomTitle(row);
  const badge = rowUnreadBadge(row);
  const excerpt = rowExcerpt(row)?.trim();
  const time = listTime(row.lastMessage?.created_at);
  const onContextMenu = (e: MouseEvent) => {
    e.preventDefault();
    onMenu(row, e.clientX, e.clientY);
  };
  return (
    <li className="qb-list-row" data-room-id={row.roomId}>
      <button
        type="button"
        className="qb-list-row__btn"
        disabled={busy}
        aria-label={rowAriaLabel(row, time)}
        onClick={() => onOpen(row)}
        onContextMenu={onContextMenu}
      >
        <RowAvatar row={row} title={title} />
        <span className="qb-list-row__main">
          <span className="qb-list-row__namewrap">
            <span className="qb-list-row__name">{title}</span>
            {pinned && (
              <span className="qb-list-row__pin" role="img" aria-label="고정된 대화" title="고정된 대화">
                <Glyph name="pin" size={12} />
              </span>
            )}
            {muted && (
              <span className="qb-list-row__mutemark" role="img" aria-label="알림 끔" title="알림 끔">
                <Glyph name="bell-off" size={12} />
              </span>
            )}
          </span>
          {excerpt ? (
            <span className="qb-list-row__excerpt">{excerpt}</span>
          ) : (
            <span className="qb-list-row__excerpt qb-list-row__excerpt--empty">아직 메시지가 없어요</span>
          )}
        </span>
        <span className="qb-list-row__side">
          {time && <span className="qb-list-row__time">{time}</span>}
          {badge && <span className="qb-list-row__badge">{badge}</span>}
        </span>
      </button>
    </li>
  );
}

export const RoomListRow = memo(RoomListRowView);
