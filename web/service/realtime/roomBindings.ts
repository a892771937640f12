// The REST client bound to one room, in the shapes the realtime code and the chat room take.
import type { ChatMessage, SignAnswer } from '../chatRecords';
import { realtimePublishableKey, realtimeServiceUrl } from '../config';
import { roomIdParam, roomQuery, realtimeTopicFor } from '../rooms';
import { chatApi } from '../chatApi';
import type { RealtimeTokenInfo } from './realtimeClient';

export const drainPageLimit = 100;

export function makeRoomTokenFetcher(token: string, roomId: string): () => Promise<RealtimeTokenInfo> {
  return async () => {
    const channel = realtimeTopicFor(roomId);
    const answer = await chatApi.getChatRealtimeToken(token);
    return {
      token: answer.token,
      expiresIn: answer.expiresIn,
      channel,
      realtimeUrl: realtimeServiceUrl,
      realtimeKey: realtimePublishableKey,
    };
  };
}

export function makeDrainAfter(token: string, roomId: string): (afterSeq: number) => Promise<ChatMessage[]> {
  return async (afterSeq) => {
    const room = roomQuery(roomId);
    const page = await chatApi.getChatMessages(token, { after: afterSeq, limit: drainPageLimit, ...room });
    return page.items;
  };
}

export function makeSignPaths(token: string, roomId: string): (paths: string[]) => Promise<SignAnswer> {
  return async (paths) => chatApi.signChatMedia(token, paths, roomIdParam(roomId));
}
