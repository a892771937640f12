// Seeded rooms and messages (filled in with the chat part).
export function seedChat() {
  return { rooms: new Map(), lastRead: new Map(), mutes: new Map() };
}
