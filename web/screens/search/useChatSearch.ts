// The chat search's state: the rooms for title matches, one search at a time by generation, and
// more hits one page at a time.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { RoomRow, SearchHit } from '../../service/chatRecords';
import { mergeGroupRooms } from '../../service/rooms';
import { chatApi } from '../../service/chatApi';
import { addRecentSearch, loadRecentSearches, removeRecentSearch } from './recentSearches';
import { searchQueryNotice, validateSearchQuery } from '../common/searchText';
import { loadRoomList } from '../roomList/RoomList';

export const searchPageSize = 20;
export const searchFailedText = '검색에 실패했어요. 잠시 후 다시 시도해 주세요';

function cursorOf(value: unknown): unknown {
  return value === null || value === undefined ? null : value;
}

export interface ChatSearchState {
  input: string;
  setInput: (text: string) => void;
  submitted: string;
  hits: SearchHit[];
  hasMore: boolean;
  searching: boolean;
  loadingMore: boolean;
  error: string | null;
  notice: string | null;
  recent: string[];
  rooms: RoomRow[];
  submit: (text: string) => void;
  loadMore: () => void;
  removeRecent: (query: string) => void;
}

export function useChatSearch(token: string): ChatSearchState {
  const [input, setInputText] = useState('');
  const [submitted, setSubmitted] = useState('');
  const [hits, setHits] = useState<SearchHit[]>([]);
  const [cursor, setCursor] = useState<unknown>(null);
  const [searching, setSearching] = useState(false);
  const [loadingMore, setLoadingMore] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [recent, setRecent] = useState<string[]>(loadRecentSearches);
  const [rooms, setRooms] = useState<RoomRow[]>([]);

  // The truth for the callbacks; the states above only draw it. A scroll between an answer and
  // its render must already see the new cursor, or the same page would be asked for twice.
  const generation = useRef(0);
  const moreRunning = useRef(false);
  const unmounted = useRef(false);
  const tokenRef = useRef(token);
  tokenRef.current = token;
  const submittedRef = useRef('');
  const cursorRef = useRef<unknown>(null);
  const recentRef = useRef(recent);

  const putCursor = useCallback((value: unknown) => {
    cursorRef.current = cursorOf(value);
    setCursor(cursorRef.current);
  }, []);
  const putRecent = useCallback((list: string[]) => {
    recentRef.current = list;
    setRecent(list);
  }, []);

  useEffect(() => {
    unmounted.current = false;
    void loadRoomList(token).then(
      (result) => {
        if (!unmounted.current) setRooms(mergeGroupRooms(result.items, result.groupRooms));
      },
      () => {},
    );
    return () => {
      unmounted.current = true;
    };
  }, [token]);

  const setInput = useCallback((text: string) => {
    setInputText(text);
    setNotice(null);
  }, []);

  const submit = useCallback((text: string) => {
    const check = validateSearchQuery(text);
    if (!check.ok) {
      setNotice(searchQueryNotice(check.reason));
      return;
    }
    const { q } = check;
    setNotice(null);
    setError(null);
    setSearching(true);
    setSubmitted(q);
    submittedRef.current = q;
    generation.current += 1;
    const mine = generation.current;
    moreRunning.current = false;
    setLoadingMore(false);
    chatApi.searchChatMessages(tokenRef.current, { q, limit: searchPageSize }).then(
      (page) => {
        if (unmounted.current || mine !== generation.current) return;
        setHits(page?.items ?? []);
        putCursor(page?.nextCursor);
        putRecent(addRecentSearch(q, recentRef.current));
        setSearching(false);
      },
      () => {
        if (unmounted.current || mine !== generation.current) return;
        setHits([]);
        putCursor(null);
        setError(searchFailedText);
        setSearching(false);
      },
    );
  }, [putCursor, putRecent]);

  const loadMore = useCallback(() => {
    const q = submittedRef.current;
    const before = cursorRef.current;
    if (before === null || moreRunning.current || q === '') return;
    moreRunning.current = true;
    setLoadingMore(true);
    const mine = generation.current;
    chatApi.searchChatMessages(tokenRef.current, { q, limit: searchPageSize, before }).then(
      (page) => {
        if (unmounted.current || mine !== generation.current) return;
        setHits((old) => [...old, ...(page?.items ?? [])]);
        putCursor(page?.nextCursor);
        moreRunning.current = false;
        setLoadingMore(false);
      },
      () => {
        // The cursor stays, so the next scroll near the end tries again.
        if (unmounted.current || mine !== generation.current) return;
        moreRunning.current = false;
        setLoadingMore(false);
      },
    );
  }, [putCursor]);

  const removeRecent = useCallback((query: string) => {
    putRecent(removeRecentSearch(query, recentRef.current));
  }, [putRecent]);

  return {
    input,
    setInput,
    submitted,
    hits,
    hasMore: cursor !== null,
    searching,
    loadingMore,
    error,
    notice,
    recent,
    rooms,
    submit,
    loadMore,
    removeRecent,
  };
}
