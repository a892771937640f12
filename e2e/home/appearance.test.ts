// What a new member sees before anything else: the sign-in card, the focus ring, readable
// avatar initials in both colour schemes, and the leave question as a real modal.
import type { Locator, Page } from '@playwright/test';
import { expect, test } from '../fixtures';
import { seedRooms } from '../seed';
import { chooseFromRoomMenu, roomRow, signInToHome } from './homePage';

/** WCAG contrast of an element's text on the nearest background that is painted. */
async function textContrast(target: Locator): Promise<number> {
  return target.evaluate((el) => {
    const rgb = (text: string) => text.match(/[\d.]+/g)!.map(Number);
    const channel = (v: number) => {
      const c = v / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    };
    const luminance = ([r, g, b]: number[]) => 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
    let node: Element | null = el;
    let background: number[] | null = null;
    while (node && !background) {
      const parts = rgb(getComputedStyle(node).backgroundColor);
      if (parts.length < 4 || parts[3] > 0) background = parts;
      node = node.parentElement;
    }
    const a = luminance(rgb(getComputedStyle(el).color));
    const b = luminance(background ?? [255, 255, 255]);
    return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
  });
}

async function widthOf(page: Page, selector: string): Promise<number> {
  return page.locator(selector).evaluate((el) => el.getBoundingClientRect().width);
}

test('the sign-in card keeps the card width whatever its text, and the code edit clears the error line', async ({ page, standin }) => {
  await page.goto('/');
  await expect(page.getByRole('button', { name: '브라우저로 로그인' })).toBeVisible();
  const before = await widthOf(page, '.qb-login');
  expect(before).toBe(420);

  const ticket = await standin.ticketFor('하늘별');
  await standin.control('/control/faults', { method: 'POST', path: '/api/auth/desktop/exchange', status: 401, count: 1, body: { error: 'invalid_ticket' } });
  await page.getByText('자동으로 돌아오지 않나요?').click();
  await page.getByPlaceholder('로그인 코드').fill(ticket);
  await page.getByRole('button', { name: '확인' }).click();
  await expect(page.getByRole('alert')).toHaveText('만료되었거나 이미 사용된 코드예요. 다시 시도해주세요.');
  expect(await widthOf(page, '.qb-login')).toBe(before);

  await page.getByPlaceholder('로그인 코드').press('End');
  await page.keyboard.press('Backspace');
  await expect(page.getByRole('alert')).toHaveCount(0);
});

test('the keyboard focus ring is the accent colour', async ({ page }) => {
  await page.goto('/');
  await expect(page.getByRole('button', { name: '브라우저로 로그인' })).toBeVisible();
  await page.keyboard.press('Tab');
  await expect(page.getByRole('button', { name: '브라우저로 로그인' })).toBeFocused();
  const ring = await page.evaluate(() => {
    const style = getComputedStyle(document.activeElement!);
    return { color: style.outlineColor, width: style.outlineWidth, style: style.outlineStyle };
  });
  expect(ring).toEqual({ color: 'rgb(139, 92, 246)', width: '2px', style: 'solid' });
});

for (const colorScheme of ['light', 'dark'] as const) {
  test(`avatar initials meet 4.5:1 on the list and in the room (${colorScheme})`, async ({ page, standin }) => {
    await page.emulateMedia({ colorScheme });
    await signInToHome(page, standin);
    for (const avatar of [
      roomRow(page, seedRooms.globalTitle).locator('.qb-list-row__avatar'),
      roomRow(page, '바람개비').locator('.qb-list-row__avatar'),
    ]) {
      expect(await textContrast(avatar)).toBeGreaterThanOrEqual(4.5);
    }
    await roomRow(page, seedRooms.globalTitle).locator('.qb-list-row__btn').click();
    const initial = page.locator('span.msg-avatar').first();
    await expect(initial).toBeVisible();
    expect(await textContrast(initial)).toBeGreaterThanOrEqual(4.5);
  });

  test(`the leave question is a modal over the list (${colorScheme})`, async ({ page, standin }, info) => {
    await page.emulateMedia({ colorScheme });
    await signInToHome(page, standin);
    await chooseFromRoomMenu(page, '바람개비', '나가기');
    const dialog = page.getByRole('alertdialog');
    await expect(dialog).toBeVisible();
    const backdrop = page.locator('.qb-dialog-backdrop');
    const look = await backdrop.evaluate((el) => {
      const style = getComputedStyle(el);
      const box = el.getBoundingClientRect();
      return { position: style.position, zIndex: style.zIndex, width: box.width, height: box.height };
    });
    expect(look).toEqual({ position: 'fixed', zIndex: '50', width: 420, height: 760 });
    // The rows behind cannot be reached.
    const row = (await roomRow(page, '초록나무').boundingBox())!;
    const hit = await page.evaluate(([x, y]) => document.elementFromPoint(x, y)?.className, [row.x + 20, row.y + row.height / 2]);
    expect(hit).toBe('qb-dialog-backdrop');
    await page.screenshot({ path: info.outputPath(`leave-question-${colorScheme}.png`) });
    await page.keyboard.press('Escape');
    await expect(dialog).toHaveCount(0);
    await expect(roomRow(page, '바람개비')).toBeVisible();
  });
}
