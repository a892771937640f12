// The OS credential store, one entry per key.
import { invokeCommand } from './internals';

export async function saveSecret(key: string, value: string): Promise<void> {
  await invokeCommand('secret_save', { key, value });
}

/** The stored text, or null when the entry is missing or not a text. */
export async function loadSecret(key: string): Promise<string | null> {
  const value = await invokeCommand<unknown>('secret_load', { key });
  return typeof value === 'string' ? value : null;
}

export async function deleteSecret(key: string): Promise<void> {
  await invokeCommand('secret_delete', { key });
}
