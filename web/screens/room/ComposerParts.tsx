// The composer's smaller pieces: the reply bar, the picture previews, the "@" list and its icons.
import { useRef, type JSX } from 'react';
import type { ChatMessage, MentionRef } from '../../service/chatRecords';
import { Glyph } from '../common/Glyph';
import { replyPreviewText } from './sendMessage';
import type { Attachment } from './useAttachments';
import type { PickList } from './useMentionPicker';

export function ReplyBar({ target, onClear }: { target: ChatMessage; onClear?: () => void }): JSX.Element {
  return (
    <div className="composer-reply">
      <span className="composer-reply__bar" aria-hidden="true" />
      <div className="composer-reply__body">
        <span className="composer-reply__name">{target.sender_nickname}에게 답장</span>
        <span className="composer-reply__text">{replyPreviewText(target)}</span>
      </div>
      <button type="button" className="composer-reply__close" aria-label="답장 취소" onClick={onClear}>
        <Glyph name="x" size={14} />
      </button>
    </div>
  );
}

/** `onEmptied` takes the focus when the last preview is removed. */
export function AttachmentPreviews({
  attachments,
  onRemove,
  onEmptied,
}: {
  attachments: readonly Attachment[];
  onRemove: (url: string) => void;
  onEmptied: () => void;
}): JSX.Element {
  const listRef = useRef<HTMLDivElement>(null);
  const remove = (index: number) => {
    // The focus moves on before the button goes, so it never falls to the page: to the next
    // preview's button, the previous one's after the last, or back to the text.
    const buttons = [...(listRef.current?.querySelectorAll<HTMLButtonElement>('.composer-preview__remove') ?? [])];
    const next = buttons[index + 1] ?? buttons[index - 1];
    if (next) next.focus();
    else onEmptied();
    onRemove(attachments[index].url);
  };
  return (
    <div className="composer-previews" ref={listRef}>
      {attachments.map((a, i) => (
        <div className="composer-preview" key={a.url}>
          <img className="composer-preview__img" src={a.url} alt={`첨부 미리보기 ${i + 1}`} />
          <button type="button" className="composer-preview__remove" aria-label="첨부 삭제" onClick={() => remove(i)}>
            <Glyph name="x" size={12} />
          </button>
        </div>
      ))}
    </div>
  );
}

/** The id of the list's option at `index`, for the input's active descendant. */
export const mentionOptionId = (listId: string, index: number): string => `${listId}-${index}`;

export function MentionList({
  id,
  list,
  onPick,
}: {
  id: string;
  list: PickList;
  onPick: (user: MentionRef) => void;
}): JSX.Element {
  return (
    <ul id={id} className="composer-mention" role="listbox" aria-label="멘션할 회원">
      {list.users.map((u, i) => (
        <li
          key={u.userId}
          id={mentionOptionId(id, i)}
          role="option"
          aria-selected={i === list.index}
          className={i === list.index ? 'composer-mention__item composer-mention__item--active' : 'composer-mention__item'}
          onMouseDown={(e) => {
            e.preventDefault();
            onPick(u);
          }}
        >
          {u.nickname}
        </li>
      ))}
    </ul>
  );
}

export function AttachIcon(): JSX.Element {
  return (
    <svg width="20" height="20" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true" focusable="false">
      <path d="M21 15v4a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2v-4" />
      <path d="m17 8-5-5-5 5" />
      <path d="M12 3v12" />
    </svg>
  );
}

export function SendIcon(): JSX.Element {
  return (
    <svg width="20" height="20" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true" focusable="false">
      <path d="M14.54 21.69a.5.5 0 0 0 .94-.03l6.5-19a.5.5 0 0 0-.64-.64l-19 6.5a.5.5 0 0 0-.03.94l7.93 3.18a2 2 0 0 1 1.11 1.11z" />
      <path d="m21.85 2.15-10.94 10.94" />
    </svg>
  );
}
