// The update manager's state for a component, with the two actions the screens offer.
import { useCallback, useSyncExternalStore } from 'react';
import { updateManager } from './updateManager';
import type { UpdateState } from './updateManager';

export function useUpdater(): { state: UpdateState; checkNow: () => Promise<void>; install: () => Promise<void> } {
  const state = useSyncExternalStore(
    useCallback((listener: () => void) => updateManager.subscribe(listener), []),
    () => updateManager.get(),
  );
  const checkNow = useCallback(() => updateManager.check('manual'), []);
  const install = useCallback(() => updateManager.install(), []);
  return { state, checkNow, install };
}
