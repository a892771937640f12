// Turns incoming messages into desktop notifications: one notifier per screen (focus, a seq
// watermark so each message notifies once, grouping by room), and the all-rooms inbox hook.
import { useCallback, useEffect, useMemo, useRef } from 'react';
import type { ChatMessage } from '../service/chatRecords';
import { createInboxWatcher, isRoomFollowed, onRoomSeen, type InboxRoom } from '../service/realtime';
import { makeDrainAfter } from '../service/realtime';
import { realtimePublishableKey, realtimeServiceUrl } from '../service/config';
import { globalRoomId, isDmRoomId, isGroupRoomId, realtimeTopicFor } from '../service/rooms';
import { chatApi } from '../service/chatApi';
import {
  inShell,
  isNotificationPermissionGranted,
  onWindowFocusChanged,
  requestNotificationPermission,
  showSystemNotification,
} from '../shell';
import { decideNotification, groupedBody, nextNotifyGroup, type NotifyGroup, type NotifyInput } from './notifyPolicy';
import { getNotifySettings } from './notifySettings';
import { allMutedRoomIds } from './roomPrefs';

export interface NotifyOptions {
  bypassWatermark?: boolean;
  assumeUnfocused?: boolean;
  roomTitle?: string;
}

export function notificationText(message: Pick<ChatMessage, 'content' | 'media'>): string {
  if (typeof message.content === 'string' && message.content !== '') return message.content;
  const media = Array.isArray(message.media) ? message.media : [];
  if (media.length === 0) return '';
  return media.some((m) => m?.type === 'video') ? '(동영상)' : '(사진)';
}

/** One stable notification id per room, so a room's later notification replaces its earlier one. */
export function notificationIdHash(roomId: string): number {
  let h = 5381;
  for (let i = 0; i < roomId.length; i += 1) h = (h * 33 + roomId.charCodeAt(i)) | 0;
  return h & 0x7fffffff;
}

export function toNotifyInput(message: ChatMessage, selfUserId: string, roomTitle?: string): NotifyInput {
  return {
    roomId: message.room_id,
    senderId: message.sender_id,
    senderNickname: message.sender_nickname,
    text: notificationText(message),
    isMention: (message.mentions ?? []).some((m) => m?.userId === selfUserId),
    isReply: message.reply_to != null && message.reply_to.sender_id === selfUserId,
    roomTitle,
  };
}

export interface Notifier {
  notify(messages: readonly ChatMessage[], options?: NotifyOptions): void;
  seedWatermark(seq: number): void;
  isFocused(): boolean;
}

function seqOf(m: ChatMessage): number {
  return typeof m.seq === 'number' ? m.seq : 0;
}

function pageHasFocus(): boolean {
  try {
    return typeof document !== 'undefined' && typeof document.hasFocus === 'function' ? document.hasFocus() : true;
  } catch {
    return true;
  }
}

export function useNotifier(selfUserId: string): Notifier {
  const focused = useRef<boolean | null>(null);
  if (focused.current === null) focused.current = pageHasFocus();
  const watermark = useRef<number | null>(null);
  const group = useRef<NotifyGroup | null>(null);
  const permissionAsked = useRef(false);
  const self = useRef(selfUserId);
  self.current = selfUserId;

  useEffect(() => {
    const onFocus = () => {
      focused.current = true;
    };
    const onBlur = () => {
      focused.current = false;
    };
    window.addEventListener('focus', onFocus);
    window.addEventListener('blur', onBlur);

    let ended = false;
    let unsubscribe: (() => void) | null = null;
    if (inShell) {
      onWindowFocusChanged((value) => {
        focused.current = value;
      }).then(
        (off) => {
          if (ended) off();
          else unsubscribe = off;
        },
        () => {},
      );
      if (!permissionAsked.current) {
        permissionAsked.current = true;
        isNotificationPermissionGranted()
          .then((granted) => (granted ? undefined : requestNotificationPermission()))
          .catch(() => {});
      }
    }
    return () => {
      ended = true;
      window.removeEventListener('focus', onFocus);
      window.removeEventListener('blur', onBlur);
      unsubscribe?.();
    };
  }, []);

  const notify = useCallback((messages: readonly ChatMessage[], options: NotifyOptions = {}) => {
    if (!messages || messages.length === 0) return;
    let taken: ChatMessage[];
    if (options.bypassWatermark) {
      taken = [...messages].sort((a, b) => seqOf(a) - seqOf(b));
    } else {
      const top = Math.max(0, ...messages.map(seqOf));
      if (watermark.current === null) {
        watermark.current = top;
        return;
      }
      const mark = watermark.current;
      taken = messages.filter((m) => seqOf(m) > mark).sort((a, b) => seqOf(a) - seqOf(b));
      if (top > mark) watermark.current = top;
    }
    if (taken.length === 0) return;

    const settings = getNotifySettings();
    for (const message of taken) {
      const now = Date.now();
      const decision = decideNotification(toNotifyInput(message, self.current, options.roomTitle), {
        now,
        windowFocused: options.assumeUnfocused ? false : focused.current === true,
        snoozeUntil: settings.snoozeUntil,
        globalToastEnabled: settings.globalToastEnabled,
        dmToastEnabled: settings.dmToastEnabled,
        soundEnabled: settings.soundEnabled,
        previewMode: settings.previewMode,
        keywords: settings.keywords,
        selfUserId: self.current,
        mutedRoomIds: allMutedRoomIds(),
      });
      if (!decision.show) continue;
      group.current = nextNotifyGroup(group.current, decision.groupKey, now);
      if (inShell) {
        showSystemNotification({
          id: notificationIdHash(decision.groupKey),
          title: decision.title,
          body: groupedBody(decision.body, group.current),
          silent: !decision.sound,
        }).catch(() => {});
      }
    }
  }, []);

  const seedWatermark = useCallback((seq: number) => {
    watermark.current = watermark.current === null ? seq : Math.max(watermark.current, seq);
  }, []);

  const isFocused = useCallback(() => focused.current === true, []);

  return useMemo(() => ({ notify, seedWatermark, isFocused }), [notify, seedWatermark, isFocused]);
}

function statusOf(error: unknown): unknown {
  return typeof error === 'object' && error !== null ? (error as { status?: unknown }).status : undefined;
}

function lastSeqOf(row: { lastMessage?: { seq?: unknown } | null }): number {
  const seq = row.lastMessage?.seq;
  return typeof seq === 'number' ? seq : 0;
}

/** The rooms the inbox watcher watches: the global room, then group rooms, then one-to-one rooms. */
export async function listInboxRooms(token: string, titles: { current: Map<string, string> }): Promise<InboxRoom[]> {
  const latest = await chatApi.getChatMessages(token, { limit: 1 });
  const globalSeq = Math.max(0, ...(latest.items ?? []).map((m) => (typeof m.seq === 'number' ? m.seq : 0)));
  const rooms: InboxRoom[] = [{ roomId: globalRoomId, topic: realtimeTopicFor(globalRoomId), lastSeq: globalSeq }];

  try {
    const answer = await chatApi.getChatRooms(token);
    const nextTitles = new Map<string, string>();
    for (const row of answer.groupRooms ?? []) {
      if (!isGroupRoomId(row.roomId)) continue;
      rooms.push({ roomId: row.roomId, topic: realtimeTopicFor(row.roomId), lastSeq: lastSeqOf(row), unreadCount: row.unreadCount });
      if (typeof row.name === 'string') nextTitles.set(row.roomId, row.name);
    }
    titles.current = nextTitles;
  } catch (error) {
    const status = statusOf(error);
    if (status !== 404 && status !== 403) throw error;
  }

  try {
    const answer = await chatApi.getDmRooms(token);
    for (const row of answer.items ?? []) {
      if (!isDmRoomId(row.roomId)) continue;
      rooms.push({ roomId: row.roomId, topic: realtimeTopicFor(row.roomId), lastSeq: lastSeqOf(row), unreadCount: row.unreadCount });
    }
  } catch (error) {
    if (statusOf(error) !== 503) throw error;
  }
  return rooms;
}

export interface InboxNotificationOptions {
  token: string;
  selfUserId: string;
  visibleRoomId: string | null;
  onList: boolean;
  onAnyMessage: (roomId: string) => void;
  onSessionExpired: (token: string) => void;
}

export function useInboxNotifications(options: InboxNotificationOptions): void {
  const { token, selfUserId } = options;
  const notifier = useNotifier(selfUserId);
  const latest = useRef(options);
  latest.current = options;
  const notifierRef = useRef(notifier);
  notifierRef.current = notifier;
  const titles = useRef(new Map<string, string>());

  useEffect(() => {
    if (!token) return undefined;
    const watcher = createInboxWatcher({
      fetchToken: async () => {
        const answer = await chatApi.getChatRealtimeToken(token);
        return { token: answer.token, expiresIn: answer.expiresIn, realtimeUrl: realtimeServiceUrl, realtimeKey: realtimePublishableKey };
      },
      listRooms: () => listInboxRooms(token, titles),
      drainAfter: (roomId, seq) => makeDrainAfter(token, roomId)(seq),
      isRoomVisible: (roomId) => roomId === latest.current.visibleRoomId,
      isRoomFollowed,
      onMessages: (roomId, messages) => {
        const current = latest.current;
        current.onAnyMessage(roomId);
        if (roomId === current.visibleRoomId) return;
        if (current.onList && notifierRef.current.isFocused()) return;
        notifierRef.current.notify(messages, {
          assumeUnfocused: true,
          bypassWatermark: true,
          roomTitle: titles.current.get(roomId),
        });
      },
      onSessionExpired: () => latest.current.onSessionExpired(token),
    });
    const offSeen = onRoomSeen((roomId, seq) => watcher.advance(roomId, seq));
    watcher.start();
    return () => {
      offSeen();
      watcher.stop();
    };
  }, [token, selfUserId]);
}
