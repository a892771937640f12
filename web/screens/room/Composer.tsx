// The input bar at the foot of a room: text with "@" mentions, up to five images, replies and
// the keys; the room's send (useSend) carries the message out and says when it went out.
import { useEffect, useId, useRef, useState, type ClipboardEvent, type DragEvent, type FormEvent, type JSX, type KeyboardEvent } from 'react';
import type { ChatMessage } from '../../service/chatRecords';
import { useAuth } from '../../service/session';
import { AttachmentPreviews, AttachIcon, MentionList, mentionOptionId, ReplyBar, SendIcon } from './ComposerParts';
import { collectMentions } from './messageTokens';
import { sameDraft, type OwnSendPhase, type SendDraft } from './roomTimeline';
import { canSendMessage, lengthCounterFrom, maxAttachments, maxMessageLength, retryOffered, toReplyRef } from './sendMessage';
import { acceptedImageTypes, useAttachments } from './useAttachments';
import { useAutoGrow } from './useAutoGrow';
import { useMentionPicker } from './useMentionPicker';
import type { RoomSend } from './useSend';

export type ComposerStatus = 'idle' | 'sending' | 'failed' | 'soft_warn';

const statusOf: Record<OwnSendPhase, ComposerStatus> = { sending: 'sending', failed: 'failed', held: 'soft_warn', edited: 'idle' };

export interface ComposerProps {
  roomId: string;
  /** The room's sending of the member's messages. */
  send: RoomSend;
  replyTarget?: ChatMessage | null;
  onClearReply?: () => void;
}

export function Composer({ roomId, send, replyTarget, onClearReply }: ComposerProps): JSX.Element {
  const { token } = useAuth();
  const [text, setTextState] = useState('');
  // Why a picture did not get in; it stands until the next edit or attempt.
  const [notice, setNotice] = useState<string | null>(null);

  const inputRef = useRef<HTMLTextAreaElement>(null);
  const mentionListId = `${useId()}mentions`;
  const fileRef = useRef<HTMLInputElement>(null);
  // Mirror of the text for the asynchronous steps, which must see the latest value.
  const textRef = useRef('');
  const composing = useRef(false);

  const setText = (value: string) => {
    textRef.current = value;
    setTextState(value);
  };

  useAutoGrow(inputRef, text);

  const focusInput = () => inputRef.current?.focus();

  useEffect(() => {
    inputRef.current?.focus();
  }, [replyTarget]);

  const own = send.own;
  const status: ComposerStatus = notice !== null ? 'failed' : own ? statusOf[own.phase] : 'idle';
  const hint = notice ?? own?.hint ?? '';
  const errorKind = notice === null ? (own?.errorKind ?? null) : null;

  const { attachments, attachmentsRef, addFiles, removeAttachment, upload, removeSent } = useAttachments(setNotice, inputRef);
  const { pickList, pickedRef, setPicked, lookUpMentions, pick, onListKey } = useMentionPicker(token, roomId, {
    inputRef,
    current: () => textRef.current,
    setText,
  });

  const handleChange = (value: string, caret: number | null) => {
    const edited = value !== textRef.current;
    setText(value);
    // A held message may be forced only as it was warned about: an edit clears the warning.
    if (status === 'failed' || (status === 'soft_warn' && edited)) {
      setNotice(null);
      send.edited();
    }
    if (composing.current) return;
    lookUpMentions(value, caret ?? value.length);
  };

  /** What was sent leaves the composer; text typed and pictures added meanwhile stay. */
  const settle = (raw: string, urls: readonly string[]) => {
    const now = textRef.current;
    setText(now === raw ? '' : now.startsWith(raw) ? now.slice(raw.length).replace(/^\s+/, '') : now);
    setNotice(null);
    setPicked([]);
    removeSent(urls);
    onClearReply?.();
    focusInput();
  };

  const wentOut = useRef((): void => undefined);
  wentOut.current = () => {
    const sent = send.sent;
    if (!sent) return;
    if (!sent.late) return settle(sent.draft.text, sent.draft.attachments);
    // A draft edited since the failed attempt is another message; it keeps its text.
    const urls = attachmentsRef.current.map((a) => a.url);
    const draft: SendDraft = { text: textRef.current, attachments: urls, replySeq: replyTarget ? replyTarget.seq : null };
    if (sameDraft(sent.draft, draft)) settle(textRef.current, urls);
  };
  const seenSent = useRef(send.sent);
  useEffect(() => {
    if (send.sent === seenSent.current) return;
    seenSent.current = send.sent;
    wentOut.current();
  }, [send.sent]);

  const submit = (force = false) => {
    const batch = attachmentsRef.current;
    const raw = textRef.current;
    const attempt = send.send({
      text: raw,
      attachments: batch.map((a) => a.url),
      upload: (token) => upload(token, batch),
      mentions: collectMentions(raw.trim(), pickedRef.current),
      replyTo: replyTarget ? toReplyRef(replyTarget) : null,
      force,
    });
    if (!attempt) return;
    setNotice(null);
    void attempt.then(() => {
      // What the attempt came to replaces a notice given meanwhile.
      setNotice(null);
      focusInput();
    });
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.nativeEvent.isComposing || composing.current) return;
    if (onListKey(e)) return;
    if (e.key === 'Enter' && !e.shiftKey) {
      e.preventDefault();
      submit();
    }
  };

  const onPaste = (e: ClipboardEvent<HTMLTextAreaElement>) => {
    const files = [...e.clipboardData.items]
      .filter((item) => item.kind === 'file')
      .map((item) => item.getAsFile())
      .filter((f): f is File => f !== null);
    if (files.length === 0) return;
    e.preventDefault();
    void addFiles(files);
  };

  const onDrop = (e: DragEvent<HTMLFormElement>) => {
    e.preventDefault();
    void addFiles([...(e.dataTransfer?.files ?? [])]);
  };

  const onSubmit = (e: FormEvent) => {
    e.preventDefault();
    submit();
  };

  const sending = status === 'sending';
  const trimmedLength = text.trim().length;

  return (
    <form className="composer" onSubmit={onSubmit} onDrop={onDrop} onDragOver={(e) => e.preventDefault()}>
      {replyTarget && <ReplyBar target={replyTarget} onClear={onClearReply} />}
      {attachments.length > 0 && <AttachmentPreviews attachments={attachments} onRemove={removeAttachment} onEmptied={focusInput} />}
      {status === 'failed' && hint && (
        <div className="composer__hint composer__hint--error" role="alert">
          {hint}
        </div>
      )}
      {pickList && <MentionList id={mentionListId} list={pickList} onPick={pick} />}
      <div className="composer__row">
        <input
          ref={fileRef}
          className="composer__file"
          type="file"
          // Reached through the attach button; a Tab stop of its own would be invisible.
          tabIndex={-1}
          aria-label="사진 첨부"
          accept={acceptedImageTypes.join(',')}
          multiple
          onChange={(e) => {
            const files = [...(e.target.files ?? [])];
            e.target.value = '';
            // Back in the text, as after a paste: Enter sends rather than opening the chooser again.
            focusInput();
            void addFiles(files);
          }}
        />
        <button
          type="button"
          className="composer__attach"
          aria-label="사진 첨부 열기"
          title="사진 첨부"
          disabled={sending || attachments.length >= maxAttachments}
          onClick={() => fileRef.current?.click()}
        >
          <AttachIcon />
        </button>
        <textarea
          ref={inputRef}
          className="composer__input"
          rows={1}
          value={text}
          placeholder="메시지를 입력하세요"
          aria-label="메시지 입력"
          // A multi-line text field with a pick list of nicknames: it keeps its own role (no
          // other is allowed on a textarea) and names the list and its highlighted option.
          aria-autocomplete="list"
          aria-controls={pickList ? mentionListId : undefined}
          aria-activedescendant={pickList ? mentionOptionId(mentionListId, pickList.index) : undefined}
          onChange={(e) => handleChange(e.target.value, e.target.selectionStart)}
          onCompositionStart={() => {
            composing.current = true;
          }}
          onCompositionEnd={(e) => {
            composing.current = false;
            const el = e.currentTarget;
            handleChange(el.value, el.selectionStart);
          }}
          onKeyDown={onKeyDown}
          onPaste={onPaste}
        />
        {status === 'soft_warn' ? (
          <>
            <span className="composer__hint" role="alert">
              {hint}
            </span>
            <button type="button" className="composer__confirm" onClick={() => submit(true)}>
              그래도 전송
            </button>
          </>
        ) : status === 'failed' && retryOffered(errorKind) ? (
          <button type="button" className="composer__retry" onClick={() => submit()}>
            재시도
          </button>
        ) : (
          <button
            type="submit"
            className="composer__send"
            aria-label="전송"
            disabled={!canSendMessage(text, attachments.length, sending)}
          >
            <SendIcon />
          </button>
        )}
      </div>
      {trimmedLength >= lengthCounterFrom && (
        <div
          className={trimmedLength > maxMessageLength ? 'composer__count composer__count--over' : 'composer__count'}
          aria-live="polite"
        >
          {trimmedLength}/{maxMessageLength}
        </div>
      )}
    </form>
  );
}
