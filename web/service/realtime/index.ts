export { createRealtimeClient, realtimeChannelOptions, realtimeEndpoint } from './realtimeClient';
export type {
  RealtimeChannelLike,
  RealtimeClientFactory,
  RealtimeClientLike,
  RealtimeTokenInfo,
  SubscribeStatus,
} from './realtimeClient';
export { createInboxWatcher } from './inboxWatcher';
export type { InboxRoom, InboxWatcher, InboxWatcherOptions } from './inboxWatcher';
export { createRoomLiveSession } from './roomLiveSession';
export type {
  DrainReason,
  LiveStatus,
  ModeratedEvent,
  ReactionEvent,
  RoomLiveSession,
  RoomLiveSessionOptions,
} from './roomLiveSession';
export { makeDrainAfter, makeRoomTokenFetcher, makeSignPaths } from './roomBindings';
export { followRoom, isRoomFollowed, noteRoomSeen, onRoomSeen } from './roomSeen';
