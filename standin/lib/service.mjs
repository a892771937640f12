// The service's state and its reset; handlers reach everything through this object.
import { seedUsers } from './users.mjs';
import { defaultSwitches } from './switches.mjs';
import { seedChat } from './seed.mjs';

export class Service {
  constructor({ stateDir, clock = Date.now } = {}) {
    this.stateDir = stateDir;
    this.clock = clock;
    // Seeded times are placed relative to this anchor, so every reset gives the same data.
    this.anchor = Math.floor(clock() / 60000) * 60000;
    this.listeners = new Set(); // called after reset (the realtime server drops its sockets)
    this.reset();
  }

  now() {
    return this.clock();
  }

  reset() {
    const users = seedUsers();
    this.state = {
      users,
      tickets: new Map(),
      tokens: new Map(),
      realtimeTokens: new Map(),
      switches: defaultSwitches(),
      faults: [],
      lastHeaders: {},
      requestCounts: {},
      presence: new Map(),
      reports: [],
      uploads: new Map(),
      uploadSlots: new Map(),
      supportContacts: [],
      rate: { sends: new Map(), reports: new Map(), reactions: new Map(), dmOpens: new Map() },
      ...seedChat(this.anchor, users),
    };
    for (const fn of this.listeners) fn();
  }

  onReset(fn) {
    this.listeners.add(fn);
  }

  userByNickname(nickname) {
    for (const u of this.state.users.values()) if (u.nickname === nickname) return u;
    return null;
  }
}
