// What the room tells the member besides its messages: a short toast, and that a group room
// refused them (reported to the home once).
import { useCallback, useEffect, useRef, useState } from 'react';
import { isNotMemberError } from './sendMessage';

const toastMs = 3200;

export function useRoomNotices(isGroup: boolean, onNotMember: () => void) {
  const [toast, setToast] = useState<string | null>(null);
  const [notMember, setNotMember] = useState(false);
  const toastTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const notMemberReported = useRef(false);
  const onNotMemberRef = useRef(onNotMember);
  onNotMemberRef.current = onNotMember;

  useEffect(
    () => () => {
      if (toastTimer.current) clearTimeout(toastTimer.current);
    },
    [],
  );

  const showToast = useCallback((text: string) => {
    setToast(text);
    if (toastTimer.current) clearTimeout(toastTimer.current);
    toastTimer.current = setTimeout(() => setToast(null), toastMs);
  }, []);

  const markNotMember = useCallback(() => {
    setNotMember(true);
    if (notMemberReported.current) return;
    notMemberReported.current = true;
    onNotMemberRef.current();
  }, []);

  const handleRoomError = useCallback(
    (error: unknown) => {
      if (isGroup && isNotMemberError(error)) markNotMember();
    },
    [isGroup, markNotMember],
  );

  return { toast, showToast, notMember, markNotMember, handleRoomError };
}
