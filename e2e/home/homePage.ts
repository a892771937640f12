// What the home journeys do and read on the room list, and the stand-in calls they make.
import type { Locator, Page } from '@playwright/test';
import { expect, expectSignedIn, signInWithCode, type Standin } from '../fixtures';
import { seed } from '../seed';

export async function signInToHome(page: Page, standin: Standin): Promise<void> {
  await page.goto('/');
  await signInWithCode(page, standin, seed.member);
  await expectSignedIn(page);
  await expect(page.locator('.qb-list-row').first()).toBeVisible();
}

export function rowTitles(page: Page): Promise<string[]> {
  return page.locator('.qb-list-row__name').allTextContents();
}

/** The list row whose title is exactly `title`. */
export function roomRow(page: Page, title: string): Locator {
  return page.locator('.qb-list-row').filter({
    has: page.locator('.qb-list-row__name').getByText(title, { exact: true }),
  });
}

export function rowBadge(page: Page, title: string): Locator {
  return roomRow(page, title).locator('.qb-list-row__badge');
}

/** Opens a row's menu with a right click and picks one item. */
export async function chooseFromRoomMenu(page: Page, title: string, item: string): Promise<void> {
  await roomRow(page, title).locator('.qb-list-row__btn').click({ button: 'right' });
  await page.getByRole('menu').getByRole('menuitem', { name: item, exact: true }).click();
  await expect(page.getByRole('menu')).toHaveCount(0);
}

/** Waits until the page's realtime connection listens to the room's channel. */
export async function waitUntilWatched(standin: Standin, roomId: string): Promise<void> {
  await expect
    .poll(async () => {
      const { realtime } = await standin.state();
      return (realtime?.connections ?? []).some((c) =>
        c.subscriptions.some((s) => s.topic.endsWith(`chat:${roomId}`)),
      );
    })
    .toBe(true);
}

export interface PostedMessage {
  seq: number;
  content: string;
}

/** A message from another member, posted at the service and broadcast to the room's channel. */
export async function postMessage(
  standin: Standin,
  roomId: string,
  sender: string,
  content: string,
  extra: Record<string, unknown> = {},
): Promise<PostedMessage> {
  return standin.control('/control/messages', { room_id: roomId, sender, content, ...extra });
}
