export { createInboxWatcher } from './inboxWatcher';
export type { InboxRoom, InboxWatcher, InboxWatcherOptions } from './inboxWatcher';
export { makeDrainAfter } from './roomBindings';
export { isRoomFollowed, onRoomSeen } from './roomSeen';
