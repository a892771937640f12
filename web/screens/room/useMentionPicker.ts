// The "@" suggestions of the composer: looked up a moment after typing stops, the newest lookup
// wins, picked with the arrows and Enter or Tab, and remembered for the message's mentions.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent, type RefObject } from 'react';
import { chatApi } from '../../service/chatApi';
import type { MentionRef } from '../../service/chatRecords';
import { roomKindOf } from '../../service/rooms';
import { mentionQueryAt } from './messageTokens';
import { maxPickedMentions } from './sendMessage';

export const mentionListSize = 8;
export const mentionLookupDelayMs = 150;

export interface PickList {
  at: number;
  users: MentionRef[];
  index: number;
}

export interface MentionText {
  inputRef: RefObject<HTMLTextAreaElement | null>;
  /** The text as of now, for the asynchronous steps. */
  current: () => string;
  setText: (value: string) => void;
}

export function useMentionPicker(token: string | null | undefined, roomId: string, text: MentionText) {
  const [pickList, setPickList] = useState<PickList | null>(null);
  const pickedRef = useRef<MentionRef[]>([]);
  const lookupCounter = useRef(0);
  const lookupTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      if (lookupTimer.current) clearTimeout(lookupTimer.current);
    };
  }, []);

  const setPicked = useCallback((next: MentionRef[]) => {
    pickedRef.current = next;
  }, []);

  const closeMentions = () => {
    if (lookupTimer.current) clearTimeout(lookupTimer.current);
    lookupTimer.current = null;
    lookupCounter.current += 1;
    setPickList(null);
  };

  const lookUpMentions = (value: string, caret: number) => {
    const found = mentionQueryAt(value, caret);
    if (!found) {
      closeMentions();
      return;
    }
    if (!token || found.query.trim() === '') {
      // A bare "@" asks for nothing, and answers to the erased word must not reopen the list.
      closeMentions();
      return;
    }
    if (lookupTimer.current) clearTimeout(lookupTimer.current);
    lookupTimer.current = setTimeout(async () => {
      lookupTimer.current = null;
      const mine = ++lookupCounter.current;
      try {
        const room = roomKindOf(roomId) === 'group' ? roomId : undefined;
        const answer = await chatApi.getChatMentionSuggestions(token, found.query, room);
        if (mine !== lookupCounter.current || !mounted.current) return;
        const users = Array.isArray(answer?.users) ? answer.users.slice(0, mentionListSize) : [];
        setPickList(users.length > 0 ? { at: found.at, users, index: 0 } : null);
      } catch {
        // Suggestions are a convenience; a failed lookup shows nothing.
      }
    }, mentionLookupDelayMs);
  };

  const pick = (user: MentionRef) => {
    const list = pickList;
    const el = text.inputRef.current;
    if (!list) return;
    const value = text.current();
    const caret = el?.selectionStart ?? value.length;
    const insert = `@${user.nickname} `;
    text.setText(value.slice(0, list.at) + insert + value.slice(Math.max(caret, list.at)));
    const current = pickedRef.current;
    if (!current.some((m) => m.userId === user.userId) && current.length < maxPickedMentions) {
      setPicked([...current, user]);
    }
    closeMentions();
    const pos = list.at + insert.length;
    requestAnimationFrame(() => {
      const input = text.inputRef.current;
      if (!input) return;
      input.focus();
      input.setSelectionRange(pos, pos);
    });
  };

  /** The list's keys while it is open; true when the key was the list's. */
  const onListKey = (e: KeyboardEvent<HTMLTextAreaElement>): boolean => {
    if (!pickList || pickList.users.length === 0) return false;
    const n = pickList.users.length;
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      const step = e.key === 'ArrowDown' ? 1 : -1;
      setPickList({ ...pickList, index: (pickList.index + step + n) % n });
      return true;
    }
    if (e.key === 'Enter' || e.key === 'Tab') {
      e.preventDefault();
      pick(pickList.users[pickList.index]);
      return true;
    }
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      closeMentions();
      return true;
    }
    return false;
  };

  return { pickList, pickedRef, setPicked, lookUpMentions, pick, onListKey };
}
