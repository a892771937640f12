// The host's injected internals as a test double: one for the web tests, installed in jsdom by
// fakeShell.ts, and for the browser journeys, which send the source text of `fakeHostInternals`
// into the page ahead of its own scripts (e2e/home/hostBridge.ts). Hence the function refers to
// nothing outside its own body.
import type { ShellInternals } from '../shell/internals';

// A command's arguments are JSON of that command's own shape, read as such by each handler.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export type CommandHandler = (args: any) => unknown;

export interface HostCall {
  cmd: string;
  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  args: Record<string, any>;
}

export interface FakeHostOptions {
  /** The answer of each command by name; read at each call, so entries may change later. */
  handlers: Record<string, CommandHandler>;
  /** Receives every command sent, in order, with its arguments as the host reads them. */
  calls: HostCall[];
  /** The answer of a command without a handler; by default the host's "Command NAME not found". */
  unknown?: (cmd: string) => unknown;
}

export function fakeHostInternals({ handlers, calls, unknown }: FakeHostOptions): ShellInternals {
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  let nextEventId = 1;
  const events: Record<string, CommandHandler> = {
    'plugin:event|listen': () => nextEventId++,
    'plugin:event|unlisten': () => null,
  };
  return Object.freeze({
    windowLabel: 'main',
    invoke(cmd: string, args: object) {
      // The host gets the arguments as JSON, and answers a failure with its text alone.
      const sent = JSON.parse(JSON.stringify(args ?? {}));
      calls.push({ cmd, args: sent });
      const handler = handlers[cmd] ?? events[cmd];
      return new Promise((resolve) => {
        if (handler) resolve(handler(sent));
        else if (unknown) resolve(unknown(cmd));
        else throw new Error(`Command ${cmd} not found`);
      }).catch((err: unknown) => {
        throw new Error(err instanceof Error ? err.message : String(err));
      });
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
}
