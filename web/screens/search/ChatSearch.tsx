// The all-rooms search: rooms by title, messages by text, more hits as the results scroll, and
// the last searches while nothing is searched.
import { useCallback, useEffect, useLayoutEffect, useRef, type JSX } from 'react';
import type { RoomRow, SearchHit } from '../../service/chatRecords';
import { roomTitle } from '../../service/rooms';
import { Glyph, RoomIcon } from '../common/Glyph';
import { HighlightedText } from '../common/HighlightedText';
import { SearchField } from '../common/SearchField';
import { avatarInitial } from '../common/messageFormat';
import { hitSelection, mediaBadge, resolveResultRoom, roomMatchSelection, roomTitleMatches } from './chatSearchModel';
import { listTime } from '../roomList/RoomList';
import { searchExcerpt } from '../common/searchText';
import { useChatSearch } from './useChatSearch';

/** A room picked in the chat search: a room match, or a message hit with its seq. */
export interface RoomSelection {
  roomId: string;
  peerNickname?: string;
  roomName?: string;
  jumpSeq?: number;
}
import '../../styles/search.css';

export interface ChatSearchProps {
  token: string;
  onBack: () => void;
  onOpenRoom: (selection: RoomSelection) => void;
  onOpenMessage: (selection: RoomSelection) => void;
}

/** How near the end of the results (px) the next page is asked for. */
export const loadMoreEdgePx = 120;

function nearEnd(el: HTMLElement): boolean {
  return el.scrollHeight - el.scrollTop - el.clientHeight <= loadMoreEdgePx;
}

function RoomMatch({ row, q, onOpen }: { row: RoomRow; q: string; onOpen: (row: RoomRow) => void }): JSX.Element {
  const title = roomTitle(row);
  return (
    <li>
      <button type="button" className="qb-chat-search__room" aria-label={`${title} 열기`} onClick={() => onOpen(row)}>
        <span className="qb-chat-search__avatar" aria-hidden="true">
          {row.kind === 'dm' ? avatarInitial(title) : <RoomIcon size={16} />}
        </span>
        <span className="qb-chat-search__roomtitle">
          <HighlightedText text={title} q={q} />
        </span>
      </button>
    </li>
  );
}

function MessageHit({ hit, rooms, q, onOpen }: { hit: SearchHit; rooms: RoomRow[]; q: string; onOpen: (hit: SearchHit) => void }): JSX.Element {
  const roomName = resolveResultRoom(hit.room_id, rooms).title;
  const sender = hit.sender_nickname || '회원';
  const badge = mediaBadge(hit.has_media, hit.media_kind);
  const excerpt = searchExcerpt(hit.content, q);
  return (
    <li>
      <button type="button" className="qb-chat-search__msg" aria-label={`${roomName} ${sender} 메시지로 이동`} onClick={() => onOpen(hit)}>
        <span className="qb-chat-search__msgtop">
          <span className="qb-chat-search__msgroom">
            <HighlightedText text={roomName} q={q} />
          </span>
          <span className="qb-chat-search__msgtime">{listTime(hit.created_at)}</span>
        </span>
        <span className="qb-chat-search__msgsender">{sender}</span>
        <span className="qb-chat-search__msgexcerpt">
          {badge && <span className="qb-chat-search__badge">{badge} </span>}
          {excerpt !== '' && <HighlightedText text={excerpt} q={q} />}
        </span>
      </button>
    </li>
  );
}

export function ChatSearch({ token, onBack, onOpenRoom, onOpenMessage }: ChatSearchProps): JSX.Element {
  const s = useChatSearch(token);
  const inputRef = useRef<HTMLInputElement>(null);
  const resultsRef = useRef<HTMLDivElement>(null);

  useEffect(() => inputRef.current?.focus(), []);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || e.defaultPrevented || e.isComposing) return;
      e.preventDefault();
      onBack();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onBack]);

  const { loadMore } = s;
  const checkEnd = useCallback(() => {
    const el = resultsRef.current;
    if (el && nearEnd(el)) loadMore();
  }, [loadMore]);

  // A page that does not fill the results, or a window made taller, asks for the next at once.
  // A failed page changes no hits, so it waits for the next scroll instead of retrying here.
  useLayoutEffect(checkEnd, [checkEnd, s.hits, s.hasMore]);
  useEffect(() => {
    window.addEventListener('resize', checkEnd);
    return () => window.removeEventListener('resize', checkEnd);
  }, [checkEnd]);

  const openRoom = (row: RoomRow) => onOpenRoom(roomMatchSelection(row));
  const openHit = (hit: SearchHit) => onOpenMessage(hitSelection(hit, s.rooms));
  const retry = () => s.submit(s.submitted !== '' ? s.submitted : s.input);
  const searchAgain = (q: string) => {
    s.setInput(q);
    s.submit(q);
  };

  const matches = s.submitted !== '' ? roomTitleMatches(s.rooms, s.submitted) : [];
  const q = s.submitted;

  let content: JSX.Element;
  if (s.searching) {
    content = (
      <div className="qb-chat-search__center" aria-busy="true">
        찾는 중…
      </div>
    );
  } else if (s.error !== null) {
    content = (
      <div className="qb-chat-search__center" role="alert">
        <p className="qb-chat-search__empty">{s.error}</p>
        <button type="button" className="qb-chat-search__retry" aria-label="검색 다시 시도" onClick={retry}>
          다시 시도
        </button>
      </div>
    );
  } else if (q !== '' && matches.length === 0 && s.hits.length === 0) {
    content = (
      <div className="qb-chat-search__center">
        <p className="qb-chat-search__empty">{`'${q}' 에 대한 결과가 없어요`}</p>
      </div>
    );
  } else if (q !== '') {
    content = (
      <div className="qb-chat-search__results" ref={resultsRef} onScroll={checkEnd}>
        {matches.length > 0 && (
          <>
            <div className="qb-chat-search__section">채팅방</div>
            <ul className="qb-chat-search__list">
              {matches.map((row) => (
                <RoomMatch key={row.roomId} row={row} q={q} onOpen={openRoom} />
              ))}
            </ul>
          </>
        )}
        {s.hits.length > 0 && (
          <>
            <div className="qb-chat-search__section">메시지</div>
            <ul className="qb-chat-search__list">
              {s.hits.map((hit) => (
                <MessageHit key={`${hit.room_id}#${hit.seq}`} hit={hit} rooms={s.rooms} q={q} onOpen={openHit} />
              ))}
            </ul>
          </>
        )}
        {s.loadingMore && (
          <div className="qb-chat-search__more" aria-busy="true">
            더 불러오는 중…
          </div>
        )}
      </div>
    );
  } else {
    content = (
      <div className="qb-chat-search__recent">
        {s.recent.length > 0 && (
          <>
            <h2 className="qb-chat-search__recenttitle">최근 검색어</h2>
            <div className="qb-chat-search__chips">
              {s.recent.map((r) => (
                <span key={r} className="qb-chat-search__chip">
                  <button type="button" className="qb-chat-search__chipmain" aria-label={`${r} 다시 검색`} onClick={() => searchAgain(r)}>
                    {r}
                  </button>
                  <button type="button" className="qb-chat-search__chipx" aria-label={`${r} 삭제`} onClick={() => s.removeRecent(r)}>
                    <Glyph name="x" size={12} />
                  </button>
                </span>
              ))}
            </div>
          </>
        )}
      </div>
    );
  }

  return (
    <section className="qb-chat-search" aria-label="채팅 검색">
      <SearchField
        ref={inputRef}
        className="qb-chat-search__bar"
        label="메시지·대화 상대 검색"
        value={s.input}
        onChange={s.setInput}
        onSubmit={() => s.submit(s.input)}
        backLabel="뒤로"
        onBack={onBack}
      />
      {s.notice !== null && <p className="qb-chat-search__notice">{s.notice}</p>}
      {content}
    </section>
  );
}
