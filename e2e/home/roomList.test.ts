import { test, expect } from '../fixtures';
import { seed, seedRooms } from '../seed';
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

  test('a mute over the service\'s limit is refused with its notice and changes nothing', async ({ page, standin }) => {
    await standin.control('/control/switches', { mute_limit: seedRooms.muted.length });
    await signInToHome(page, standin);

    await chooseFromRoomMenu(page, '바람개비', '알림 끄기');
    await expect(page.getByRole('button', { name: '알림을 끈 대화방이 너무 많아요. 다른 방을 먼저 켜 주세요.' })).toBeVisible();
    await expect(roomRow(page, '바람개비').getByRole('img', { name: '알림 끔' })).toHaveCount(0);
    expect((await standin.state()).mutes[seed.memberId]).not.toContain(seedRooms.ids['바람개비']);

    // The notice stays until tapped.
    await page.getByRole('button', { name: '알림을 끈 대화방이 너무 많아요. 다른 방을 먼저 켜 주세요.' }).click();
    await expect(page.locator('.qb-toast')).toHaveCount(0);
  });

  test('with one-to-one conversations off for the member, the list keeps the global and group rooms and offers no new conversation', async ({ page, standin }) => {
    await standin.control('/control/switches', { dm_disabled_users: [seed.member] });
    await signInToHome(page, standin);

    await expect.poll(() => rowTitles(page)).toEqual(['전체 채팅', '주말 등산', '스터디 모임', '음악 감상실']);
    await expect(page.getByRole('button', { name: '채팅 검색' })).toBeVisible();
    await expect(page.getByRole('button', { name: '새 대화' })).toHaveCount(0);
  });

  test('mutes kept on this computer by an earlier version move to the service at the first load', async ({ page, standin }) => {
    const earlier = { pinned: [], muted: ['global', seedRooms.ids['바람개비']] };
    await page.addInitScript((text) => localStorage.setItem('qb_dm_room_prefs', text), JSON.stringify(earlier));
    await signInToHome(page, standin);

    await expect.poll(async () => (await standin.state()).mutes[seed.memberId]).toContain(seedRooms.ids['바람개비']);
    await expect
      .poll(() => page.evaluate(() => [localStorage.getItem('qb_dm_room_prefs'), localStorage.getItem('qb_dm_room_prefs_migrated_v1')]))
      .toEqual([JSON.stringify({ pinned: [], muted: [] }), '1']);
    await expect(roomRow(page, '바람개비').getByRole('img', { name: '알림 끔' })).toBeVisible();
    await expect(roomRow(page, seedRooms.globalTitle).getByRole('img', { name: '알림 끔' })).toHaveCount(0);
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

      // A menu opened near the bottom right stays inside the window.
      await roomRow(page, '달빛소나타').locator('.qb-list-row__btn').click({ button: 'right', position: { x: 400, y: 10 } });
      const box = (await page.getByRole('menu').boundingBox())!;
      expect(box.x + box.width).toBeLessThanOrEqual(420 - 8);
      expect(box.x).toBeGreaterThanOrEqual(8);
      await page.screenshot({ path: info.outputPath(`room-menu-${colorScheme}.png`) });
    });
  }
});
