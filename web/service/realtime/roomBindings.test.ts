import { makeDrainAfter, makeRoomTokenFetcher, makeSignPaths } from './roomBindings';
import { realtimeOrigin } from '../../testing/serviceAddresses';

const chatApi = vi.hoisted(() => ({
  getChatRealtimeToken: vi.fn(async (_token: string) => ({ token: 'rt', expiresIn: 90 })),
  getChatMessages: vi.fn(async (_token: string, _options: object) => ({ items: [{ seq: 4 }], nextCursor: null })),
  signChatMedia: vi.fn(async (_token: string, _paths: string[], _roomId?: string) => ({ urls: ['u'], thumbUrls: [null] })),
}));
vi.mock('../chatApi', () => ({ chatApi }));

describe('room bindings', () => {
  it.each([
    ['global', 'chat:global', undefined],
    ['dm:a:b', 'chat:dm:a:b', 'dm:a:b'],
    ['group:g', 'chat:group:g', 'group:g'],
  ])('%s: topic %s, room parameter %s', async (roomId, topic, param) => {
    expect(await makeRoomTokenFetcher('tok', roomId)()).toEqual({
      token: 'rt',
      expiresIn: 90,
      channel: topic,
      realtimeUrl: realtimeOrigin,
      realtimeKey: __QB_SETTINGS__.realtime_publishable_key,
    });
    expect(await makeDrainAfter('tok', roomId)(17)).toEqual([{ seq: 4 }]);
    expect(chatApi.getChatMessages).toHaveBeenLastCalledWith('tok', param ? { after: 17, limit: 100, room_id: param } : { after: 17, limit: 100 });
    await makeSignPaths('tok', roomId)(['a.jpg']);
    expect(chatApi.signChatMedia).toHaveBeenLastCalledWith('tok', ['a.jpg'], param);
  });

  it('refuses a room id of unknown form before any request', async () => {
    vi.clearAllMocks();
    await expect(makeRoomTokenFetcher('tok', 'odd-id')()).rejects.toThrow(/unknown room id/);
    await expect(makeDrainAfter('tok', 'odd-id')(17)).rejects.toThrow(/unknown room id/);
    await expect(makeSignPaths('tok', 'odd-id')(['a.jpg'])).rejects.toThrow(/unknown room id/);
    expect(chatApi.getChatRealtimeToken).not.toHaveBeenCalled();
    expect(chatApi.getChatMessages).not.toHaveBeenCalled();
    expect(chatApi.signChatMedia).not.toHaveBeenCalled();
  });

  it('lets request failures through unchanged', async () => {
    const failure = Object.assign(new Error('503'), { status: 503 });
    chatApi.getChatRealtimeToken.mockRejectedValueOnce(failure);
    await expect(makeRoomTokenFetcher('tok', 'global')()).rejects.toBe(failure);
  });
});
