// The one way the screens start a one-to-one conversation.
import { chatApi } from '../../service/chatApi';
import { openDmErrorText } from '../roomList/RoomList';

export type OpenDmResult = { ok: true; selection: { roomId: string; peerNickname: string } } | { ok: false; message: string };

export async function openDm(token: string, userId: string, nickname: string): Promise<OpenDmResult> {
  try {
    const answer = await chatApi.openDmRoom(token, userId);
    const peerNickname = answer?.peer?.nickname ? answer.peer.nickname : nickname;
    return { ok: true, selection: { roomId: answer.roomId, peerNickname } };
  } catch (error) {
    const code = typeof error === 'object' && error !== null ? (error as { code?: unknown }).code : undefined;
    return { ok: false, message: openDmErrorText(code) };
  }
}
