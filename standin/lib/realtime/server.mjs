// The realtime channel service: private room channels over WebSocket, as the pinned client speaks it.
import { WebSocketServer } from 'ws';
import { decodeFrame, encodeFrame } from './frames.mjs';
import { isMember } from '../chat/rooms.mjs';

export const REALTIME_PATH = '/realtime/v1/websocket';
const TOPIC_PREFIX = 'realtime:chat:';

export class RealtimeServer {
  constructor(svc, { apiKey }) {
    this.svc = svc;
    this.apiKey = apiKey;
    this.wss = new WebSocketServer({ noServer: true, maxPayload: 1024 * 1024 });
    this.conns = new Set(); // {ws, vsn, subs: Map topic -> {joinRef, token, userId, roomId}}
    this.downUntil = 0;
    this.silent = false;
    this.log = []; // the last frames received, for assertions
    this.expiryTimer = setInterval(() => this.closeExpired(), 250);
    this.expiryTimer.unref();
    svc.onReset(() => {
      this.dropAll();
      this.downUntil = 0;
      this.silent = false;
      this.log = [];
    });
  }

  refuse(socket, status, text) {
    socket.end(`HTTP/1.1 ${status} ${text}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
  }

  handleUpgrade(req, socket, head, host) {
    let url;
    try {
      url = new URL(req.url, 'https://rt.localhost');
    } catch {
      return this.refuse(socket, 400, 'Bad Request');
    }
    if (host !== 'rt.localhost' || url.pathname !== REALTIME_PATH) return this.refuse(socket, 404, 'Not Found');
    if (this.svc.now() < this.downUntil) return this.refuse(socket, 503, 'Service Unavailable');
    if (url.searchParams.get('apikey') !== this.apiKey) return this.refuse(socket, 401, 'Unauthorized');
    const vsn = url.searchParams.get('vsn') === '2.0.0' ? '2.0.0' : '1.0.0';
    this.wss.handleUpgrade(req, socket, head, (ws) => this.accept(ws, vsn, url));
  }

  accept(ws, vsn, url) {
    const conn = { ws, vsn, subs: new Map(), params: Object.fromEntries(url.searchParams) };
    delete conn.params.apikey;
    this.conns.add(conn);
    ws.on('message', (data, isBinary) => {
      if (!isBinary) this.onFrame(conn, data.toString('utf8'));
    });
    ws.on('close', () => this.conns.delete(conn));
    ws.on('error', () => this.conns.delete(conn));
  }

  send(conn, frame) {
    if (conn.ws.readyState === conn.ws.OPEN) conn.ws.send(encodeFrame(frame, conn.vsn));
  }

  reply(conn, f, status, response = {}) {
    this.send(conn, { joinRef: f.joinRef ?? null, ref: f.ref ?? null, topic: f.topic, event: 'phx_reply', payload: { status, response } });
  }

  // The room a join may open, or null when the token or the membership is wrong.
  authorize(topic, token) {
    if (typeof topic !== 'string' || !topic.startsWith(TOPIC_PREFIX) || typeof token !== 'string') return null;
    const entry = this.svc.state.realtimeTokens.get(token);
    if (!entry || entry.expiresAt <= this.svc.now()) return null;
    const roomId = topic.slice(TOPIC_PREFIX.length);
    const room = this.svc.state.rooms.get(roomId);
    if (!room || !isMember(room, entry.userId)) return null;
    return { roomId, userId: entry.userId };
  }

  onFrame(conn, text) {
    const f = decodeFrame(text, conn.vsn);
    if (!f || typeof f.topic !== 'string' || typeof f.event !== 'string') return;
    this.log.push({ topic: f.topic, event: f.event, join_ref: f.joinRef, ref: f.ref, at: new Date(this.svc.now()).toISOString() });
    if (this.log.length > 200) this.log.shift();
    const payload = f.payload && typeof f.payload === 'object' ? f.payload : {};
    if (f.topic === 'phoenix' && f.event === 'heartbeat') return this.reply(conn, f, 'ok');
    switch (f.event) {
      case 'phx_join': {
        if (this.silent) return;
        const ok = payload.config?.private === true ? this.authorize(f.topic, payload.access_token) : null;
        if (!ok) return this.reply(conn, f, 'error', { reason: 'Unauthorized' });
        conn.subs.set(f.topic, { joinRef: f.joinRef, token: payload.access_token, ...ok });
        return this.reply(conn, f, 'ok');
      }
      case 'phx_leave':
        conn.subs.delete(f.topic);
        return this.reply(conn, f, 'ok');
      case 'access_token': {
        const sub = conn.subs.get(f.topic);
        const ok = sub ? this.authorize(f.topic, payload.access_token) : null;
        if (!ok || ok.userId !== sub.userId) return this.reply(conn, f, 'error', { reason: 'Unauthorized' });
        sub.token = payload.access_token;
        return this.reply(conn, f, 'ok');
      }
      default:
        return this.reply(conn, f, 'ok');
    }
  }

  *subscriptions(topic) {
    for (const conn of this.conns) {
      const sub = conn.subs.get(topic);
      if (sub) yield { conn, sub };
    }
  }

  broadcast(roomId, event, payload) {
    const topic = TOPIC_PREFIX + roomId;
    let n = 0;
    for (const { conn } of this.subscriptions(topic)) {
      this.send(conn, { topic, event: 'broadcast', payload: { type: 'broadcast', event, payload } });
      n++;
    }
    return n;
  }

  // phx_close (the client drops the channel) or phx_error (it rejoins by itself) to a topic.
  signalTopic(roomId, event) {
    const topic = TOPIC_PREFIX + roomId;
    let n = 0;
    for (const { conn, sub } of [...this.subscriptions(topic)]) {
      this.send(conn, { joinRef: sub.joinRef, topic, event, payload: {} });
      conn.subs.delete(topic);
      n++;
    }
    return n;
  }

  closeExpired() {
    const now = this.svc.now();
    for (const conn of this.conns) {
      for (const [topic, sub] of [...conn.subs]) {
        const entry = this.svc.state.realtimeTokens.get(sub.token);
        if (!entry || entry.expiresAt <= now) {
          this.send(conn, { joinRef: sub.joinRef, topic, event: 'phx_close', payload: {} });
          conn.subs.delete(topic);
        }
      }
    }
  }

  dropAll() {
    for (const conn of this.conns) conn.ws.terminate();
    this.conns.clear();
  }

  goDown(ms) {
    this.downUntil = this.svc.now() + ms;
    this.dropAll();
  }

  view() {
    return {
      down: this.svc.now() < this.downUntil,
      down_until: this.downUntil ? new Date(this.downUntil).toISOString() : null,
      silent_joins: this.silent,
      connections: [...this.conns].map((c) => ({
        vsn: c.vsn,
        params: c.params,
        subscriptions: [...c.subs.entries()].map(([topic, s]) => ({ topic, join_ref: s.joinRef, user_id: s.userId })),
      })),
      recent_frames: this.log.slice(-50),
    };
  }

  close() {
    clearInterval(this.expiryTimer);
    this.dropAll();
    this.wss.close();
  }
}
