import { memo, type JSX, type MouseEvent } from 'react';
import type { MentionRef } from '../../service/chatRecords';
import { inShell, openInBrowser } from '../../shell';
import { messageParts } from './messageTokens';

/** Inside the desktop host a link goes to the system browser; a plain browser follows the anchor. */
export function openMessageLink(url: string, event: Pick<MouseEvent, 'preventDefault'>): void {
  if (!inShell) return;
  event.preventDefault();
  openInBrowser(url).catch((error: unknown) => {
    console.error('[chat] 링크 열기 실패', error);
  });
}

export interface MessageContentProps {
  content: string | null | undefined;
  mentions?: readonly MentionRef[] | null;
  onMentionClick?: (userId: string, nickname: string) => void;
}

function MessageContentView({ content, mentions, onMentionClick }: MessageContentProps): JSX.Element | null {
  if (typeof content !== 'string' || content === '') return null;
  const refs = mentions ?? [];
  const parts = messageParts(content, refs);
  return (
    <>
      {parts.map((part, i) => {
        if (part.type === 'link') {
          return (
            <a
              key={i}
              className="msg-link"
              href={part.href}
              target="_blank"
              rel="noopener noreferrer nofollow"
              onClick={(e) => openMessageLink(part.href, e)}
            >
              {part.value}
            </a>
          );
        }
        if (part.type === 'mention') {
          const nickname = part.value.slice(1);
          const ref = refs.find((m) => m.nickname === nickname);
          if (ref && onMentionClick) {
            return (
              <button
                key={i}
                type="button"
                className="msg-mention msg-mention--btn"
                title={`${nickname}님과 1:1 대화`}
                onClick={() => onMentionClick(ref.userId, nickname)}
              >
                {part.value}
              </button>
            );
          }
          return (
            <span key={i} className="msg-mention">
              {part.value}
            </span>
          );
        }
        return <span key={i}>{part.value}</span>;
      })}
    </>
  );
}

export const MessageContent = memo(MessageContentView);
