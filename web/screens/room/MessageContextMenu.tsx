// The menu of one message, opened by a right click at the pointer.
import { useEffect, useRef, type JSX } from 'react';
import type { ChatMessage } from '../../service/chatRecords';
import { chatApi } from '../../service/chatApi';
import type { ContextMenuPosition } from './MessageItem';
import { deleteErrorMessage, deleteQuestion, errorFacts, menuEntries, placeMenu, type MenuEntryId } from './messageMenu';
import { toggleReaction, type ApplyReaction } from './toggleReaction';
import { useMenuKeys } from '../common/useMenuKeys';

export interface MessageContextMenuProps {
  message: ChatMessage;
  position: ContextMenuPosition;
  isOwn: boolean;
  token: string;
  onClose: () => void;
  onReply: (message: ChatMessage) => void;
  onReacted: ApplyReaction;
  onDeleted: (seq: number) => void;
  onReport: (message: ChatMessage) => void;
  onNotice: (text: string) => void;
  onRoomError: (error: unknown) => void;
  onStartDm?: (userId: string, nickname: string) => void;
  /** Asks a yes/no question and resolves true only for yes. */
  confirm: (question: string) => Promise<boolean>;
}

export interface DeleteSteps {
  token: string;
  message: ChatMessage;
  confirm: (question: string) => Promise<boolean>;
  onDeleted: (seq: number) => void;
  onNotice: (text: string) => void;
  onRoomError: (error: unknown) => void;
}

export async function deleteWithQuestion(steps: DeleteSteps): Promise<void> {
  if (!(await steps.confirm(deleteQuestion))) return;
  try {
    const answer = await chatApi.deleteChatMessage(steps.token, steps.message.id);
    steps.onDeleted(typeof answer?.seq === 'number' ? answer.seq : steps.message.seq);
  } catch (error) {
    steps.onNotice(deleteErrorMessage(errorFacts(error).code));
    steps.onRoomError(error);
  }
}

export function MessageContextMenu(props: MessageContextMenuProps): JSX.Element {
  const { message, position, isOwn, onClose } = props;
  const ref = useRef<HTMLDivElement>(null);
  const onCloseRef = useRef(onClose);
  onCloseRef.current = onClose;

  // The row that opened the menu gets the focus back.
  useMenuKeys(ref, onClose);
  useEffect(() => {
    const onPress = (e: MouseEvent) => {
      if (e.target instanceof Node && ref.current?.contains(e.target)) return;
      onCloseRef.current();
    };
    document.addEventListener('mousedown', onPress, true);
    return () => document.removeEventListener('mousedown', onPress, true);
  }, []);

  const place = placeMenu(position, { width: window.innerWidth, height: window.innerHeight });
  const entries = menuEntries(message, { isOwn, canStartDm: !!props.onStartDm });

  const choose = (id: MenuEntryId) => {
    onClose();
    const p = props;
    switch (id) {
      case 'reply':
        p.onReply(message);
        break;
      case 'copy':
        void navigator.clipboard?.writeText(message.content)?.catch(() => undefined);
        break;
      case 'heart':
        void toggleReaction(p.token, message, p.onReacted, p.onNotice, p.onRoomError);
        break;
      case 'dm':
        p.onStartDm?.(message.sender_id, message.sender_nickname);
        break;
      case 'report':
        p.onReport(message);
        break;
      case 'delete':
        void deleteWithQuestion(p);
        break;
    }
  };

  return (
    <div ref={ref} className="msg-menu" role="menu" aria-label="메시지 메뉴" style={{ left: place.left, top: place.top }}>
      {entries.map((entry) => (
        <button
          key={entry.id}
          type="button"
          role="menuitem"
          className={entry.danger ? 'msg-menu__item msg-menu__item--danger' : 'msg-menu__item'}
          onClick={() => choose(entry.id)}
        >
          {entry.label}
        </button>
      ))}
    </div>
  );
}
