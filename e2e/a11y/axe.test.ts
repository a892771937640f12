// The accessibility engine over every main screen and overlay, in both colour schemes. Any
// serious or critical finding fails, and so does any landmark finding and any role that its
// element does not allow (a best practice of minor impact to the engine), whatever its impact. Left
// out: the palette's contrast, since its colours are fixed, and the check that a control's name
// holds all its visible text, since a room row is named by its title, unread count and time
// while it also shows the last message's text.
import AxeBuilder from '@axe-core/playwright';
import type { Page } from '@playwright/test';
import { expect, test } from '../fixtures';
import { roomRow, signInToHome } from '../home/homePage';
import { seedRooms } from '../seed';

const study = '스터디 모임';

const alwaysCounted = (id: string) => id === 'region' || id.startsWith('landmark-') || id === 'aria-allowed-role';

async function findings(page: Page): Promise<string[]> {
  const { violations } = await new AxeBuilder({ page }).disableRules(['color-contrast', 'label-content-name-mismatch']).analyze();
  return violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical' || alwaysCounted(v.id))
    .map((v) => `${v.id} (${v.impact}): ${v.help} at ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

async function expectClean(page: Page, screen: string): Promise<void> {
  expect(await findings(page), screen).toEqual([]);
}

for (const colorScheme of ['light', 'dark'] as const) {
  test(`the loading screen passes the accessibility check in the ${colorScheme} scheme`, async ({ page }) => {
    await page.emulateMedia({ colorScheme });
    // A stored token whose session check never answers keeps the loading phase on screen.
    await page.route('**/auth/desktop/session', () => {});
    await page.addInitScript(() => localStorage.setItem('desktop_jwt', 'qbd_stored-token'));
    await page.goto('/');
    await expect(page.getByRole('status')).toHaveText('불러오는 중…');
    await expectClean(page, 'loading');
  });

  test(`the screens and overlays pass the accessibility check in the ${colorScheme} scheme`, async ({ page, standin }) => {
    test.setTimeout(120_000);
    await page.emulateMedia({ colorScheme });
    await page.goto('/');
    await expect(page.getByText('자동으로 돌아오지 않나요?')).toBeVisible();
    await expectClean(page, 'sign-in');

    await signInToHome(page, standin);
    await expectClean(page, 'home');

    await page.getByRole('button', { name: '설정', exact: true }).click();
    await expect(page.getByRole('dialog', { name: '설정' })).toBeVisible();
    await expectClean(page, 'settings panel');
    await page.keyboard.press('Escape');

    await page.getByRole('button', { name: '새 대화' }).click();
    await expect(page.getByRole('dialog', { name: '새 대화' })).toBeVisible();
    await page.getByPlaceholder('닉네임으로 검색').fill('바람');
    await expect(page.locator('.qb-sheet__user').first()).toBeVisible();
    await expectClean(page, 'new-conversation sheet');
    await page.getByRole('dialog', { name: '새 대화' }).getByRole('button', { name: '닫기' }).click();

    await roomRow(page, '바람개비').locator('.qb-list-row__btn').click({ button: 'right' });
    await expect(page.getByRole('menu', { name: '대화 메뉴' })).toBeVisible();
    await expectClean(page, 'room-row menu');
    await page.keyboard.press('Escape');

    await page.getByRole('button', { name: '채팅 검색' }).click();
    await page.getByRole('textbox', { name: '메시지·대화 상대 검색' }).fill('스터디');
    await page.keyboard.press('Enter');
    await expect(page.locator('.qb-chat-search__results')).toBeVisible();
    await expectClean(page, 'chat search');
    await page.keyboard.press('Escape');

    await roomRow(page, study).locator('.qb-list-row__btn').click();
    await expect(page.locator('.message-list li[data-seq]').first()).toBeVisible();
    await expect(page.locator('.connection-indicator')).toHaveAttribute('data-status', 'connected');
    await page.getByRole('textbox', { name: '메시지 입력' }).fill('@바람');
    await expect(page.getByRole('listbox')).toBeVisible();
    await expectClean(page, 'open room with its composer and mention list');
    await page.getByRole('textbox', { name: '메시지 입력' }).fill('');

    const last = page.locator('.message-list li[data-seq]').last();
    await last.locator('.bubble, .msg-stack').first().click({ button: 'right' });
    const menu = page.getByRole('menu', { name: '메시지 메뉴' });
    await expect(menu).toBeVisible();
    await expectClean(page, 'message menu');
    await menu.getByRole('menuitem', { name: '신고' }).click();
    await expect(page.getByRole('dialog', { name: '메시지 신고' })).toBeVisible();
    await expectClean(page, 'report dialog');
    await page.keyboard.press('Escape');

    await page.keyboard.press('Control+f');
    await page.getByRole('textbox', { name: '이 방에서 검색' }).fill('스터디');
    await page.keyboard.press('Enter');
    await expect(page.locator('.qb-room-search__counter')).toHaveText(/^1\/\d+$/);
    await expectClean(page, 'in-room search');
    await page.getByRole('button', { name: '검색 닫기' }).click();

    await page.locator('.msg-media__btn').first().scrollIntoViewIfNeeded();
    await page.locator('.msg-media__btn').first().click();
    const viewer = page.getByRole('dialog', { name: '이미지 크게 보기' });
    await expect(viewer.locator('img')).toBeVisible();
    await expectClean(page, 'image viewer');
    await page.keyboard.press('Escape');
    expect(seedRooms.ids[study]).toBeTruthy();
  });
}
