// Where the one session token lives: the OS credential store inside the desktop host,
// local storage in a plain browser.
import { inShell, invokeCommand } from '../shell';

export const TOKEN_KEY = 'desktop_jwt';

export interface TokenStore {
  save(token: string): Promise<void>;
  load(): Promise<string | null>;
  clear(): Promise<void>;
}

const secretStore: TokenStore = {
  async save(token) {
    await invokeCommand('secret_save', { key: TOKEN_KEY, value: token });
  },
  async load() {
    const value = await invokeCommand<unknown>('secret_load', { key: TOKEN_KEY });
    return typeof value === 'string' ? value : null;
  },
  async clear() {
    await invokeCommand('secret_delete', { key: TOKEN_KEY });
  },
};

const pageStore: TokenStore = {
  async save(token) {
    localStorage.setItem(TOKEN_KEY, token);
  },
  async load() {
    return localStorage.getItem(TOKEN_KEY);
  },
  async clear() {
    localStorage.removeItem(TOKEN_KEY);
  },
};

export const tokenStore: TokenStore = inShell ? secretStore : pageStore;
