// The session's idle time, as the host reads it.
import { invokeCommand } from './internals';

/** Whole seconds since the last keyboard or mouse input; null when the host cannot tell. */
export async function systemIdleSeconds(): Promise<number | null> {
  const answer = await invokeCommand<unknown>('system_idle_seconds', {});
  return typeof answer === 'number' && Number.isFinite(answer) ? answer : null;
}
