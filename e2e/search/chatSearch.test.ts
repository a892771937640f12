import type { Page } from '@playwright/test';
import { test, expect } from '../fixtures';
import { seed, seedRooms } from '../seed';
import { postMessage, signInToHome } from '../home/homePage';

async function openSearch(page: Page, query: string): Promise<void> {
  await page.getByRole('button', { name: '채팅 검색' }).click();
  const input = page.getByLabel('메시지·대화 상대 검색');
  await expect(input).toBeFocused();
  await input.fill(query);
  await input.press('Enter');
}

const hits = (page: Page) => page.locator('.qb-chat-search__msg');

test.describe('chat search', () => {
  test('pages through the hits of every room as the results scroll; section heads stay on top', async ({ page, standin }) => {
    await signInToHome(page, standin);
    // A hit in a group room and one in a conversation, newer than every seeded message.
    await postMessage(standin, seedRooms.ids['스터디 모임'], '바람개비', '스터디 끝나고 커피 한잔');
    await postMessage(standin, seedRooms.ids['바람개비'], '바람개비', 'COFFEE 아니고 커피');
    await openSearch(page, '커피');

    await expect(hits(page)).toHaveCount(20);
    await expect(hits(page).nth(0)).toHaveAccessibleName('바람개비 바람개비 메시지로 이동');
    await expect(hits(page).nth(1)).toHaveAccessibleName('스터디 모임 바람개비 메시지로 이동');
    await expect(hits(page).nth(0).locator('mark.qb-search-hit')).toHaveText(['커피']);

    const results = page.locator('.qb-chat-search__results');
    const head = page.locator('.qb-chat-search__section', { hasText: '메시지' });
    for (const expected of [40, 60]) {
      await results.evaluate((el) => el.scrollTo({ top: el.scrollHeight }));
      await expect(hits(page)).toHaveCount(expected);
    }
    // The head of the message section sits at the top of the scrolled results.
    const [boxResults, boxHead] = [await results.boundingBox(), await head.boundingBox()];
    expect(Math.round(boxHead!.y)).toBe(Math.round(boxResults!.y));
    await expect(page.locator('.qb-chat-search__more')).toHaveCount(0);
  });

  test('a tall window whose first page does not fill it loads the next pages at once', async ({ page, standin }) => {
    await page.setViewportSize({ width: 420, height: 2400 });
    await signInToHome(page, standin);
    await openSearch(page, '커피');
    await expect.poll(() => hits(page).count()).toBeGreaterThanOrEqual(40);
    const fills = await page
      .locator('.qb-chat-search__results')
      .evaluate((el) => el.scrollHeight - el.clientHeight > 120);
    expect(fills).toBe(true);
  });

  test('a long excerpt is cut to two lines; a hit opens its room at the message and flashes it', async ({ page, standin }) => {
    await signInToHome(page, standin);
    const long = `${'긴 문장이 이어집니다 '.repeat(3)}초콜릿케이크${' 그리고 계속됩니다'.repeat(30)}`;
    const posted = await postMessage(standin, seedRooms.ids['스터디 모임'], '바람개비', long);
    await openSearch(page, '초콜릿케이크');

    const hit = page.getByRole('button', { name: '스터디 모임 바람개비 메시지로 이동' });
    const excerpt = hit.locator('.qb-chat-search__msgexcerpt');
    const lines = await excerpt.evaluate((el) => Math.round(el.getBoundingClientRect().height / parseFloat(getComputedStyle(el).lineHeight)));
    expect(lines).toBe(2);
    await expect(page.getByRole('button', { name: '스터디 모임 열기' })).toHaveCount(0);

    await hit.click();
    await expect(page.getByRole('heading', { level: 1, name: '스터디 모임' })).toBeVisible();
    const row = page.locator(`li[data-seq="${posted.seq}"]`);
    await expect(row).toHaveClass(/message--flash/);
    await expect(row).toBeInViewport();

    // Back to the list, then a room match of the search.
    await page.getByRole('button', { name: '채팅 목록으로' }).click();
    await openSearch(page, '스터디');
    await page.getByRole('button', { name: '스터디 모임 열기' }).click();
    await expect(page.getByRole('heading', { level: 1, name: '스터디 모임' })).toBeVisible();
  });

  test('Escape leads back to the list, and the last searches are offered again', async ({ page, standin }) => {
    await signInToHome(page, standin);
    await openSearch(page, '커피');
    await expect(hits(page)).toHaveCount(20);
    await page.keyboard.press('Escape');
    await expect(page.getByRole('heading', { level: 1, name: '채팅', exact: true })).toBeVisible();
    await page.getByRole('button', { name: '채팅 검색' }).click();
    await page.getByRole('button', { name: '커피 다시 검색' }).click();
    await expect(hits(page)).toHaveCount(20);
  });

  for (const colorScheme of ['light', 'dark'] as const) {
    test(`search results in the ${colorScheme} colour scheme`, async ({ page, standin }, info) => {
      await page.emulateMedia({ colorScheme });
      await signInToHome(page, standin);
      await postMessage(standin, seedRooms.ids['바람개비'], '바람개비', '오늘은 바람이 많이 부네요. 창문 닫고 나오세요!');
      await postMessage(standin, 'global', '파도소리', '바닷가 바람 냄새가 그리워요 '.repeat(6));
      await openSearch(page, '바람');
      await expect(page.getByRole('button', { name: '바람개비 열기' })).toBeVisible();
      await page.mouse.move(0, 0);
      await page.screenshot({ path: info.outputPath(`chat-search-${colorScheme}.png`) });
    });
  }
});

test.describe('new conversation sheet', () => {
  test('opens a one-to-one conversation with a suggested member', async ({ page, standin }) => {
    await signInToHome(page, standin);
    await page.getByRole('button', { name: '새 대화' }).click();
    const sheet = page.getByRole('dialog', { name: '새 대화' });
    await expect(sheet.getByText('두 글자 이상 입력해 주세요.')).toBeVisible();
    await page.getByPlaceholder('닉네임으로 검색').pressSequentially('파도', { delay: 30 });
    await sheet.getByRole('button', { name: '파도소리', exact: true }).click();
    await expect(sheet).toHaveCount(0);
    await expect(page.getByRole('heading', { level: 1, name: '파도소리' })).toBeVisible();
    const { rooms } = await standin.state();
    const peerId = '65f1a0000000000000000007';
    expect(rooms.map((r: { room_id: string }) => r.room_id)).toContain(`dm:${[seed.memberId, peerId].sort().join('_')}`);
  });

  test('shows the daily-limit refusal inside the sheet', async ({ page, standin }) => {
    await standin.control('/control/switches', { dm_daily_limit: 0 });
    await signInToHome(page, standin);
    await page.getByRole('button', { name: '새 대화' }).click();
    const sheet = page.getByRole('dialog', { name: '새 대화' });
    await page.getByPlaceholder('닉네임으로 검색').fill('별헤');
    await sheet.getByRole('button', { name: '별헤는밤', exact: true }).click();
    await expect(sheet.getByRole('alert')).toHaveText('오늘 새로 시작할 수 있는 1:1 대화를 다 썼어요. 내일 다시 시도해 주세요.');
    await expect(sheet.getByRole('alert')).toBeInViewport();
    await expect(sheet).toBeVisible();
  });

  for (const colorScheme of ['light', 'dark'] as const) {
    test(`the sheet with suggestions in the ${colorScheme} colour scheme`, async ({ page, standin }, info) => {
      await page.emulateMedia({ colorScheme });
      await signInToHome(page, standin);
      await page.getByRole('button', { name: '새 대화' }).click();
      await page.getByPlaceholder('닉네임으로 검색').fill('바람');
      await expect(page.getByRole('dialog', { name: '새 대화' }).getByRole('button', { name: '바람개비', exact: true })).toBeVisible();
      await page.mouse.move(0, 0);
      await page.screenshot({ path: info.outputPath(`new-dm-sheet-${colorScheme}.png`) });
    });
  }
});
