// The room's overlays against the stand-in, with a second member in another browser profile:
// hearts, replies, copy, reports, deletes, the viewer and the player, the search, read counts
// and the connection indicator; and what only a real engine shows (focus trap, menu placement).
import type { Browser, Page } from '@playwright/test';
import { expect, signInWithCode, test, type Standin, type StoredMessage } from '../fixtures';
import { hostCalls, installHostBridge } from '../home/hostBridge';
import { roomRow, signInToHome } from '../home/homePage';
import { seedRooms } from '../seed';

const study = '스터디 모임';
const studyId = seedRooms.ids[study];

async function openRoom(page: Page, title: string): Promise<void> {
  await roomRow(page, title).locator('.qb-list-row__btn').click();
  await expect(page.locator('.qb-chatroom')).toBeVisible();
  await expect(page.locator('.message-list li[data-seq]').first()).toBeVisible();
  await expect(page.locator('.connection-indicator')).toHaveAttribute('data-status', 'connected');
}

async function otherMember(browser: Browser, standin: Standin, nickname: string): Promise<Page> {
  const context = await browser.newContext({ baseURL: process.env.QB_E2E_BASE_URL, viewport: { width: 420, height: 760 } });
  const page = await context.newPage();
  await page.goto('/');
  await signInWithCode(page, standin, nickname);
  await expect(page.locator('.qb-list-row').first()).toBeVisible();
  return page;
}

const row = (page: Page, seq: number) => page.locator(`.message-list li[data-seq="${seq}"]`);
const menuOf = async (page: Page, seq: number) => {
  await row(page, seq).locator('.bubble').first().click({ button: 'right' });
  return page.getByRole('menu', { name: '메시지 메뉴' });
};

test('heart, reply, copy, report and delete, seen by another member', async ({ page, browser, standin, context }) => {
  test.setTimeout(120_000);
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  const other = await otherMember(browser, standin, '바람개비');
  await signInToHome(page, standin);
  await openRoom(page, study);
  await openRoom(other, study);

  // A heart on a fresh message of the other member; the other member sees the count.
  const last = (await standin.control<StoredMessage>('/control/messages', { room_id: studyId, sender: '바람개비', content: '하트 주세요' })).seq;
  await expect(row(page, last)).toBeVisible();
  await expect(row(other, last)).toBeVisible();
  await (await menuOf(page, last)).getByRole('menuitem', { name: '하트', exact: true }).click();
  await expect(row(page, last).locator('.msg-react__count')).toHaveText('1');
  await expect(row(other, last).locator('.msg-react__count')).toHaveText('1');

  // Copy puts the text on the clipboard.
  await (await menuOf(page, last)).getByRole('menuitem', { name: '복사' }).click();
  await expect.poll(() => page.evaluate(() => navigator.clipboard.readText())).toBe('하트 주세요');

  // A reply: the stand-in stores it with its reference.
  await (await menuOf(page, last)).getByRole('menuitem', { name: '답장' }).click();
  await expect(page.locator('.composer-reply')).toBeVisible();
  await page.getByRole('textbox', { name: '메시지 입력' }).fill('맞아요, 저도요');
  await page.keyboard.press('Enter');
  await expect(page.locator('.composer-reply')).toHaveCount(0);
  await expect
    .poll(async () => {
      const msgs = (await standin.state()).messages[studyId];
      return msgs.find((m) => m.content === '맞아요, 저도요')?.reply_to?.seq;
    })
    .toBe(last);
  const ownSeq = last + 1;
  await expect(row(page, ownSeq)).toBeVisible();
  await expect(row(other, ownSeq)).toBeVisible();

  // Report with a reason.
  await (await menuOf(page, last)).getByRole('menuitem', { name: '신고' }).click();
  const dialog = page.getByRole('dialog', { name: '메시지 신고' });
  await dialog.getByRole('radio', { name: '스팸·광고' }).check();
  await dialog.getByRole('button', { name: '신고하기' }).click();
  await expect(dialog).toHaveCount(0);
  await expect(page.locator('.qb-toast')).toHaveText('신고가 접수되었어요');
  await expect.poll(async () => (await standin.state()).reports.some((r) => r.reason === 'spam')).toBe(true);

  // Delete the own reply, after the in-page question; gone for the other member too.
  await (await menuOf(page, ownSeq)).getByRole('menuitem', { name: '삭제' }).click();
  await page.getByRole('alertdialog', { name: '이 메시지를 삭제할까요?' }).getByRole('button', { name: '삭제' }).click();
  await expect(row(page, ownSeq)).toHaveCount(0);
  await expect(row(other, ownSeq)).toHaveCount(0);
  await other.context().close();
});

test('read counts of own messages follow the other member reading', async ({ page, browser, standin }) => {
  test.setTimeout(90_000);
  await signInToHome(page, standin);
  await openRoom(page, study);
  await page.getByRole('textbox', { name: '메시지 입력' }).fill('읽으면 숫자가 보여요');
  await page.keyboard.press('Enter');
  const ownSeq = (await standin.state()).rooms.find((r) => r.room_id === studyId)!.last_seq;
  await expect(row(page, ownSeq)).toBeVisible();
  const other = await otherMember(browser, standin, '바람개비');
  await openRoom(other, study);
  await expect(row(other, ownSeq)).toBeVisible();
  // The other member's page reports its read mark; the next refresh of the counts shows it.
  await expect(row(page, ownSeq).locator('.msg-readcount')).toHaveText('읽음 1', { timeout: 30_000 });
  await other.context().close();
});

test('the connection indicator goes through an outage and back to connected', async ({ page, standin }) => {
  test.setTimeout(60_000);
  await signInToHome(page, standin);
  await openRoom(page, study);
  await standin.control('/control/realtime', { down_ms: 3000 });
  const indicator = page.locator('.connection-indicator');
  await expect(indicator).not.toHaveAttribute('data-status', 'connected');
  await expect(indicator).toHaveAttribute('data-status', 'connected', { timeout: 30_000 });
  await expect(indicator).toHaveText('연결됨');
});

test('in-room search finds hits and steps between them', async ({ page, standin }) => {
  await signInToHome(page, standin);
  await openRoom(page, seedRooms.globalTitle);
  await page.keyboard.press('Control+f');
  await page.getByRole('textbox', { name: '이 방에서 검색' }).fill('커피');
  await page.keyboard.press('Enter');
  await expect(page.locator('.qb-room-search__counter')).toHaveText('1/200');
  await expect(page.locator('.qb-room-search__capped')).toHaveText('최근 200개까지만 찾았어요');
  const first = Number(await page.locator('li.message--hit').getAttribute('data-seq'));
  await page.getByRole('button', { name: '이전(더 과거) 결과' }).click();
  await expect(page.locator('.qb-room-search__counter')).toHaveText('2/200');
  await expect.poll(async () => Number(await page.locator('li.message--hit').getAttribute('data-seq'))).toBeLessThan(first);
  await page.getByRole('button', { name: '다음(더 최신) 결과' }).click();
  await expect(page.locator('.qb-room-search__counter')).toHaveText('1/200');
});

test('the report dialog keeps the focus inside, radio group included', async ({ page, standin }) => {
  await signInToHome(page, standin);
  await openRoom(page, study);
  const seq = Number(await page.locator('.message-list li[data-seq]').last().getAttribute('data-seq'));
  await (await menuOf(page, seq)).getByRole('menuitem', { name: '신고' }).click();
  const dialog = page.locator('.qb-dialog');
  await expect(dialog.getByRole('radio').first()).toBeFocused();
  const inside = () => page.evaluate(() => !!document.activeElement?.closest('.qb-dialog'));
  await dialog.getByRole('radio', { name: '저작권 침해' }).check();
  for (let i = 0; i < 8; i++) {
    await page.keyboard.press('Shift+Tab');
    expect(await inside()).toBe(true);
  }
  for (let i = 0; i < 8; i++) {
    await page.keyboard.press('Tab');
    expect(await inside()).toBe(true);
  }
  await page.keyboard.press('Escape');
  await expect(dialog).toHaveCount(0);
});

test('the message menu stays inside the window at every edge', async ({ page, standin }) => {
  await signInToHome(page, standin);
  await openRoom(page, study);
  const list = (await page.locator('.message-list').boundingBox())!;
  for (const [x, y] of [
    [list.x + 4, list.y + 6],
    [list.x + list.width - 4, list.y + 6],
    [list.x + 4, list.y + list.height - 6],
    [list.x + list.width - 4, list.y + list.height - 6],
  ]) {
    await page.mouse.click(x, y, { button: 'right' });
    const menu = page.getByRole('menu', { name: '메시지 메뉴' });
    if ((await menu.count()) === 0) continue; // a point between rows opens nothing
    const box = (await menu.boundingBox())!;
    expect(box.x).toBeGreaterThanOrEqual(8);
    expect(box.y).toBeGreaterThanOrEqual(8);
    expect(box.x + box.width).toBeLessThanOrEqual(420 - 8 + 1);
    expect(box.y + box.height).toBeLessThanOrEqual(760 - 8 + 1);
    await page.keyboard.press('Escape');
    await expect(menu).toHaveCount(0);
  }
});

test('a WebM video plays, and a refused address is signed again on retry', async ({ page, standin }) => {
  test.setTimeout(60_000);
  const media = [{ type: 'video', path: 'seed/clip-2.webm', width: 160, height: 120, duration: 3, blur: '' }];
  await standin.control('/control/messages', { room_id: studyId, sender: '바람개비', content: '', media });
  await signInToHome(page, standin);
  await openRoom(page, study);
  await standin.control('/control/faults', { method: 'GET', path: '/storage/seed/clip-2.webm*', status: 403, count: 3 });
  await page.getByRole('button', { name: /동영상 재생/ }).last().click();
  const player = page.getByRole('dialog', { name: '동영상 재생' });
  await expect(player.getByRole('alert')).toHaveText(/동영상을 재생하지 못했어요\./, { timeout: 15_000 });
  await standin.control('/control/faults/clear', {});
  await player.getByRole('button', { name: '다시 시도' }).click();
  const video = player.locator('video');
  await expect.poll(() => video.evaluate((v: HTMLVideoElement) => v.currentTime), { timeout: 15_000 }).toBeGreaterThan(0);
  expect(await video.evaluate((v: HTMLVideoElement) => [v.videoWidth, v.videoHeight])).toEqual([160, 120]);
  expect(await video.getAttribute('controlslist')).toBe('nodownload');
  await page.keyboard.press('Escape');
  await expect(player).toHaveCount(0);
});

test('inside the host the viewer saves the picture through the save dialog', async ({ page, standin }) => {
  await installHostBridge(page);
  await signInToHome(page, standin);
  await openRoom(page, study);
  await page.locator('.msg-media__btn').first().scrollIntoViewIfNeeded();
  await page.locator('.msg-media__btn').first().click();
  const viewer = page.getByRole('dialog', { name: '이미지 크게 보기' });
  await viewer.getByRole('button', { name: '이미지 저장' }).click();
  await expect(viewer.getByRole('status')).toHaveText('저장했어요');
  const [call] = await hostCalls(page, 'save_image_dialog');
  expect(call.suggestedName).toMatch(/^sorvanehold-\d{8}-\d{6}\.jpg$/);
  expect(call.bytes.slice(0, 2)).toEqual([0xff, 0xd8]);
  await expect(viewer.getByRole('status')).toHaveCount(0, { timeout: 5000 });
});

for (const colorScheme of ['light', 'dark'] as const) {
  test(`the overlays at 420×760 in the ${colorScheme} scheme`, async ({ page, standin }, info) => {
    test.setTimeout(90_000);
    await page.emulateMedia({ colorScheme });
    await signInToHome(page, standin);
    await openRoom(page, study);
    const seq = Number(await page.locator('.message-list li[data-seq]').last().getAttribute('data-seq'));
    const menu = await menuOf(page, seq);
    await expect(menu).toBeVisible();
    await page.screenshot({ path: info.outputPath(`menu-${colorScheme}.png`) });
    await menu.getByRole('menuitem', { name: '신고' }).click();
    await expect(page.getByRole('dialog', { name: '메시지 신고' })).toBeVisible();
    await page.screenshot({ path: info.outputPath(`report-${colorScheme}.png`) });
    await page.keyboard.press('Escape');

    // The image at seq 55 in the viewer.
    await page.keyboard.press('Control+f');
    await page.getByRole('textbox', { name: '이 방에서 검색' }).fill('스터디');
    await page.keyboard.press('Enter');
    await expect(page.locator('.qb-room-search__counter')).toHaveText(/^1\/\d+$/);
    await page.screenshot({ path: info.outputPath(`search-${colorScheme}.png`) });
    await page.getByRole('button', { name: '검색 닫기' }).click();
    await page.locator('.msg-media__btn').first().scrollIntoViewIfNeeded();
    await page.locator('.msg-media__btn').first().click();
    const viewer = page.getByRole('dialog', { name: '이미지 크게 보기' });
    await expect(viewer.locator('img')).toBeVisible();
    await expect.poll(() => viewer.locator('img').evaluate((img: HTMLImageElement) => img.naturalWidth)).toBeGreaterThan(0);
    await page.screenshot({ path: info.outputPath(`viewer-${colorScheme}.png`) });
    await page.keyboard.press('Escape');
    await expect(viewer).toHaveCount(0);
    await expect(page.locator('.msg-media__btn').first()).toBeFocused();
  });
}
