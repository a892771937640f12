// The input bar at the foot of a room: text with "@" mentions, up to five images, replies,
// and sending with one idempotency key per message across retries and soft-warning confirms.
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type ClipboardEvent,
  type DragEvent,
  type FormEvent,
  type JSX,
  type KeyboardEvent,
  type RefObject,
} from 'react';
import type { Profile } from '../service/apiClient';
import type { ChatMessage, MediaItem, MentionRef } from '../service/chatRecords';
import { roomKindOf } from '../service/rooms';
import { chatApi } from '../service/chatApi';
import { useAuth } from '../service/session';
import { Glyph } from './Glyph';
import { compressImage, uploadImages, type CompressedImage } from './imageCompression';
import { collectMentions, mentionQueryAt } from './messageTokens';
import {
  canSendMessage,
  completeSentMessage,
  isNotMemberError,
  lengthCounterFrom,
  maxAttachments,
  maxMessageLength,
  maxPickedMentions,
  newClientMsgId,
  replyPreviewText,
  retryOffered,
  sendMessage,
  toReplyRef,
  type SendErrorKind,
} from './sendMessage';

export type ComposerStatus = 'idle' | 'sending' | 'failed' | 'soft_warn';

export const acceptedImageTypes = ['image/jpeg', 'image/png', 'image/webp'] as const;
export const mentionListSize = 8;
export const mentionLookupDelayMs = 150;
export const inputMaxHeightPx = 120;

export interface ComposerProps {
  roomId: string;
  onSent: (message: Partial<ChatMessage>) => void;
  sender?: Profile | null;
  replyTarget?: ChatMessage | null;
  onClearReply?: () => void;
  onNotMember?: () => void;
}

interface Attachment {
  image: CompressedImage;
  url: string;
}

interface PickList {
  at: number;
  users: MentionRef[];
  index: number;
}

export function useAutoGrow(ref: RefObject<HTMLTextAreaElement | null>, text: string, max = inputMaxHeightPx): void {
  const grow = useCallback(() => {
    const el = ref.current;
    if (!el) return;
    el.style.height = 'auto';
    const wanted = el.scrollHeight + (el.offsetHeight - el.clientHeight);
    el.style.height = `${Math.min(wanted, max)}px`;
    el.style.overflowY = wanted > max ? 'auto' : 'hidden';
  }, [ref, max]);
  useLayoutEffect(grow, [grow, text]);
  useEffect(() => {
    window.addEventListener('resize', grow);
    return () => window.removeEventListener('resize', grow);
  }, [grow]);
}

/** What identifies one message to the service: a changed draft is another message. */
function draftSignature(content: string, attachments: readonly Attachment[], replySeq: number | null): string {
  return JSON.stringify([content, attachments.map((a) => a.url), replySeq]);
}

function AttachIcon(): JSX.Element {
  return (
    <svg width="20" height="20" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true" focusable="false">
      <path d="M21 15v4a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2v-4" />
      <path d="m17 8-5-5-5 5" />
      <path d="M12 3v12" />
    </svg>
  );
}

function SendIcon(): JSX.Element {
  return (
    <svg width="20" height="20" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true" focusable="false">
      <path d="M14.54 21.69a.5.5 0 0 0 .94-.03l6.5-19a.5.5 0 0 0-.64-.64l-19 6.5a.5.5 0 0 0-.03.94l7.93 3.18a2 2 0 0 1 1.11 1.11z" />
      <path d="m21.85 2.15-10.94 10.94" />
    </svg>
  );
}

export function Composer({ roomId, onSent, sender, replyTarget, onClearReply, onNotMember }: ComposerProps): JSX.Element {
  const { token } = useAuth();
  const [text, setTextState] = useState('');
  const [status, setStatus] = useState<ComposerStatus>('idle');
  const [hint, setHint] = useState('');
  const [errorKind, setErrorKind] = useState<SendErrorKind | null>(null);
  const [attachments, setAttachmentsState] = useState<Attachment[]>([]);
  const [picked, setPickedState] = useState<MentionRef[]>([]);
  const [pickList, setPickList] = useState<PickList | null>(null);

  const inputRef = useRef<HTMLTextAreaElement>(null);
  const fileRef = useRef<HTMLInputElement>(null);
  // Mirrors of the state for the asynchronous steps, which must see the latest values.
  const textRef = useRef('');
  const attachmentsRef = useRef<Attachment[]>([]);
  const pickedRef = useRef<MentionRef[]>([]);
  const sendingRef = useRef(false);
  const pending = useRef<{ id: string; signature: string } | null>(null);
  const warned = useRef<string | null>(null);
  const uploaded = useRef(new Map<string, MediaItem>());
  const composing = useRef(false);
  const lookupCounter = useRef(0);
  const lookupTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const mounted = useRef(true);

  const setText = (value: string) => {
    textRef.current = value;
    setTextState(value);
  };
  const setAttachments = (next: Attachment[]) => {
    attachmentsRef.current = next;
    setAttachmentsState(next);
  };
  const setPicked = (next: MentionRef[]) => {
    pickedRef.current = next;
    setPickedState(next);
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
      if (lookupTimer.current) clearTimeout(lookupTimer.current);
      for (const a of attachmentsRef.current) URL.revokeObjectURL(a.url);
    };
  }, []);

  const fail = (message: string) => {
    setHint(message);
    setErrorKind(null);
    setStatus('failed');
  };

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

  const pick = (user: MentionRef) => {
    const list = pickList;
    const el = inputRef.current;
    if (!list) return;
    const value = textRef.current;
    const caret = el?.selectionStart ?? value.length;
    const insert = `@${user.nickname} `;
    const next = value.slice(0, list.at) + insert + value.slice(Math.max(caret, list.at));
    setText(next);
    const current = pickedRef.current;
    if (!current.some((m) => m.userId === user.userId) && current.length < maxPickedMentions) {
      setPicked([...current, user]);
    }
    closeMentions();
    const pos = list.at + insert.length;
    requestAnimationFrame(() => {
      const input = inputRef.current;
      if (!input) return;
      input.focus();
      input.setSelectionRange(pos, pos);
    });
  };

  const send = async (force = false) => {
    const raw = textRef.current;
    const content = raw.trim();
    const batch = attachmentsRef.current;
    if (!token || sendingRef.current || !canSendMessage(content, batch.length, false)) return;
    const signature = draftSignature(content, batch, replyTarget ? replyTarget.seq : null);
    if (force && warned.current !== signature) force = false;
    if (!pending.current || pending.current.signature !== signature) {
      pending.current = { id: newClientMsgId(), signature };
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
      if (outcome.kind === 'error') {
        if (outcome.status === 403 && outcome.code === 'not_room_member') onNotMember?.();
        setHint(outcome.classification.message);
        setErrorKind(outcome.classification.kind);
        setStatus('failed');
        focusInput();
        return;
      }
      onSent(completeSentMessage(outcome.message, { clientMsgId, roomId, sender, content, media, mentions, replyTo }));
      // Only what was sent leaves the composer; text typed meanwhile stays.
      const now = textRef.current;
      setText(now === raw ? '' : now.startsWith(raw) ? now.slice(raw.length).replace(/^\s+/, '') : now);
      setStatus('idle');
      setHint('');
      setErrorKind(null);
      pending.current = null;
      warned.current = null;
      setPicked([]);
      const sent = new Set(batch.map((a) => a.url));
      for (const a of batch) {
        uploaded.current.delete(a.url);
        URL.revokeObjectURL(a.url);
      }
      setAttachments(attachmentsRef.current.filter((a) => !sent.has(a.url)));
      focusInput();
    } finally {
      sendingRef.current = false;
    }
  };

  const addFiles = async (files: File[]) => {
    if (files.length === 0) return;
    const accepted = files.filter((f) => (acceptedImageTypes as readonly string[]).includes(f.type));
    if (accepted.length < files.length) fail('jpg·png·webp 이미지만 첨부할 수 있어요');
    if (accepted.length === 0) return;
    // Only as many as still fit are read, one at a time: a folder of large photos must not
    // be decoded all at once.
    const room = Math.max(0, maxAttachments - attachmentsRef.current.length);
    if (accepted.length > room) fail(`사진은 최대 ${maxAttachments}장까지 첨부할 수 있어요`);
    const images: CompressedImage[] = [];
    for (const file of accepted.slice(0, room)) {
      try {
        images.push(await compressImage(file));
      } catch (error) {
        fail((error as Error)?.message || '이미지를 읽지 못했어요');
      }
      if (!mounted.current) return;
    }
    const left = Math.max(0, maxAttachments - attachmentsRef.current.length);
    const added = images.slice(0, left).map((image) => ({ image, url: URL.createObjectURL(image.blob) }));
    if (images.length > left) fail(`사진은 최대 ${maxAttachments}장까지 첨부할 수 있어요`);
    if (added.length > 0) setAttachments([...attachmentsRef.current, ...added]);
  };

  const removeAttachment = (url: string) => {
    URL.revokeObjectURL(url);
    uploaded.current.delete(url);
    setAttachments(attachmentsRef.current.filter((a) => a.url !== url));
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.nativeEvent.isComposing || composing.current) return;
    if (pickList && pickList.users.length > 0) {
      const n = pickList.users.length;
      if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
        e.preventDefault();
        const step = e.key === 'ArrowDown' ? 1 : -1;
        setPickList({ ...pickList, index: (pickList.index + step + n) % n });
        return;
      }
      if (e.key === 'Enter' || e.key === 'Tab') {
        e.preventDefault();
        pick(pickList.users[pickList.index]);
        return;
      }
      if (e.key === 'Escape') {
        e.preventDefault();
        e.stopPropagation();
        closeMentions();
        return;
      }
    }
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
      {replyTarget && (
        <div className="composer-reply">
          <span className="composer-reply__bar" aria-hidden="true" />
          <div className="composer-reply__body">
            <span className="composer-reply__name">{replyTarget.sender_nickname}에게 답장</span>
            <span className="composer-reply__text">{replyPreviewText(replyTarget)}</span>
          </div>
          <button type="button" className="composer-reply__close" aria-label="답장 취소" onClick={onClearReply}>
            <Glyph name="x" size={14} />
          </button>
        </div>
      )}
      {attachments.length > 0 && (
        <div className="composer-previews">
          {attachments.map((a, i) => (
            <div className="composer-preview" key={a.url}>
              <img className="composer-preview__img" src={a.url} alt={`첨부 미리보기 ${i + 1}`} />
              <button
                type="button"
                className="composer-preview__remove"
                aria-label="첨부 삭제"
                onClick={() => removeAttachment(a.url)}
              >
                <Glyph name="x" size={12} />
              </button>
            </div>
          ))}
        </div>
      )}
      {status === 'failed' && hint && (
        <div className="composer__hint composer__hint--error" role="alert">
          {hint}
        </div>
      )}
      {pickList && (
        <ul className="composer-mention" role="listbox">
          {pickList.users.map((u, i) => (
            <li
              key={u.userId}
              role="option"
              aria-selected={i === pickList.index}
              className={i === pickList.index ? 'composer-mention__item composer-mention__item--active' : 'composer-mention__item'}
              onMouseDown={(e) => {
                e.preventDefault();
                pick(u);
              }}
            >
              {u.nickname}
            </li>
          ))}
        </ul>
      )}
      <div className="composer__row">
        <input
          ref={fileRef}
          className="composer__file"
          type="file"
          aria-label="사진 첨부"
          accept={acceptedImageTypes.join(',')}
          multiple
          onChange={(e) => {
            const files = [...(e.target.files ?? [])];
            e.target.value = '';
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
