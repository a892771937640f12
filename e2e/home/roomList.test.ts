import { test, expect } from '../fixtures';
import { seedRooms } from '../seed';
import { chooseFromRoomMenu, roomRow, rowBadge, rowTitles, signInToHome } from './homePage';

test.describe('room list', () => {
  test('shows the seeded rooms newest first, with their badges and mute marks', async ({ page, standin }) => {
    await signInToHome(page, standin);
    await expect.poll(() => rowTitles(page)).toEqual(seedRooms.order);

    for (const title of seedRooms.order) {
      const badge = rowBadge(page, title);
      if (title in seedRooms.badges) await expect(badge).toHaveText(seedRooms.badges[title]);
      else await expect(badge).toHaveCount(0);
      const muteMark = roomRow(page, title).getByRole('img', { name: '알림 끔' });
      await expect(muteMark).toHaveCount(seedRooms.muted.includes(title) ? 1 : 0);
    }
    await expect(roomRow(page, seedRooms.hidden)).toHaveCount(0);
    await expect(page.getByRole('img', { name: '고정된 대화' })).toHaveCount(0);
  });

  test('the global row has no menu; a conversation menu closes with Escape', async ({ page, standin }) => {
    await signInToHome(page, standin);
    await roomRow(page, seedRooms.globalTitle).locator('.qb-list-row__btn').click({ button: 'right' });
    await expect(page.getByRole('menu')).toHaveCount(0);

    await roomRow(page, '바람개비').locator('.qb-list-row__btn').click({ button: 'right' });
    const menu = page.getByRole('menu');
    await expect(menu.getByRole('menuitem')).toHaveText(['고정', '알림 끄기', '숨기기', '나가기']);
    await page.keyboard.press('Escape');
    await expect(menu).toHaveCount(0);
    // Escape stopped at the menu: the list is still there.
    await expect(roomRow(page, '바람개비')).toBeVisible();
  });

  test('pinned conversations go to the top in list order, survive a reload, and unpin back', async ({ page, standin }) => {
    await signInToHome(page, standin);
    const unpinned = seedRooms.order;

    await chooseFromRoomMenu(page, '달빛소나타', '고정');
    await expect.poll(() => rowTitles(page)).toEqual(['달빛소나타', ...unpinned.filter((t) => t !== '달빛소나타')]);
    await expect(roomRow(page, '달빛소나타').getByRole('img', { name: '고정된 대화' })).toBeVisible();

    // A second pin: pinned rows keep the list's order among themselves, not the order pinned.
    await chooseFromRoomMenu(page, '바람개비', '고정');
    const bothPinned = ['바람개비', '달빛소나타', ...unpinned.filter((t) => t !== '달빛소나타' && t !== '바람개비')];
    await expect.poll(() => rowTitles(page)).toEqual(bothPinned);

    await page.reload();
    await expect.poll(() => rowTitles(page)).toEqual(bothPinned);

    await roomRow(page, '달빛소나타').locator('.qb-list-row__btn').click({ button: 'right' });
    await expect(page.getByRole('menu').getByRole('menuitem').first()).toHaveText('고정 해제');
    await page.getByRole('menuitem', { name: '고정 해제' }).click();
    await chooseFromRoomMenu(page, '바람개비', '고정 해제');
    await expect.poll(() => rowTitles(page)).toEqual(unpinned);
    await expect(page.getByRole('img', { name: '고정된 대화' })).toHaveCount(0);
  });

  for (const colorScheme of ['light', 'dark'] as const) {
    test(`renders at 420×760 in the ${colorScheme} colour scheme`, async ({ page, standin }, info) => {
      await page.setViewportSize({ width: 420, height: 760 });
      await page.emulateMedia({ colorScheme });
      await signInToHome(page, standin);
      await chooseFromRoomMenu(page, '초록나무', '고정');
      await expect(roomRow(page, '초록나무').getByRole('img', { name: '고정된 대화' })).toBeVisible();
      await page.mouse.move(0, 0);
      await page.screenshot({ path: info.outputPath(`room-list-${colorScheme}.png`) });

      // The list fills the window without sideways scrolling, and the theme follows the scheme.
      const layout = await page.evaluate(() => ({
        overflowX: document.documentElement.scrollWidth - document.documentElement.clientWidth,
        background: getComputedStyle(document.querySelector('.qb-home') ?? document.body).backgroundColor,
        bodyBackground: getComputedStyle(document.body).backgroundColor,
      }));
      expect(layout.overflowX).toBe(0);
      const [r, g, b] = (layout.background.startsWith('rgba(0, 0, 0, 0)') ? layout.bodyBackground : layout.background)
        .match(/\d+/g)!
        .map(Number);
      const luminance = (r + g + b) / 3;
      if (colorScheme === 'dark') expect(luminance).toBeLessThan(80);
      else expect(luminance).toBeGreaterThan(180);
    });
  }
});
