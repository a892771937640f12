import { test as base, expect, type Page } from '@playwright/test';

export interface StandinReady {
  api: string;
  loginPage: string;
  realtime: string;
  media: string;
  control: string;
  ca: string;
}

/** A message as the stand-in stores it. */
export interface StoredMessage {
  seq: number;
  sender_id: string;
  content: string;
  media?: { path: string; width?: number; height?: number; blur?: string }[] | null;
  reply_to?: { seq: number } | null;
}

/** The parts of the stand-in's recorded state (GET /control/state) that the journeys read. */
export interface StandinState {
  messages: Record<string, StoredMessage[]>;
  rooms: { room_id: string; last_seq: number }[];
  reports: { reason: string }[];
  realtime?: { connections: { subscriptions: { topic: string }[] }[] } | null;
  mutes: Record<string, string[]>;
  tickets: { user: string; used: boolean }[];
  tokens: { user: string }[];
  last_headers: Record<string, { at: string; authorization: string | null } | undefined>;
}

export interface Standin {
  ready: StandinReady;
  /** Calls the stand-in's control interface and returns its JSON answer. */
  control<T = unknown>(path: string, body?: unknown): Promise<T>;
  state(): Promise<StandinState>;
  ticketFor(nickname: string): Promise<string>;
}

function readyLine(): StandinReady {
  const line = process.env.QB_STANDIN;
  if (!line) throw new Error('the stand-in is not running (global setup did not start it)');
  return JSON.parse(line) as StandinReady;
}

export function makeStandin(): Standin {
  const ready = readyLine();
  const control = async (path: string, body?: unknown) => {
    const res = await fetch(ready.control + path, {
      method: body === undefined ? 'GET' : 'POST',
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await res.text();
    if (!res.ok) throw new Error(`control ${path} answered ${res.status}: ${text}`);
    return text ? JSON.parse(text) : null;
  };
  return {
    ready,
    control,
    state: () => control('/control/state'),
    ticketFor: async (nickname) => (await control('/control/ticket', { user: nickname })).ticket,
  };
}

/** Signs in through the sign-in screen's code field, as a member who pastes the code would. */
export async function signInWithCode(page: Page, standin: Standin, nickname: string): Promise<void> {
  const ticket = await standin.ticketFor(nickname);
  await page.getByText('자동으로 돌아오지 않나요?').click();
  await page.getByPlaceholder('로그인 코드').fill(ticket);
  await page.getByRole('button', { name: '확인' }).click();
}

/** The signed-in home: the room list's heading. */
export async function expectSignedIn(page: Page): Promise<void> {
  await expect(page.getByRole('heading', { level: 1, name: '채팅', exact: true })).toBeVisible();
}

// Every test starts from the seeded service state and an empty page profile.
export const test = base.extend<{ standin: Standin }>({
  // The global setup picks the ports, so the address of the page is known only then.
  // Playwright reads what a fixture needs from its first parameter's pattern: these need nothing.
  // eslint-disable-next-line no-empty-pattern
  baseURL: async ({}, use) => use(process.env.QB_E2E_BASE_URL),
  // eslint-disable-next-line no-empty-pattern
  standin: async ({}, use) => {
    const standin = makeStandin();
    await standin.control('/control/reset', {});
    await use(standin);
  },
});

export { expect };
