import { memo, type JSX, type KeyboardEvent, type MouseEvent } from 'react';
import type { ChatMessage } from '../../service/chatRecords';
import { hasReactions, isSystemMessage, isSystemSender } from '../../service/messageHelpers';
import { Glyph } from '../common/Glyph';
import { MessageMedia, type SignPath } from './MessageMedia';
import { MessageContent } from './MessageText';
import {
  avatarInitial,
  dateSeparatorLabel,
  formatClockTime,
  quoteExcerptText,
  readReceiptText,
  startsNewDay,
  type ReadDisplayMode,
} from '../common/messageFormat';

export interface ContextMenuPosition {
  x: number;
  y: number;
}

export interface MessageItemProps {
  m: ChatMessage;
  prev?: ChatMessage | null;
  own: boolean;
  readCount?: number | null;
  readDisplayMode: ReadDisplayMode;
  isDmRoom: boolean;
  onMentionClick?: (userId: string, nickname: string) => void;
  signUrl?: SignPath;
  signThumbUrl?: SignPath;
  /** Only forces a redraw when signed addresses change. */
  signVersion?: number;
  isAnchor?: boolean;
  isFlash?: boolean;
  isHit?: boolean;
  isHitDim?: boolean;
  onImageClick?: (url: string) => void;
  onVideoClick?: (path: string) => void;
  onContextMenu?: (message: ChatMessage, position: ContextMenuPosition) => void;
  onToggleReaction?: (message: ChatMessage) => void;
  onQuoteClick?: (seq: number) => void;
  imageSaveAllowed: boolean;
}

const groupWindowMs = 60_000;

function isGrouped(m: ChatMessage, prev: ChatMessage | null | undefined, newDay: boolean): boolean {
  if (!prev || newDay || m.sender_id !== prev.sender_id) return false;
  const diff = Date.parse(m.created_at) - Date.parse(prev.created_at);
  return diff < groupWindowMs;
}

function hitClasses(isFlash?: boolean, isHit?: boolean, isHitDim?: boolean): string {
  let cls = '';
  if (isFlash) cls += ' message--flash';
  if (isHit) cls += ' message--hit';
  else if (isHitDim) cls += ' message--hit-dim';
  return cls;
}

function MessageItemView(props: MessageItemProps): JSX.Element {
  const { m, prev, own, isAnchor, onContextMenu, onToggleReaction, onQuoteClick } = props;
  const newDay = startsNewDay(m.created_at, prev?.created_at, Boolean(prev));
  const lead = (
    <>
      {isAnchor && <li className="msg-unread-divider">여기까지 읽었어요</li>}
      {newDay && <li className="msg-datesep">{dateSeparatorLabel(m.created_at)}</li>}
    </>
  );

  if (!props.isDmRoom && isSystemMessage(m)) {
    return (
      <>
        {lead}
        <li
          data-seq={m.seq}
          className={`msg-system${hitClasses(props.isFlash, props.isHit, props.isHitDim)}`}
          aria-label="시스템 메시지"
          onContextMenu={(e) => e.preventDefault()}
        >
          <span className="msg-system__chip">
            <MessageContent content={m.content} mentions={m.mentions} onMentionClick={props.onMentionClick} />
          </span>
        </li>
      </>
    );
  }

  const grouped = isGrouped(m, prev, newDay);
  const hasMedia = Array.isArray(m.media) && m.media.length > 0;
  const mediaOnly = hasMedia && !m.content && !m.reply_to;
  const side = own ? 'mine' : 'other';

  const reacted = m.reacted === true;
  const reactionCount = typeof m.reaction_count === 'number' ? m.reaction_count : 0;
  const heart =
    onToggleReaction && hasReactions(m) ? (
      <button
        type="button"
        className={`msg-react msg-react--${side}${reacted ? ' msg-react--on' : ''}`}
        aria-label={`${reacted ? '좋아요 취소, 현재 ' : '좋아요, 현재 '}${reactionCount}명`}
        aria-pressed={reacted}
        title={reacted ? '좋아요 취소' : '좋아요'}
        onClick={() => onToggleReaction(m)}
      >
        <span className="msg-react__heart" aria-hidden="true">
          <Glyph name="heart" size={12} filled={reacted} />
        </span>
        <span className="msg-react__count">{reactionCount}</span>
      </button>
    ) : null;

  const quote = m.reply_to ? (
    <button
      type="button"
      className="msg-quote"
      aria-label="원본 메시지로 이동"
      onClick={() => onQuoteClick?.(m.reply_to!.seq)}
    >
      <span className="msg-quote__name">{m.reply_to.sender_nickname}에게 답장</span>
      <span className="msg-quote__text">{quoteExcerptText(m.reply_to)}</span>
      <span className="msg-quote__divider" />
    </button>
  ) : null;

  const media = (
    <MessageMedia
      media={m.media}
      expired={m.media_expired}
      signUrl={props.signUrl}
      signThumbUrl={props.signThumbUrl}
      onImageClick={props.onImageClick}
      onVideoClick={props.onVideoClick}
      saveAllowed={props.imageSaveAllowed}
    />
  );

  const body = mediaOnly ? (
    <span className={own ? 'msg-stack msg-stack--mine' : 'msg-stack'}>{media}</span>
  ) : (
    <span className={`bubble bubble--${side}`}>
      {quote}
      {media}
      <MessageContent content={m.content} mentions={m.mentions} onMentionClick={props.onMentionClick} />
    </span>
  );

  const readText = readReceiptText(props.readDisplayMode, own, props.readCount, isSystemSender(m));
  const meta = (
    <>
      {readText !== null && <span className="msg-readcount">{readText}</span>}
      <span className="msg-time">{formatClockTime(m.created_at)}</span>
    </>
  );

  const classes = `message message--${side}${grouped ? ' message--grouped' : ''}${hitClasses(props.isFlash, props.isHit, props.isHitDim)}`;
  const contextMenu = onContextMenu
    ? (e: MouseEvent) => {
        e.preventDefault();
        onContextMenu(m, { x: e.clientX, y: e.clientY });
      }
    : undefined;
  // The context-menu key and Shift+F10 open the menu at the row's bubble, placed as a click there.
  const menuKey = onContextMenu
    ? (e: KeyboardEvent<HTMLLIElement>) => {
        if (e.target !== e.currentTarget) return;
        if (e.key !== 'ContextMenu' && !(e.key === 'F10' && e.shiftKey)) return;
        e.preventDefault();
        const anchor = e.currentTarget.querySelector('.bubble, .msg-stack') ?? e.currentTarget;
        const box = anchor.getBoundingClientRect();
        onContextMenu(m, { x: Math.round(box.left), y: Math.round(box.bottom) });
      }
    : undefined;

  return (
    <>
      {lead}
      <li
        data-seq={m.seq}
        data-own={own ? 'true' : 'false'}
        className={classes}
        tabIndex={onContextMenu ? 0 : undefined}
        onContextMenu={contextMenu}
        onKeyDown={menuKey}
      >
        {own ? (
          <>
            <span className="msg-bubble-line">
              <span className="msg-meta">{meta}</span>
              {body}
            </span>
            {heart}
          </>
        ) : (
          <>
            <span className="msg-avatar-gutter">
              {!grouped &&
                (m.sender_avatar_url ? (
                  <img className="msg-avatar" src={m.sender_avatar_url} alt="" width={32} height={32} loading="lazy" />
                ) : (
                  <span className="msg-avatar" aria-hidden="true">
                    {avatarInitial(m.sender_nickname)}
                  </span>
                ))}
            </span>
            <span className="msg-other-content">
              {!grouped && (
                <span className="msg-header">
                  <span className="msg-nickname">{m.sender_nickname}</span>
                  {m.sender_weekly_badge && <span className="msg-dna-badge">{m.sender_weekly_badge}</span>}
                </span>
              )}
              <span className="msg-bubble-line">
                <span className="msg-bubble-wrap">
                  {!grouped && !mediaOnly && <span className="msg-tail" aria-hidden="true" />}
                  {body}
                </span>
                <span className="msg-meta msg-meta--other">{meta}</span>
              </span>
              {heart}
            </span>
          </>
        )}
      </li>
    </>
  );
}

export const MessageItem = memo(MessageItemView);
