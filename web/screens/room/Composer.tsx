// The input bar at the foot of a room: text with "@" mentions, up to five images, replies,
// and sending with one idempotency key per message across retries and soft-warning confirms.
import { useEffect, useId, useRef, useState, type ClipboardEvent, type DragEvent, type FormEvent, type JSX, type KeyboardEvent } from 'react';
import type { Profile } from '../../service/apiClient';
import type { ChatMessage } from '../../service/chatRecords';
import { chatApi } from '../../service/chatApi';
import { useAuth } from '../../service/session';
import { AttachmentPreviews, AttachIcon, MentionList, mentionOptionId, ReplyBar, SendIcon } from './ComposerParts';
import { uploadImages } from './imageCompression';
import { collectMentions } from './messageTokens';
import {
  canSendMessage,
  completeSentMessage,
  isNotMemberError,
  lengthCounterFrom,
  maxAttachments,
  maxMessageLength,
  newClientMsgId,
  retryOffered,
  sendMessage,
  toReplyRef,
  type SendErrorKind,
} from './sendMessage';
import { acceptedImageTypes, useAttachments, type Attachment } from './useAttachments';
import { useAutoGrow } from './useAutoGrow';
import { useMentionPicker } from './useMentionPicker';

export type ComposerStatus = 'idle' | 'sending' | 'failed' | 'soft_warn';

export interface ComposerProps {
  roomId: string;
  onSent: (message: Partial<ChatMessage>) => void;
  sender?: Profile | null;
  replyTarget?: ChatMessage | null;
  onClearReply?: () => void;
  onNotMember?: () => void;
  /** The member's own messages as they arrive live, each batch a new list. */
  delivered?: readonly Partial<ChatMessage>[];
}

/** What identifies one message to the service: a changed draft is another message. */
function draftSignature(content: string, attachments: readonly Attachment[], replySeq: number | null): string {
  return JSON.stringify([content, attachments.map((a) => a.url), replySeq]);
}

export function Composer({
  roomId,
  onSent,
  sender,
  replyTarget,
  onClearReply,
  onNotMember,
  delivered,
}: ComposerProps): JSX.Element {
  const { token } = useAuth();
  const [text, setTextState] = useState('');
  const [status, setStatus] = useState<ComposerStatus>('idle');
  const [hint, setHint] = useState('');
  const [errorKind, setErrorKind] = useState<SendErrorKind | null>(null);

  const inputRef = useRef<HTMLTextAreaElement>(null);
  const mentionListId = `${useId()}mentions`;
  const fileRef = useRef<HTMLInputElement>(null);
  // Mirrors of the state for the asynchronous steps, which must see the latest values.
  const textRef = useRef('');
  const sendingRef = useRef(false);
  const pending = useRef<{ id: string; signature: string } | null>(null);
  const warned = useRef<string | null>(null);
  const composing = useRef(false);
  const mounted = useRef(true);
  // The stored copy of the pending message, when it came live while its answer was outstanding.
  const arrived = useRef<Partial<ChatMessage> | null>(null);

  const setText = (value: string) => {
    textRef.current = value;
    setTextState(value);
  };

  useAutoGrow(inputRef, text);

  const focusInput = () => inputRef.current?.focus();

  useEffect(() => {
    inputRef.current?.focus();
  }, [replyTarget]);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const fail = (message: string) => {
    setHint(message);
    setErrorKind(null);
    setStatus('failed');
  };
  const { attachments, attachmentsRef, uploaded, addFiles, removeAttachment, removeSent } = useAttachments(fail, inputRef);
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
      setStatus('idle');
      setErrorKind(null);
      setHint('');
      warned.current = null;
    }
    if (composing.current) return;
    lookUpMentions(value, caret ?? value.length);
  };

  /** What was sent leaves the composer; text typed and pictures added meanwhile stay. */
  const settle = (raw: string, batch: readonly Attachment[]) => {
    const now = textRef.current;
    setText(now === raw ? '' : now.startsWith(raw) ? now.slice(raw.length).replace(/^\s+/, '') : now);
    setStatus('idle');
    setHint('');
    setErrorKind(null);
    pending.current = null;
    arrived.current = null;
    warned.current = null;
    setPicked([]);
    removeSent(batch);
    focusInput();
  };

  const settleRef = useRef(settle);
  settleRef.current = settle;
  const onSentRef = useRef(onSent);
  onSentRef.current = onSent;
  const draftRef = useRef((): string => '');
  draftRef.current = () =>
    draftSignature(textRef.current.trim(), attachmentsRef.current, replyTarget ? replyTarget.seq : null);

  useEffect(() => {
    const id = pending.current?.id;
    const stored = id === undefined ? undefined : delivered?.find((m) => m.client_msg_id === id);
    if (!stored || !pending.current) return;
    if (sendingRef.current) {
      arrived.current = stored;
      return;
    }
    // A draft edited since the failed attempt is another message; it keeps its text.
    const unchanged = pending.current.signature === draftRef.current();
    pending.current = null;
    if (!unchanged) return;
    onSentRef.current(stored);
    settleRef.current(textRef.current, attachmentsRef.current);
  }, [delivered, attachmentsRef]);

  const send = async (force = false) => {
    const raw = textRef.current;
    const content = raw.trim();
    const batch = attachmentsRef.current;
    if (!token || sendingRef.current || !canSendMessage(content, batch.length, false)) return;
    const signature = draftSignature(content, batch, replyTarget ? replyTarget.seq : null);
    if (force && warned.current !== signature) force = false;
    if (!pending.current || pending.current.signature !== signature) {
      pending.current = { id: newClientMsgId(), signature };
      arrived.current = null;
    }
    const clientMsgId = pending.current.id;
    sendingRef.current = true;
    setStatus('sending');
    try {
      const missing = batch.filter((a) => !uploaded.current.has(a.url));
      if (missing.length > 0) {
        try {
          const entries = await uploadImages(chatApi, token, missing.map((a) => a.image));
          missing.forEach((a, i) => uploaded.current.set(a.url, entries[i]));
        } catch (error) {
          if (isNotMemberError(error)) onNotMember?.();
          setHint((error as Error)?.message || '사진 업로드에 실패했어요. 잠시 후 다시 시도해주세요.');
          setErrorKind('generic');
          setStatus('failed');
          focusInput();
          return;
        }
      }
      const media = batch.map((a) => uploaded.current.get(a.url)!).filter(Boolean);
      const mentions = collectMentions(content, pickedRef.current);
      const replyTo = replyTarget ? toReplyRef(replyTarget) : null;
      const outcome = await sendMessage(chatApi, token, { content, clientMsgId, roomId, mentions, media, replyTo, force });
      if (!mounted.current) return;
      if (outcome.kind === 'soft_warn') {
        warned.current = signature;
        setHint(outcome.hint || '전송이 보류되었습니다.');
        setErrorKind(null);
        setStatus('soft_warn');
        focusInput();
        return;
      }
      if (outcome.kind === 'error' && arrived.current?.client_msg_id === clientMsgId) {
        // The answer was lost but the message is stored: it went out.
        onSent(arrived.current);
        settle(raw, batch);
        return;
      }
      if (outcome.kind === 'error') {
        if (outcome.status === 403 && outcome.code === 'not_room_member') onNotMember?.();
        setHint(outcome.classification.message);
        setErrorKind(outcome.classification.kind);
        setStatus('failed');
        focusInput();
        return;
      }
      onSent(completeSentMessage(outcome.message, { clientMsgId, roomId, sender, content, media, mentions, replyTo }));
      settle(raw, batch);
    } finally {
      sendingRef.current = false;
    }
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.nativeEvent.isComposing || composing.current) return;
    if (onListKey(e)) return;
    if (e.key === 'Enter' && !e.shiftKey) {
      e.preventDefault();
      void send();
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
    void send();
  };

  const sending = status === 'sending';
  const trimmedLength = text.trim().length;

  return (
    <form className="composer" onSubmit={onSubmit} onDrop={onDrop} onDragOver={(e) => e.preventDefault()}>
      {replyTarget && <ReplyBar target={replyTarget} onClear={onClearReply} />}
      {attachments.length > 0 && <AttachmentPreviews attachments={attachments} onRemove={removeAttachment} />}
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
            <button type="button" className="composer__confirm" onClick={() => void send(true)}>
              그래도 전송
            </button>
          </>
        ) : status === 'failed' && retryOffered(errorKind) ? (
          <button type="button" className="composer__retry" onClick={() => void send()}>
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
