// Helpers for the integration tests: the stand-in's control interface and a real sign-in.
import { WebSocket } from 'ws';
import { inject } from 'vitest';
import { exchangeTicket } from '../service/apiClient';
import type { RoomRow } from '../service/chatRecords';
import { createRealtimeClient } from '../service/realtime/realtimeClient';
import type { InboxRoom } from '../service/realtime/inboxWatcher';
import { realtimeTopicFor } from '../service/rooms';
import { chatApi } from '../service/chatApi';

export const me = '하늘별';

export async function control<T = Record<string, unknown>>(path: string, body: unknown = {}): Promise<T> {
  const response = await fetch(inject('standin').control + path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  const answer = (await response.json()) as T;
  if (!response.ok) throw new Error(`${path} answered ${response.status}: ${JSON.stringify(answer)}`);
  return answer;
}

/** A real session token: a ticket from the control interface, exchanged as the app does. */
export async function signIn(nickname = me): Promise<string> {
  const { ticket } = await control<{ ticket: string }>('/control/ticket', { user: nickname });
  const answer = await exchangeTicket(ticket);
  if (typeof answer.desktop_jwt !== 'string') throw new Error('exchange gave no token');
  return answer.desktop_jwt;
}

/** Real realtime clients over the `ws` transport (Node has no global WebSocket). */
export const nodeRealtimeClient = (url: string, key: string) => createRealtimeClient(url, key, { transport: WebSocket });

/** The watch list the way the home builds it: the rooms of GET /rooms, newest known seq each. */
export async function inboxRooms(token: string): Promise<InboxRoom[]> {
  const list = await chatApi.getChatRooms(token);
  const rows: RoomRow[] = [...list.items, ...(list.groupRooms ?? [])];
  return rows.map((row) => ({
    roomId: row.roomId,
    topic: realtimeTopicFor(row.roomId),
    lastSeq: row.lastMessage?.seq ?? 0,
    unreadCount: row.unreadCount,
  }));
}

export async function waitFor(check: () => boolean, what: string, timeoutMs = 10_000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 10));
  }
}

export const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
