// GET /control/state: everything the service holds, in plain JSON, for assertions.
export function stateView(svc, extra) {
  const s = svc.state;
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
    switches: s.switches,
    faults: s.faults,
    last_headers: s.lastHeaders,
    presence: Object.fromEntries([...s.presence.entries()].map(([id, p]) => [id, p])),
  };
}
