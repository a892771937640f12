// Sending the member's messages: the upload of the pictures and the request, each attempt told
// to the room's timeline model (roomTimeline.ts), which matches it with its live copy and with
// the service's answer and so decides when it went out.
import { useCallback, useEffect, useRef } from 'react';
import type { Profile } from '../../service/apiClient';
import { chatApi } from '../../service/chatApi';
import type { MediaItem, MentionRef, ReplyRef } from '../../service/chatRecords';
import type { OwnSend, OwnSent, RoomTimelineAction, RoomTimelineState } from './roomTimeline';
import { canSendMessage, completeSentMessage, isNotMemberError, newClientMsgId, sendMessage, type SendOutcome } from './sendMessage';

/** What a send needs of the room's timeline model. */
export interface SendModel {
  state: RoomTimelineState;
  /** The state at once, for the asynchronous steps. */
  current(): RoomTimelineState;
  dispatch(action: RoomTimelineAction): void;
}

/** One of the member's messages as the composer hands it over. */
export interface OutgoingMessage {
  /** The composer's text; sent trimmed. */
  text: string;
  /** The preview addresses of its pictures, which identify them. */
  attachments: readonly string[];
  /** Puts the pictures (what an earlier attempt put is not put again). */
  upload(token: string): Promise<MediaItem[]>;
  mentions: MentionRef[];
  replyTo: ReplyRef | null;
  /** Confirms the message the service held with a soft warning. */
  force: boolean;
}

export interface RoomSend {
  own: OwnSend | null;
  sent: OwnSent | null;
  /** Starts an attempt; null when one is out or there is nothing to send. */
  send(message: OutgoingMessage): Promise<void> | null;
  /** The member edited the draft: a failure or a hold shown is put aside. */
  edited(): void;
}

export interface SendOptions {
  token: string;
  roomId: string;
  sender: Profile;
  model: SendModel;
  /** The room refused the member. */
  onNotMember?: () => void;
}

const uploadFailedText = '사진 업로드에 실패했어요. 잠시 후 다시 시도해주세요.';

export function useSend({ token, roomId, sender, model, onNotMember }: SendOptions): RoomSend {
  const { current, dispatch } = model;
  const mounted = useRef(true);
  const notMember = useRef(onNotMember);
  notMember.current = onNotMember;

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const attempt = useCallback(
    async (own: OwnSend, message: OutgoingMessage) => {
      const { clientMsgId, force } = own;
      const answer = (outcome: SendOutcome) => {
        if (mounted.current) dispatch({ type: 'sendAnswer', clientMsgId, outcome });
      };
      let media: MediaItem[];
      try {
        media = await message.upload(token);
      } catch (error) {
        if (isNotMemberError(error)) notMember.current?.();
        answer({ kind: 'error', classification: { kind: 'generic', message: (error as Error)?.message || uploadFailedText } });
        return;
      }
      const content = message.text.trim();
      const { mentions, replyTo } = message;
      const outcome = await sendMessage(chatApi, token, { content, clientMsgId, roomId, mentions, media, replyTo, force });
      if (!mounted.current) return;
      if (outcome.kind === 'error' && outcome.status === 403 && outcome.code === 'not_room_member') notMember.current?.();
      if (outcome.kind === 'sent') {
        const ctx = { clientMsgId, roomId, sender, content, media, mentions, replyTo };
        answer({ kind: 'sent', message: completeSentMessage(outcome.message, ctx) });
      } else answer(outcome);
    },
    [token, roomId, sender, dispatch],
  );

  const send = useCallback(
    (message: OutgoingMessage): Promise<void> | null => {
      const { text, attachments, replyTo, force } = message;
      if (!token || current().ownSend?.phase === 'sending' || !canSendMessage(text, attachments.length, false)) return null;
      const draft = { text, attachments, replySeq: replyTo ? replyTo.seq : null };
      dispatch({ type: 'sendStart', clientMsgId: newClientMsgId(), senderId: sender.user_id, draft, force });
      return attempt(current().ownSend!, message);
    },
    [token, sender.user_id, current, dispatch, attempt],
  );

  const edited = useCallback(() => dispatch({ type: 'sendEdited' }), [dispatch]);

  return { own: model.state.ownSend, sent: model.state.ownSent, send, edited };
}
