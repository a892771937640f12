// Where the one session token lives: the OS credential store inside the desktop host,
// local storage in a plain browser.
import { deleteSecret, inShell, loadSecret, saveSecret } from '../shell';

export const TOKEN_KEY = 'desktop_jwt';

export interface TokenStore {
  save(token: string): Promise<void>;
  load(): Promise<string | null>;
  clear(): Promise<void>;
}

const secretStore: TokenStore = {
  save: (token) => saveSecret(TOKEN_KEY, token),
  load: () => loadSecret(TOKEN_KEY),
  clear: () => deleteSecret(TOKEN_KEY),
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
