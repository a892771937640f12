// Test double of the host's injected internals. Install it, then vi.resetModules() and
// import the modules under test so that they see `inShell` true.
import type { ShellInternals } from '../shell/internals';

export type CommandHandler = (args: Record<string, unknown>) => unknown;

export interface FakeShell {
  internals: ShellInternals;
  /** Every command sent, in order. */
  calls: { cmd: string; args: Record<string, unknown> }[];
  /** Replaces or adds the answer of a command. */
  handle(cmd: string, handler: CommandHandler): void;
  /** Delivers a host event the way the host does. */
  emit(event: string, payload: unknown): void;
  commands(cmd: string): Record<string, unknown>[];
  uninstall(): void;
}

export function installFakeShell(handlers: Record<string, CommandHandler> = {}): FakeShell {
  const table = new Map<string, CommandHandler>(Object.entries(handlers));
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const calls: FakeShell['calls'] = [];
  let nextEventId = 1;
  if (!table.has('plugin:event|listen')) table.set('plugin:event|listen', () => nextEventId++);
  if (!table.has('plugin:event|unlisten')) table.set('plugin:event|unlisten', () => null);

  const internals: ShellInternals = Object.freeze({
    windowLabel: 'main',
    invoke(cmd: string, args: object) {
      const record = args as Record<string, unknown>;
      calls.push({ cmd, args: record });
      const handler = table.get(cmd);
      if (!handler) return Promise.reject(new Error(`Command ${cmd} not found`));
      try {
        return Promise.resolve(handler(record));
      } catch (err) {
        return Promise.reject(err instanceof Error ? err : new Error(String(err)));
      }
    },
    listen(event: string, handler: (payload: unknown) => void) {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      const entry = (payload: unknown) => handler(payload);
      set.add(entry);
      return () => {
        set.delete(entry);
      };
    },
    dispatch(event: string, payload: unknown) {
      for (const handler of [...(listeners.get(event) ?? [])]) handler(payload);
    },
  });
  window.__QB_INTERNALS__ = internals;

  return {
    internals,
    calls,
    handle: (cmd, handler) => void table.set(cmd, handler),
    emit: (event, payload) => internals.dispatch(event, payload),
    commands: (cmd) => calls.filter((c) => c.cmd === cmd).map((c) => c.args),
    uninstall: () => {
      delete window.__QB_INTERNALS__;
    },
  };
}

/**
 * For a suite whose modules must see the shell: `load` installs a fresh fake shell and imports
 * the module afresh through `importer` (written at the caller, so its path is the caller's);
 * after each test the shell and local storage go.
 */
export function modulesOverFakeShell() {
  let current: FakeShell | null = null;
  afterEach(() => {
    current?.uninstall();
    current = null;
    localStorage.clear();
    vi.resetModules();
  });
  return {
    async load<T>(importer: () => Promise<T>, handlers: Record<string, CommandHandler> = {}): Promise<T> {
      vi.resetModules();
      current = installFakeShell(handlers);
      return importer();
    },
    get shell(): FakeShell {
      if (!current) throw new Error('no fake shell: call load first');
      return current;
    },
  };
}
