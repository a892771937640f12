// GET /control/state: everything the service holds, in plain JSON, for assertions.
function messageView(m) {
  return {
    ...m,
    reactions: [...m.reactions.entries()].map(([user_id, at]) => ({ user_id, at: new Date(at).toISOString() })),
    reaction_count: m.reactions.size,
  };
}

export function stateView(svc, extra) {
  const s = svc.state;
  const rooms = [...s.rooms.values()].map((r) => ({
    room_id: r.id,
    kind: r.kind,
    name: r.name,
    members: r.kind === 'global' ? null : [...r.members],
    left: [...r.left],
    hidden: [...r.hidden],
    last_seq: r.lastSeq,
    message_count: r.messages.length,
  }));
  const messages = Object.fromEntries([...s.rooms.values()].map((r) => [r.id, r.messages.map(messageView)]));
  const lastRead = {};
  for (const [key, seq] of s.lastRead) {
    const at = key.lastIndexOf('|');
    const room = key.slice(0, at);
    (lastRead[room] ??= {})[key.slice(at + 1)] = seq;
  }
  return {
    now: new Date(svc.now()).toISOString(),
    users: [...s.users.values()].map((u) => ({
      user_id: u.id,
      nickname: u.nickname,
      reason: u.reason,
      suspended: u.suspended,
      blocks: [...u.blocks],
    })),
    ...extra,
    realtime_tokens: [...s.realtimeTokens.values()].map((t) => ({
      user_id: t.userId,
      valid: t.expiresAt > svc.now(),
      issued_at: new Date(t.issuedAt).toISOString(),
      expires_at: new Date(t.expiresAt).toISOString(),
    })),
    rooms,
    messages,
    last_read: lastRead,
    mutes: Object.fromEntries([...s.mutes.entries()].map(([id, set]) => [id, [...set]])),
    presence: Object.fromEntries(s.presence),
    reports: s.reports,
    support_contacts: s.supportContacts,
    uploads: Object.fromEntries(s.uploads),
    switches: s.switches,
    faults: s.faults,
    last_headers: s.lastHeaders,
    request_counts: s.requestCounts,
    realtime: svc.realtime?.view() ?? null,
  };
}
