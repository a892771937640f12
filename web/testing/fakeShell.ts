// The host's injected internals faked in jsdom. Install it, then vi.resetModules() and import
// the modules under test so that they see `inShell` true.
import type { ShellInternals } from '../shell/internals';
import { fakeHostInternals, type CommandHandler, type HostCall } from './fakeHost';

export type { CommandHandler } from './fakeHost';

export interface FakeShell {
  internals: ShellInternals;
  /** Every command sent, in order. */
  calls: HostCall[];
  /** Replaces or adds the answer of a command. */
  handle(cmd: string, handler: CommandHandler): void;
  /** Delivers a host event the way the host does. */
  emit(event: string, payload: unknown): void;
  commands(cmd: string): HostCall['args'][];
  uninstall(): void;
}

export function installFakeShell(handlers: Record<string, CommandHandler> = {}): FakeShell {
  const table = { ...handlers };
  const calls: HostCall[] = [];
  const internals = fakeHostInternals({ handlers: table, calls });
  window.__QB_INTERNALS__ = internals;

  return {
    internals,
    calls,
    handle: (cmd, handler) => void (table[cmd] = handler),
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
