import { test, expect } from '../fixtures';
import { seedRooms } from '../seed';
import { installHostBridge, hostCalls, setWindowFocused, shownNotifications } from './hostBridge';
import { postMessage, roomRow, rowTitles, signInToHome, waitUntilWatched } from './homePage';

const ids = seedRooms.ids;

test.describe('home shell', () => {
  test('with a room open, other rooms notify even in a focused window and raise the back badge; the open room does not', async ({ page, standin }) => {
    await installHostBridge(page);
    await signInToHome(page, standin);
    await waitUntilWatched(standin, ids['바람개비']);

    await roomRow(page, '달빛소나타').locator('.qb-list-row__btn').click();
    await expect(page.getByRole('heading', { level: 1, name: '달빛소나타' })).toBeVisible();
    const backBadge = page.getByRole('img', { name: /^다른 방 안 읽음 \d+건$/ });
    await expect(backBadge).toBeVisible();
    // The badge is read by what it counts, not as a bare number beside the button.
    await expect(page.locator('.qb-chat-header__left')).toMatchAriaSnapshot(`
      - button "채팅 목록으로"
      - img /^다른 방 안 읽음 \\d+건$/
      - heading "달빛소나타" [level=1]
    `);
    const before = Number(await backBadge.textContent());
    await setWindowFocused(page, true);

    await postMessage(standin, ids['바람개비'], '바람개비', '다른 방에서 온 메시지');
    await expect.poll(async () => (await shownNotifications(page)).map((n) => n.title)).toEqual(['바람개비']);
    await expect(backBadge).toHaveText(String(before + 1));

    // The open room shows its new message and leaves it to the room screen, which is focused.
    await postMessage(standin, ids['달빛소나타'], '달빛소나타', '방 안에서 읽는 메시지');
    await expect(page.getByText('방 안에서 읽는 메시지')).toBeVisible();
    await postMessage(standin, ids['바람개비'], '바람개비', '다른 방의 두 번째 메시지');
    await expect.poll(async () => (await shownNotifications(page)).map((n) => n.title)).toEqual(['바람개비', '바람개비']);

    await page.getByRole('button', { name: '채팅 목록으로' }).click();
    await expect(roomRow(page, '바람개비').locator('.qb-list-row__badge')).toHaveText('5');
    // The service lists the global room first and conversations newest first; group rooms
    // slot in by time between them.
    await expect
      .poll(() => rowTitles(page))
      .toEqual(['전체 채팅', '바람개비', '달빛소나타', '주말 등산', '스터디 모임', '초록나무', '음악 감상실']);
  });

  test('Escape on the list hides the window, but first closes an open settings popover', async ({ page, standin }) => {
    await installHostBridge(page);
    await signInToHome(page, standin);
    const hides = async () => (await hostCalls(page, 'plugin:window|hide')).length;

    await page.getByRole('button', { name: '설정', exact: true }).click();
    await expect(page.getByRole('dialog', { name: '설정' })).toBeVisible();
    await page.keyboard.press('Escape');
    await expect(page.getByRole('dialog', { name: '설정' })).toHaveCount(0);
    expect(await hides()).toBe(0);

    await page.keyboard.press('Escape');
    await expect.poll(hides).toBe(1);
    expect((await hostCalls(page, 'plugin:window|hide'))[0]).toEqual({ label: 'main' });
  });
});
