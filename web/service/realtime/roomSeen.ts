// The open room fetches its own new messages while it follows the newest ones. It says here
// that it does and how far it has seen, so the inbox watcher moves past those messages instead
// of fetching them a second time.

type SeenListener = (roomId: string, seq: number) => void;

const followed = new Map<string, number>();
const listeners = new Set<SeenListener>();

/** Marks the room as followed by the open room until the returned function is called. */
export function followRoom(roomId: string): () => void {
  followed.set(roomId, (followed.get(roomId) ?? 0) + 1);
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    const left = (followed.get(roomId) ?? 1) - 1;
    if (left > 0) followed.set(roomId, left);
    else followed.delete(roomId);
  };
}

export function isRoomFollowed(roomId: string): boolean {
  return followed.has(roomId);
}

/** The open room has seen the room's messages up to `seq`. */
export function noteRoomSeen(roomId: string, seq: number): void {
  if (!Number.isFinite(seq) || seq <= 0) return;
  for (const listener of [...listeners]) listener(roomId, seq);
}

export function onRoomSeen(listener: SeenListener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}
