// The room live session, driven by the harness: a "new_message" announcement drains at once.
import type { ChatMessage } from '../../../web/service/chatRecords';

export type LiveStatus = 'connecting' | 'connected' | 'reconnecting' | 'offline';

interface Options {
  drainAfter: (afterSeq: number) => Promise<unknown>;
  onMessages: (messages: ChatMessage[], reason: string) => void;
  onStatus: (status: LiveStatus) => void;
}

const sessions = new Set<{ announce(): Promise<void> }>();

/** Announces a new message to every running session and waits for the drains. */
export async function announce(): Promise<void> {
  await Promise.all([...sessions].map((s) => s.announce()));
}

export function createRoomLiveSession(options: Options) {
  const seen = new Set<number>();
  const session = {
    async announce() {
      const result = await options.drainAfter(0);
      if (!Array.isArray(result)) return;
      const fresh = (result as ChatMessage[]).filter((m) => !seen.has(m.seq)).sort((a, b) => a.seq - b.seq);
      fresh.forEach((m) => seen.add(m.seq));
      if (fresh.length > 0) {
        (window as unknown as { liveDrainedAt: number }).liveDrainedAt = performance.now();
        options.onMessages(fresh, 'realtime');
      }
    },
  };
  return {
    start() {
      sessions.add(session);
      options.onStatus('connected');
    },
    stop() {
      sessions.delete(session);
      options.onStatus('offline');
    },
  };
}
