// The new-conversation sheet: nickname suggestions after a pause in typing, one opening at a time.
import { useEffect, useRef, useState, type JSX } from 'react';
import type { MentionRef } from '../../service/chatRecords';
import { chatApi } from '../../service/chatApi';
import { Glyph } from '../common/Glyph';
import { SearchField } from '../common/SearchField';
import { useFocusTrap } from '../common/useFocusTrap';
import { openDm } from './openDm';

export const suggestDelayMs = 150;

export interface NewDmSheetProps {
  token: string;
  onClose: () => void;
  onOpened: (selection: { roomId: string; peerNickname: string }) => void;
}

export function NewDmSheet({ token, onClose, onOpened }: NewDmSheetProps): JSX.Element {
  const [input, setInput] = useState('');
  const [users, setUsers] = useState<MentionRef[] | null>(null);
  const [busy, setBusy] = useState(false);
  // Shown here: the home's own notice would lie under the sheet.
  const [failure, setFailure] = useState<string | null>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  const latestInput = useRef('');
  const busyRef = useRef(false);
  const unmounted = useRef(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const sheetRef = useRef<HTMLDivElement>(null);
  // Before the input's own focus below, which wins over the trap's first control.
  useFocusTrap(sheetRef);

  useEffect(() => {
    unmounted.current = false;
    inputRef.current?.focus();
    return () => {
      unmounted.current = true;
      if (timer.current !== null) clearTimeout(timer.current);
    };
  }, []);

  const change = (text: string) => {
    setInput(text);
    const t = text.trim();
    latestInput.current = t;
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    if (t.length < 2) {
      setUsers(null);
      return;
    }
    timer.current = setTimeout(() => {
      timer.current = null;
      const current = () => !unmounted.current && latestInput.current === t;
      chatApi.getChatMentionSuggestions(token, t).then(
        (answer) => {
          if (current()) setUsers(answer?.users ?? []);
        },
        () => {
          if (current()) setUsers([]);
        },
      );
    }, suggestDelayMs);
  };

  const choose = async (user: MentionRef) => {
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    setFailure(null);
    const result = await openDm(token, user.userId, user.nickname);
    if (unmounted.current) return;
    busyRef.current = false;
    setBusy(false);
    if (result.ok) {
      onOpened(result.selection);
      onClose();
    } else {
      setFailure(result.message);
    }
  };

  let body: JSX.Element;
  if (users === null) body = <p className="qb-sheet__hint">두 글자 이상 입력해 주세요.</p>;
  else if (users.length === 0) body = <p className="qb-sheet__hint">검색 결과가 없어요.</p>;
  else {
    body = (
      <ul className="qb-sheet__list">
        {users.map((u) => (
          <li key={u.userId}>
            <button type="button" className="qb-sheet__user" disabled={busy} onClick={() => void choose(u)}>
              {u.nickname}
            </button>
          </li>
        ))}
      </ul>
    );
  }

  return (
    <div ref={sheetRef} className="qb-sheet" role="dialog" aria-modal="true" aria-label="새 대화">
      <div className="qb-sheet__head">
        <span className="qb-sheet__title">새 대화</span>
        <button type="button" className="qb-sheet__close" aria-label="닫기" onClick={onClose}>
          <Glyph name="x" size={16} />
        </button>
      </div>
      <SearchField ref={inputRef} className="qb-sheet__search" label="닉네임으로 검색" value={input} onChange={change} />
      <div className="qb-sheet__body">
        {failure !== null && (
          <p className="qb-sheet__error" role="alert">
            {failure}
          </p>
        )}
        {body}
      </div>
    </div>
  );
}
