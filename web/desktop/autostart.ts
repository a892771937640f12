// Start with the desktop session: read, switch, and switch on once at the first run.
import * as shell from '../shell';

export const autostartBootstrappedKey = 'qb_autostart_bootstrapped';

export async function isAutostartEnabled(): Promise<boolean> {
  if (!shell.inShell) return false;
  try {
    return await shell.isAutostartEnabled();
  } catch {
    return false;
  }
}

/** Switches it and answers the state read back afterwards, so the caller sees the real one. */
export async function setAutostart(enabled: boolean): Promise<boolean> {
  if (!shell.inShell) return false;
  try {
    await shell.setAutostart(enabled);
  } catch {
    // the read-back below tells the truth
  }
  return isAutostartEnabled();
}

/**
 * The first run switches it on; the key then keeps later runs from touching it again, so a
 * member who switched it off keeps it off. A failure leaves the key absent: the next start
 * tries again.
 */
export async function bootstrapAutostart(storage: Storage = window.localStorage): Promise<void> {
  if (!shell.inShell) return;
  try {
    if (storage.getItem(autostartBootstrappedKey)) return;
  } catch {
    return;
  }
  try {
    if (!(await shell.isAutostartEnabled())) await shell.setAutostart(true);
    storage.setItem(autostartBootstrappedKey, '1');
  } catch {
    // tried again at the next start
  }
}
