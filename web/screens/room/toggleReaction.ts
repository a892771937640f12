// The heart of a message, toggled optimistically. One toggle per message is in flight at a
// time: a press while the first is unanswered is dropped, so a late failure never rolls back
// a newer state.
import type { ChatMessage } from '../../service/chatRecords';
import { optimisticReaction, reactionErrorMessage } from '../../service/messageHelpers';
import { chatApi } from '../../service/chatApi';
import { errorFacts } from './messageMenu';

export interface ReactionState {
  count: number;
  reacted: boolean;
}

export type ApplyReaction = (messageId: string, state: ReactionState) => void;

const inFlight = new Set<string>();

export async function toggleReaction(
  token: string,
  message: ChatMessage,
  apply: ApplyReaction,
  notice: (text: string) => void,
  roomError?: (error: unknown) => void,
): Promise<void> {
  const id = message.id;
  if (typeof id !== 'string' || id === '' || inFlight.has(id)) return;
  inFlight.add(id);
  const before: ReactionState = {
    count: typeof message.reaction_count === 'number' ? message.reaction_count : 0,
    reacted: message.reacted === true,
  };
  const optimistic = optimisticReaction(message);
  apply(id, optimistic);
  try {
    const answer = await chatApi.toggleChatReaction(token, id);
    apply(id, {
      count: typeof answer?.count === 'number' ? answer.count : optimistic.count,
      reacted: typeof answer?.reacted === 'boolean' ? answer.reacted : optimistic.reacted,
    });
  } catch (error) {
    apply(id, before);
    notice(reactionErrorMessage(errorFacts(error).code));
    roomError?.(error);
  } finally {
    inFlight.delete(id);
  }
}
