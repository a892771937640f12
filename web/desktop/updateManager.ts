// The update manager: one per page. Checks at launch and every six hours, holds a found update,
// installs it on request (or by itself at launch, at most once per version in ten minutes) and
// tells its listeners each change of state.
import { checkForUpdate, downloadAndInstallUpdate, inShell, relaunchApp } from '../shell';
import type { UpdateHandle } from '../shell';
import { getUpdateSettings } from './updateSettings';

export const updateCheckIntervalMs = 21_600_000;
export const autoInstallGuardMs = 600_000;
export const autoAttemptKey = 'qb_update_auto_attempt';

export type UpdateCheckTrigger = 'launch' | 'auto' | 'manual';

export type UpdateState =
  | { status: 'idle' }
  | { status: 'checking' }
  | { status: 'available'; version: string; notes: string | null }
  | { status: 'up-to-date'; checkedAt: number }
  | { status: 'downloading'; version: string; received: number; total: number | null }
  | { status: 'installing'; version: string }
  | { status: 'error'; message: string };

export function updateErrorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  return '알 수 없는 오류';
}

export function updateStatusText(state: UpdateState): string | null {
  switch (state.status) {
    case 'idle':
      return null;
    case 'checking':
      return '업데이트 확인 중…';
    case 'up-to-date':
      return '최신 버전입니다';
    case 'available':
      return `새 버전 ${state.version} 이 있어요`;
    case 'downloading': {
      if (!state.total) return '업데이트 받는 중…';
      const percent = Math.min(100, Math.floor((state.received / state.total) * 100 + 0.5));
      return `업데이트 받는 중… ${percent}%`;
    }
    case 'installing':
      return '설치하고 다시 시작합니다…';
    case 'error':
      return '업데이트 확인에 실패했어요. 잠시 후 다시 시도해주세요.';
  }
}

const busy = new Set<UpdateState['status']>(['checking', 'downloading', 'installing']);

export class UpdateManager {
  private state: UpdateState = { status: 'idle' };
  private pending: UpdateHandle | null = null;
  private readonly listeners = new Set<() => void>();

  get(): UpdateState {
    return this.state;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  set(state: UpdateState): void {
    this.state = state;
    for (const listener of [...this.listeners]) listener();
  }

  async check(trigger: UpdateCheckTrigger): Promise<void> {
    if (!inShell || busy.has(this.state.status)) return;
    this.set({ status: 'checking' });
    let handle: UpdateHandle | null;
    try {
      handle = await checkForUpdate();
    } catch (error) {
      this.pending = null;
      this.set({ status: 'error', message: updateErrorMessage(error) });
      return;
    }
    if (!handle) {
      this.pending = null;
      this.set({ status: 'up-to-date', checkedAt: Date.now() });
      return;
    }
    this.pending = handle;
    this.set({ status: 'available', version: handle.version, notes: handle.body });
    if (trigger === 'launch' && getUpdateSettings().autoInstallOnLaunch && this.shouldAutoInstall(handle.version)) {
      this.rememberAutoAttempt(handle.version);
      void this.install();
    }
  }

  async install(): Promise<void> {
    const handle = this.pending;
    if (!handle || this.state.status !== 'available') return;
    const { version } = handle;
    let received = 0;
    let total: number | null = null;
    this.set({ status: 'downloading', version, received, total });
    try {
      await downloadAndInstallUpdate(handle, (event) => {
        if (event.event === 'Started') {
          total = event.data.contentLength ?? null;
          this.set({ status: 'downloading', version, received, total });
        } else if (event.event === 'Progress') {
          received += event.data.chunkLength;
          this.set({ status: 'downloading', version, received, total });
        } else {
          this.set({ status: 'installing', version });
        }
      });
      if (this.get().status !== 'installing') this.set({ status: 'installing', version });
      await relaunchApp();
    } catch (error) {
      this.pending = null;
      this.set({ status: 'error', message: updateErrorMessage(error) });
    }
  }

  /** Checks now ("launch"), then every six hours ("auto"); the answer stops the timer. */
  start(): () => void {
    void this.check('launch');
    const timer = setInterval(() => void this.check('auto'), updateCheckIntervalMs);
    return () => clearInterval(timer);
  }

  shouldAutoInstall(version: string): boolean {
    try {
      const text = localStorage.getItem(autoAttemptKey);
      if (!text) return true;
      const record = JSON.parse(text) as { version?: unknown; at?: unknown } | null;
      if (!record || record.version !== version || typeof record.at !== 'number') return true;
      return Date.now() - record.at >= autoInstallGuardMs;
    } catch {
      return true;
    }
  }

  rememberAutoAttempt(version: string): void {
    try {
      localStorage.setItem(autoAttemptKey, JSON.stringify({ version, at: Date.now() }));
    } catch {
      // Unwritable storage: the next launch may try again.
    }
  }
}

export const updateManager = new UpdateManager();
