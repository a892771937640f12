// Keyboard use of the home and of a room, keys only once a starting control has the focus: the
// message and room-row menus from the keyboard and their arrow keys, focus kept inside modal
// surfaces in both directions, focus back on the opener after every overlay, menu, question,
// request and room, Tab out of a menu, Escape in the video player, the focus after a picture's
// preview is removed, and Tab stops that are all visible.
import type { FileChooser, JSHandle, Locator, Page } from '@playwright/test';
import { expect, test, type Standin } from '../fixtures';
import { postMessage, roomRow, rowTitles, signInToHome } from '../home/homePage';
import { seedRooms } from '../seed';

const study = '스터디 모임';
const studyId = seedRooms.ids[study];

/** Presses a key until `target` has the focus, `limit` times at most. */
async function pressUntilFocused(page: Page, key: string, target: Locator, limit = 8): Promise<void> {
  for (let i = 0; i < limit; i++) {
    if (await target.evaluate((el) => el === document.activeElement)) return;
    await page.keyboard.press(key);
  }
  await expect(target).toBeFocused();
}

/** Presses Tab (or Shift+Tab) `times` times and checks that the focus never leaves `surface`. */
async function expectTabStaysInside(page: Page, surface: Locator, key: 'Tab' | 'Shift+Tab', times: number): Promise<void> {
  for (let i = 0; i < times; i++) {
    await page.keyboard.press(key);
    expect(await surface.evaluate((el) => el.contains(document.activeElement)), `${key} #${i + 1}`).toBe(true);
  }
}

/** The arrows wrap round a menu's entries; Home and End go to the first and the last. */
async function expectMenuArrows(page: Page, menu: Locator): Promise<void> {
  const entries = menu.getByRole('menuitem');
  const last = entries.nth((await entries.count()) - 1);
  await expect(entries.first()).toBeFocused();
  const steps: [string, Locator][] = [
    ['ArrowDown', entries.nth(1)],
    ['ArrowUp', entries.first()],
    ['ArrowUp', last],
    ['ArrowDown', entries.first()],
    ['End', last],
    ['Home', entries.first()],
  ];
  for (const [key, entry] of steps) {
    await page.keyboard.press(key);
    await expect(entry, key).toBeFocused();
  }
}

/** The element that Tab (or Shift+Tab) reaches from `from`, for comparing with `focused`. */
async function tabFrom(page: Page, from: Locator, key: 'Tab' | 'Shift+Tab'): Promise<JSHandle> {
  await from.focus();
  await page.keyboard.press(key);
  return page.evaluateHandle(() => document.activeElement);
}

async function expectFocusOn(page: Page, element: JSHandle, what: string): Promise<void> {
  await expect.poll(() => page.evaluate((el) => el === document.activeElement, element), what).toBe(true);
}

async function openStudyByKeyboard(page: Page): Promise<void> {
  await roomRow(page, study).locator('.qb-list-row__btn').focus();
  await page.keyboard.press('Enter');
  await expect(page.locator('.message-list li[data-seq]').first()).toBeVisible();
  await expect(page.locator('.connection-indicator')).toHaveAttribute('data-status', 'connected');
}

test('a plain-text message opens its menu from the keyboard; the menu and the report dialog give the focus back to the row', async ({
  page,
  standin,
}, info) => {
  await signInToHome(page, standin);
  await openStudyByKeyboard(page);
  const { seq } = await postMessage(standin, studyId, '바람개비', '키보드로도 메뉴가 열려요');
  const row = page.locator(`.message-list li[data-seq="${seq}"]`);
  await expect(row).toBeVisible();

  // Back from the composer to the row: no Tab stop on the hidden file input on the way.
  const composer = page.getByRole('textbox', { name: '메시지 입력' });
  await expect(composer).toBeFocused();
  await page.keyboard.press('Shift+Tab');
  await expect(page.getByRole('button', { name: '사진 첨부 열기' })).toBeFocused();
  await page.keyboard.press('Shift+Tab');
  await expect(page.locator('input[type="file"]')).not.toBeFocused();
  await pressUntilFocused(page, 'Shift+Tab', row);
  await page.screenshot({ path: info.outputPath('row-focused.png') });

  const menu = page.getByRole('menu', { name: '메시지 메뉴' });
  for (const key of ['Shift+F10', 'ContextMenu']) {
    await page.keyboard.press(key);
    await expect(menu, key).toBeVisible();
    await expect(menu.getByRole('menuitem', { name: '답장' })).toBeFocused();
    if (key === 'Shift+F10') await page.screenshot({ path: info.outputPath('menu-by-keyboard.png') });
    const box = (await menu.boundingBox())!;
    expect(box.x).toBeGreaterThanOrEqual(8);
    expect(box.y).toBeGreaterThanOrEqual(8);
    expect(box.x + box.width).toBeLessThanOrEqual(420 - 8 + 1);
    expect(box.y + box.height).toBeLessThanOrEqual(760 - 8 + 1);
    await page.keyboard.press('Escape');
    await expect(menu).toHaveCount(0);
    await expect(row, `after the menu opened by ${key}`).toBeFocused();
  }

  // The report dialog through the menu, reached with the arrows; a radio other than the first
  // chosen with the arrows.
  await page.keyboard.press('Shift+F10');
  await expectMenuArrows(page, menu);
  await page.keyboard.press('ArrowUp');
  await expect(menu.getByRole('menuitem', { name: '신고' })).toBeFocused();
  await page.keyboard.press('Enter');
  const dialog = page.getByRole('dialog', { name: '메시지 신고' });
  await expect(dialog.getByRole('radio').first()).toBeFocused();
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  const third = dialog.getByRole('radio', { name: '사기·사칭' });
  await expect(third).toBeChecked();
  await expect(third).toBeFocused();
  await page.keyboard.press('Shift+Tab');
  await expect(dialog.getByRole('button', { name: '신고하기' })).toBeFocused();
  await page.keyboard.press('Tab');
  await expect(third).toBeFocused();
  await expectTabStaysInside(page, dialog, 'Shift+Tab', 5);
  await expectTabStaysInside(page, dialog, 'Tab', 5);
  await page.keyboard.press('Escape');
  await expect(dialog).toHaveCount(0);
  await expect(row).toBeFocused();
});

test('the in-room search gives the focus back to its opener, and the mention list tells which nickname is highlighted', async ({
  page,
  standin,
}) => {
  await signInToHome(page, standin);
  await openStudyByKeyboard(page);
  const composer = page.getByRole('textbox', { name: '메시지 입력' });
  await expect(composer).toBeFocused();

  await page.keyboard.press('Control+f');
  const field = page.getByRole('textbox', { name: '이 방에서 검색' });
  await expect(field).toBeFocused();
  await page.keyboard.press('Escape');
  await expect(field).toHaveCount(0);
  await expect(composer).toBeFocused();

  const button = page.getByRole('button', { name: '이 방에서 검색' });
  await button.focus();
  await page.keyboard.press('Enter');
  await expect(field).toBeFocused();
  await page.keyboard.press('Escape');
  await expect(button).toBeFocused();

  // The composer is a plain multi-line text field that names its list and the option in it.
  await composer.focus();
  await expect(composer).not.toHaveAttribute('role');
  await expect(composer).toHaveAttribute('aria-autocomplete', 'list');
  await expect(composer).not.toHaveAttribute('aria-controls');
  await page.keyboard.type('@바');
  const list = page.getByRole('listbox', { name: '멘션할 회원' });
  await expect(list).toBeVisible();
  await expect(composer).toHaveAttribute('aria-controls', (await list.getAttribute('id'))!);
  const highlighted = async () => {
    const id = await composer.getAttribute('aria-activedescendant');
    return page.locator(`[id="${id}"]`).getAttribute('aria-selected');
  };
  await expect.poll(highlighted).toBe('true');
  await page.keyboard.press('ArrowDown');
  await expect.poll(highlighted).toBe('true');
  await page.keyboard.press('Escape');
  await expect(list).toHaveCount(0);
  await expect(composer).not.toHaveAttribute('aria-controls');
  await expect(composer).not.toHaveAttribute('aria-activedescendant');
});

/** A small PNG drawn by the page's canvas, as a file to pick. */
async function canvasPng(page: Page, name: string) {
  const bytes = await page.evaluate(async () => {
    const c = document.createElement('canvas');
    c.width = 40;
    c.height = 30;
    c.getContext('2d')!.fillRect(0, 0, 20, 15);
    const blob = await new Promise<Blob>((r) => c.toBlob((b) => r(b!), 'image/png'));
    return [...new Uint8Array(await blob.arrayBuffer())];
  });
  return { name, mimeType: 'image/png', buffer: Buffer.from(bytes) };
}

/** Signs in and opens the study room, the focus in its composer, with the file choosers caught. */
async function openStudyToWrite(page: Page, standin: Standin): Promise<{ choosers: FileChooser[]; composer: Locator }> {
  // Listened for from the start: the browser intercepts file choosers only once asked to, and
  // asking just before the key press can lose the race with the chooser the key opens.
  const choosers: FileChooser[] = [];
  page.on('filechooser', (chooser) => choosers.push(chooser));
  await signInToHome(page, standin);
  await openStudyByKeyboard(page);
  const composer = page.getByRole('textbox', { name: '메시지 입력' });
  await expect(composer).toBeFocused();
  return { choosers, composer };
}

test('a picture picked from the attach button leaves the focus in the composer, so Enter sends it', async ({
  page,
  standin,
}, info) => {
  const { choosers, composer } = await openStudyToWrite(page, standin);
  await page.keyboard.press('Shift+Tab');
  const attach = page.getByRole('button', { name: '사진 첨부 열기' });
  await expect(attach).toBeFocused();

  const png = await canvasPng(page, 'pick.png');
  await page.keyboard.press('Enter');
  await expect.poll(() => choosers.length).toBe(1);
  await choosers[0].setFiles(png);
  await expect(page.getByRole('img', { name: '첨부 미리보기 1' })).toBeVisible();
  await expect(composer).toBeFocused();
  await page.screenshot({ path: info.outputPath('composer-after-pick.png') });

  // Enter now sends the picture instead of opening the chooser again.
  await page.keyboard.press('Enter');
  await expect(page.getByRole('img', { name: /첨부 미리보기/ })).toHaveCount(0);
  await expect(page.locator('.bubble--mine, .msg-stack--mine').last().locator('img.msg-media__img')).toHaveCount(1);
  expect(choosers).toHaveLength(1);
});

test("a removed picture's preview hands the focus to the next preview, the previous after the last, then the composer", async ({
  page,
  standin,
}) => {
  const { choosers, composer } = await openStudyToWrite(page, standin);
  const pictures = [await canvasPng(page, '1.png'), await canvasPng(page, '2.png'), await canvasPng(page, '3.png')];
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Enter');
  await expect.poll(() => choosers.length).toBe(1);
  await choosers[0].setFiles(pictures);
  const previews = page.getByRole('img', { name: /첨부 미리보기/ });
  await expect(previews).toHaveCount(3);
  await expect(composer).toBeFocused();

  const remove = page.getByRole('button', { name: '첨부 삭제' });
  // Shift+Tab from the text: the attach button, then the last preview's remove button.
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Shift+Tab');
  await expect(remove.nth(2)).toBeFocused();
  await page.keyboard.press('Enter');
  await expect(previews).toHaveCount(2);
  await expect(remove.nth(1)).toBeFocused();
  await page.keyboard.press('Shift+Tab');
  await expect(remove.nth(0)).toBeFocused();
  await page.keyboard.press('Enter');
  await expect(previews).toHaveCount(1);
  await expect(remove.nth(0)).toBeFocused();
  await page.keyboard.press('Enter');
  await expect(previews).toHaveCount(0);
  await expect(composer).toBeFocused();
});

test('the room-row menu moves with the arrows; it, the leave question and the room give the focus back to the row', async ({
  page,
  standin,
}, info) => {
  await signInToHome(page, standin);
  const row = roomRow(page, '바람개비').locator('.qb-list-row__btn');
  const next = roomRow(page, '스터디 모임').locator('.qb-list-row__btn');
  const menu = page.getByRole('menu', { name: '대화 메뉴' });
  await row.focus();

  await page.keyboard.press('Shift+F10');
  await expect(menu.getByRole('menuitem')).toHaveText(['고정', '알림 끄기', '숨기기', '나가기']);
  await expectMenuArrows(page, menu);
  await page.keyboard.press('Escape');
  await expect(menu).toHaveCount(0);
  await expect(row, 'after Escape on the menu').toBeFocused();
  // The next Tab goes on from the row, not from the top of the page.
  await page.keyboard.press('Tab');
  await expect(next).toBeFocused();
  await page.keyboard.press('Shift+Tab');

  // The leave question, answered with Escape and then with 취소.
  const question = page.getByRole('alertdialog', { name: '대화 나가기' });
  for (const answer of ['Escape', '취소']) {
    await page.keyboard.press('Shift+F10');
    await page.keyboard.press('End');
    await expect(menu.getByRole('menuitem', { name: '나가기' })).toBeFocused();
    if (answer === 'Escape') await page.screenshot({ path: info.outputPath('row-menu-end.png') });
    await page.keyboard.press('Enter');
    await expect(question.getByRole('button', { name: '취소' })).toBeFocused();
    await page.keyboard.press(answer === 'Escape' ? 'Escape' : 'Enter');
    await expect(question).toHaveCount(0);
    await expect(row, `after ${answer} on the leave question`).toBeFocused();
  }
  await page.screenshot({ path: info.outputPath('row-after-question.png') });
  expect(await rowTitles(page)).toContain('바람개비');

  // Into the room and back with Alt+Left, from a control that is not a text field.
  await page.keyboard.press('Enter');
  const composer = page.getByRole('textbox', { name: '메시지 입력' });
  await expect(composer).toBeFocused();
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Alt+ArrowLeft');
  await expect(page.locator('.qb-chatroom')).toHaveCount(0);
  await expect(row, 'after going back from the room').toBeFocused();
  await page.keyboard.press('Tab');
  await expect(next).toBeFocused();
});

test('the settings panel and the new-conversation sheet keep Tab inside; they and the chat search give the focus back', async ({
  page,
  standin,
}) => {
  await signInToHome(page, standin);

  const settingsButton = page.getByRole('button', { name: '설정', exact: true });
  await settingsButton.focus();
  await page.keyboard.press('Enter');
  const settings = page.getByRole('dialog', { name: '설정' });
  await expect(settings).toBeVisible();
  const stops = await settings.locator('button, input').count();
  await expectTabStaysInside(page, settings, 'Tab', stops + 2);
  await expectTabStaysInside(page, settings, 'Shift+Tab', stops + 2);
  await page.keyboard.press('Escape');
  await expect(settings).toHaveCount(0);
  await expect(settingsButton).toBeFocused();

  const newDm = page.getByRole('button', { name: '새 대화' });
  await newDm.focus();
  await page.keyboard.press('Enter');
  const sheet = page.getByRole('dialog', { name: '새 대화' });
  await expect(sheet.getByPlaceholder('닉네임으로 검색')).toBeFocused();
  await page.keyboard.type('바람');
  await expect(sheet.locator('.qb-sheet__user').first()).toBeVisible();
  await expectTabStaysInside(page, sheet, 'Tab', 5);
  await expectTabStaysInside(page, sheet, 'Shift+Tab', 5);
  await pressUntilFocused(page, 'Tab', sheet.getByRole('button', { name: '닫기' }));
  await page.keyboard.press('Enter');
  await expect(sheet).toHaveCount(0);
  await expect(newDm).toBeFocused();

  const search = page.getByRole('button', { name: '채팅 검색' });
  await search.focus();
  await page.keyboard.press('Enter');
  await expect(page.getByRole('textbox', { name: '메시지·대화 상대 검색' })).toBeFocused();
  await page.keyboard.press('Escape');
  await expect(page.locator('.qb-chat-search')).toHaveCount(0);
  await expect(search).toBeFocused();
});

test('Tab closes a menu and moves on from its opener; a mute from the row menu gives the focus back to the row', async ({
  page,
  standin,
}) => {
  await signInToHome(page, standin);
  const row = roomRow(page, '바람개비').locator('.qb-list-row__btn');
  const menu = page.getByRole('menu', { name: '대화 메뉴' });
  for (const key of ['Tab', 'Shift+Tab'] as const) {
    const onward = await tabFrom(page, row, key);
    await row.focus();
    await page.keyboard.press('Shift+F10');
    await page.keyboard.press('ArrowDown');
    await expect(menu.getByRole('menuitem', { name: '알림 끄기' })).toBeFocused();
    await page.keyboard.press(key);
    await expect(menu, `${key} on the row menu`).toHaveCount(0);
    await expectFocusOn(page, onward, `${key} from the row menu`);
  }

  // The mute runs at the service while the row waits for it; then the row has the focus again.
  for (const entry of ['알림 끄기', '알림 켜기']) {
    await row.focus();
    await page.keyboard.press('Shift+F10');
    await page.keyboard.press('ArrowDown');
    await expect(menu.getByRole('menuitem', { name: entry })).toBeFocused();
    await page.keyboard.press('Enter');
    await expect(menu).toHaveCount(0);
    await expect(row.getByRole('img', { name: '알림 끔' })).toHaveCount(entry === '알림 끄기' ? 1 : 0);
    await expect(row, `after ${entry}`).toBeEnabled();
    await expect(row, `after ${entry}`).toBeFocused();
  }

  // The message menu: Tab moves on from the message it was opened on.
  await openStudyByKeyboard(page);
  const { seq } = await postMessage(standin, studyId, '바람개비', '탭으로 메뉴를 닫아요');
  const message = page.locator(`.message-list li[data-seq="${seq}"]`);
  await expect(message).toBeVisible();
  const messageMenu = page.getByRole('menu', { name: '메시지 메뉴' });
  for (const key of ['Tab', 'Shift+Tab'] as const) {
    const onward = await tabFrom(page, message, key);
    await message.focus();
    await page.keyboard.press('Shift+F10');
    await expect(messageMenu.getByRole('menuitem', { name: '답장' })).toBeFocused();
    await page.keyboard.press(key);
    await expect(messageMenu, `${key} on the message menu`).toHaveCount(0);
    await expectFocusOn(page, onward, `${key} from the message menu`);
  }
});

test('Escape closes the video player wherever the focus is in it; Tab passes the controls the video draws', async ({
  page,
  standin,
}) => {
  const media = [{ type: 'video', path: 'seed/clip-2.webm', width: 160, height: 120, duration: 3, blur: '' }];
  await standin.control('/control/messages', { room_id: studyId, sender: '바람개비', content: '', media });
  await signInToHome(page, standin);
  await openStudyByKeyboard(page);
  const opener = page.getByRole('button', { name: /동영상 재생/ }).last();
  const player = page.getByRole('dialog', { name: '동영상 재생' });
  const video = player.locator('video');
  const close = player.getByRole('button', { name: '닫기' });
  const videoItself = () => video.evaluate((v) => v.matches(':focus'));
  const open = async () => {
    await opener.focus();
    await page.keyboard.press('Enter');
    await expect.poll(() => video.evaluate((v: HTMLVideoElement) => v.readyState), { timeout: 15_000 }).toBeGreaterThan(1);
    await expect.poll(videoItself).toBe(true);
  };

  // From the keyboard: the video and its cross are the stops, in both directions.
  await open();
  for (const [key, target] of [
    ['Tab', close],
    ['Shift+Tab', video],
    ['Shift+Tab', close],
    ['Tab', video],
  ] as const) {
    await page.keyboard.press(key);
    await expect(target, key).toBeFocused();
  }
  expect(await videoItself()).toBe(true);
  await page.keyboard.press('Escape');
  await expect(player).toHaveCount(0);
  await expect(opener).toBeFocused();

  // After a click on the video's own play button, at the left end of its control bar.
  await open();
  const paused = await video.evaluate((v: HTMLVideoElement) => v.paused);
  const box = (await video.boundingBox())!;
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.click(box.x + 20, box.y + box.height - 20);
  await expect.poll(() => video.evaluate((v: HTMLVideoElement) => v.paused), 'the click reached the play button').toBe(!paused);
  await page.keyboard.press('Escape');
  await expect(player).toHaveCount(0);
});
