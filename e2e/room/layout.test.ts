// What only layout shows: where the room opens, following and the pill, steadiness when rows
// come or go above, the 400 cap, jumps with their flash, and the floating buttons.
import { expect, test, type Page } from '@playwright/test';
import { listSettled, listState, openHarness, rowTop } from './harness';

type HarnessWindow = { harness: { post(n?: number, extra?: object): Promise<number>; store: { messages: unknown[] } } };

const post = (page: Page, n = 1, extra: object = {}) =>
  page.evaluate(([count, more]) => (window as unknown as HarnessWindow).harness.post(count as number, more as object), [n, extra] as const);

async function openRoom(page: Page, query: Record<string, string | number> = {}) {
  await openHarness(page, query);
  await expect(page.locator('.message-list li[data-seq]').first()).toBeVisible();
  // the first positioning, the media signing and the pictures around the view
  await listSettled(page);
}

async function scrollListTo(page: Page, top: number | 'bottom') {
  await page.evaluate((t) => {
    const el = document.querySelector('.message-list') as HTMLElement;
    el.scrollTop = t === 'bottom' ? el.scrollHeight : t;
  }, top);
  // the scroll event is sent with the next frame
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

const tallText = Array.from({ length: 30 }, (_, i) => `줄 ${i + 1}`).join('\n');

test('opens at the bottom, or at the first unread message under the divider', async ({ page }) => {
  await openRoom(page);
  expect((await listState(page)).distance).toBeLessThan(2);
  await expect(page.getByText('여기까지 읽었어요')).toHaveCount(0);

  await openRoom(page, { lastRead: 980 });
  await expect(page.getByText('여기까지 읽었어요')).toBeVisible();
  // the anchor row sits 60px below the top of the list's content
  const offset = await page.evaluate(() => {
    const el = document.querySelector('.message-list') as HTMLElement;
    const row = el.querySelector('li[data-seq="981"]') as HTMLElement;
    return row.offsetTop - el.scrollTop;
  });
  expect(offset).toBeCloseTo(60, 0);
});

test('stays at the bottom and on the anchor when signed pictures replace their placeholders late', async ({ page }) => {
  await openRoom(page, { latency: 150 });
  await expect(page.locator('img.msg-media__img').first()).toBeAttached({ timeout: 5000 });
  await listSettled(page);
  expect((await listState(page)).distance).toBeLessThan(2);

  await openRoom(page, { latency: 150, lastRead: 963 });
  await expect(page.locator('img.msg-media__img').first()).toBeAttached({ timeout: 5000 });
  await listSettled(page);
  // #962 above the anchor is a picture
  expect(await rowTop(page, 964)).toBeCloseTo(60, 0);
});

test('follows live messages at the bottom, tall ones included, without the pill', async ({ page }) => {
  await openRoom(page);
  await post(page);
  await expect(page.locator('li[data-seq="1001"]')).toBeVisible();
  expect((await listState(page)).distance).toBeLessThan(2);
  await post(page, 1, { content: tallText });
  await expect(page.locator('li[data-seq="1002"]')).toBeAttached();
  const s = await listState(page);
  expect(s.distance).toBeLessThan(2);
  await expect(page.locator('.msg-new-pill')).toHaveCount(0);
  // the tall row is taller than the follow threshold, and still followed
  const height = await page.locator('li[data-seq="1002"]').evaluate((el) => el.getBoundingClientRect().height);
  expect(height).toBeGreaterThan(140);
});

test('shows the pill to a reader further up and keeps the view; the pill brings the bottom', async ({ page }) => {
  await openRoom(page);
  const { scrollTop } = await listState(page);
  await scrollListTo(page, scrollTop - 600);
  const before = await listState(page);
  const visibleRow = before.lastSeq - 8;
  const topBefore = await rowTop(page, visibleRow);
  await post(page);
  const pill = page.getByRole('button', { name: '새 메시지' });
  await expect(pill).toBeVisible();
  expect(await rowTop(page, visibleRow)).toBeCloseTo(topBefore!, 0);
  // the pill floats 8px above the bottom of the list while it scrolls
  const gap = await page.evaluate(() => {
    const list = document.querySelector('.message-list')!.getBoundingClientRect();
    const p = document.querySelector('.msg-new-pill')!.getBoundingClientRect();
    return list.bottom - p.bottom;
  });
  expect(gap).toBeGreaterThanOrEqual(8);
  expect(gap).toBeLessThan(30);
  await pill.click();
  await expect(pill).toHaveCount(0);
  expect((await listState(page)).distance).toBeLessThan(2);
});

test('prepends older pages without moving the rows on screen', async ({ page }) => {
  await openRoom(page, { latency: 40 });
  const first = (await listState(page)).firstSeq;
  await scrollListTo(page, 200);
  const topBefore = await rowTop(page, first + 5);
  await scrollListTo(page, 0);
  const topAtZero = await rowTop(page, first + 5);
  await expect.poll(async () => (await listState(page)).firstSeq).toBeLessThan(first);
  await listSettled(page);
  expect(await rowTop(page, first + 5)).toBeCloseTo(topAtZero!, 0);
  expect(topBefore).not.toBeNull();
});

// A picture is laid out at its size before its load event is sent; on a slow machine a scroll
// event can come in between. A row growing with no report of its own stands for that here.
for (const c of [
  { name: 'a reader in the middle keeps the rows on screen, moved only by the scroll', toBottom: false },
  { name: 'a reader who went to the bottom stays at it', toBottom: true },
]) {
  test(`a row growing above before the scroll is handled: ${c.name}`, async ({ page }) => {
    await openRoom(page);
    await scrollListTo(page, (await listState(page)).scrollTop - 1500);
    await listSettled(page);
    const watched = (await listState(page)).lastSeq - 12;
    const before = await rowTop(page, watched);
    await page.evaluate((toBottom) => {
      const el = document.querySelector('.message-list') as HTMLElement;
      if (toBottom) el.scrollTop = el.scrollHeight;
      else el.scrollTop -= 10;
      const box = el.getBoundingClientRect();
      const above = [...el.querySelectorAll<HTMLElement>('li[data-seq]')].filter((li) => li.getBoundingClientRect().bottom < box.top - 400);
      above.at(-1)!.style.paddingTop = '225px';
    }, c.toBottom);
    await listSettled(page);
    if (c.toBottom) expect((await listState(page)).distance).toBeLessThan(2);
    else expect(await rowTop(page, watched)).toBeCloseTo(before! + 10, 0);
  });
}

test('grows past 400 while reading older pages and trims back to 400 at the bottom', async ({ page }) => {
  await openRoom(page);
  // read upwards: every page lands at the top, the list asks again after a second
  await expect
    .poll(
      async () => {
        await scrollListTo(page, 0);
        return (await listState(page)).rows;
      },
      { timeout: 20_000, intervals: [1100] },
    )
    .toBeGreaterThan(400);
  await scrollListTo(page, 'bottom');
  await expect.poll(async () => (await listState(page)).rows).toBe(400);
  expect((await listState(page)).lastSeq).toBe(1000);

  // at the cap the count stays 400: a live message is still followed, by its seq
  await post(page);
  await expect.poll(async () => (await listState(page)).lastSeq).toBe(1001);
  await listSettled(page);
  const s = await listState(page);
  expect(s.rows).toBe(400);
  expect(s.distance).toBeLessThan(2);
  await expect(page.locator('.msg-new-pill')).toHaveCount(0);

  // at the cap, a live batch drops rows at the top while a reader in the middle stays put
  await scrollListTo(page, s.scrollTop - 3000);
  await listSettled(page);
  const watched = (await listState(page)).lastSeq - 60;
  const top = await rowTop(page, watched);
  await post(page, 3);
  await expect.poll(async () => (await listState(page)).firstSeq).toBe(s.firstSeq + 3);
  await listSettled(page);
  expect((await listState(page)).rows).toBe(400);
  expect(await rowTop(page, watched)).toBeCloseTo(top!, 0);
});

test('jumps to a quoted message: loaded ones flash in place, old ones anchor the view', async ({ page }) => {
  await openRoom(page);
  // #990 quotes #987, which is loaded
  await page.locator('li[data-seq="990"] .msg-quote').scrollIntoViewIfNeeded();
  await page.locator('li[data-seq="990"] .msg-quote').click();
  await expect(page.locator('li[data-seq="987"]')).toHaveClass(/message--flash/);
  expect(await rowTop(page, 987)).toBeCloseTo(60, 0);
  await expect(page.locator('li[data-seq="987"]')).not.toHaveClass(/message--flash/, { timeout: 3000 });

  // a new message quoting #100, far outside the window
  const seq = await post(page, 1, {
    content: '예전 얘기',
    reply_to: { seq: 100, sender_id: 'u1', sender_nickname: '달빛고양이', excerpt: '옛날 메시지', has_media: false, media_kind: null },
  });
  await page.locator(`li[data-seq="${seq}"] .msg-quote`).click();
  await expect(page.locator('li[data-seq="100"]')).toHaveClass(/message--flash/);
  const golive = page.getByRole('button', { name: '최신으로' });
  await expect(golive).toBeVisible();
  // it floats above the composer
  const [g, c] = await Promise.all([golive.boundingBox(), page.locator('.composer').boundingBox()]);
  expect(g!.y + g!.height).toBeLessThanOrEqual(c!.y);

  // reading down the anchored stretch: a newer page is appended, not skipped to its end
  await page.waitForTimeout(1100);
  const lastBefore = (await listState(page)).lastSeq;
  await scrollListTo(page, 'bottom');
  await expect.poll(async () => (await listState(page)).lastSeq).toBeGreaterThan(lastBefore);
  await expect(page.locator(`li[data-seq="${lastBefore}"]`)).toBeInViewport();
  await scrollListTo(page, (await listState(page)).scrollTop - 200);

  // a live message while anchored changes nothing on screen
  const rows = (await listState(page)).rows;
  await post(page);
  await page.waitForTimeout(100);
  expect((await listState(page)).rows).toBe(rows);

  await golive.click();
  await expect(golive).toHaveCount(0);
  await expect(page.locator(`li[data-seq="${seq + 1}"]`)).toBeInViewport();
  expect((await listState(page)).distance).toBeLessThan(2);
});

test('the toast and "최신으로" stand above a tall composer without covering each other', async ({ page }) => {
  await openRoom(page);
  const seq = await post(page, 1, {
    reply_to: { seq: 5, sender_id: 'u1', sender_nickname: '달빛고양이', excerpt: '', has_media: false, media_kind: null },
  });
  // a composer grown to its full height
  await page.getByRole('textbox', { name: '메시지 입력' }).fill(Array.from({ length: 12 }, () => '줄').join('\n'));
  await page.evaluate(() => {
    const store = (window as unknown as { harness: { store: { messages: { seq: number }[] } } }).harness.store;
    // the quoted message is gone from the service: the jump answers without it
    store.messages = store.messages.filter((m) => m.seq !== 5);
  });
  await page.locator(`li[data-seq="${seq}"] .msg-quote`).click();
  const toast = page.getByRole('status').filter({ hasText: '메시지를 찾을 수 없어요' });
  const golive = page.getByRole('button', { name: '최신으로' });
  await expect(toast).toBeVisible();
  await expect(golive).toBeVisible();
  const [t, g, c] = await Promise.all([toast.boundingBox(), golive.boundingBox(), page.locator('.composer').boundingBox()]);
  expect(t!.y + t!.height).toBeLessThanOrEqual(c!.y);
  expect(g!.y + g!.height).toBeLessThanOrEqual(c!.y);
  const overlap = !(t!.y + t!.height <= g!.y || g!.y + g!.height <= t!.y);
  expect(overlap).toBe(false);
});

test('a long word wraps inside its bubble within the row limit', async ({ page }) => {
  await openRoom(page);
  await post(page, 1, { content: 'ㅋ'.repeat(400) });
  const [bubble, list] = await Promise.all([
    page.locator('li[data-seq="1001"] .bubble').boundingBox(),
    page.locator('.message-list').boundingBox(),
  ]);
  expect(bubble!.width).toBeLessThanOrEqual(list!.width * 0.82);
  const scrollWidth = await page.locator('.message-list').evaluate((el) => el.scrollWidth - el.clientWidth);
  expect(scrollWidth).toBeLessThanOrEqual(0);
});

test('an own message sent while the view is up at the unread divider brings the view to the bottom', async ({ page }) => {
  await openRoom(page, { lastRead: 980 });
  await expect(page.getByText('여기까지 읽었어요')).toBeVisible();
  expect((await listState(page)).distance).toBeGreaterThan(400);
  await page.getByRole('textbox', { name: '메시지 입력' }).fill('제가 보낸 말');
  await page.keyboard.press('Enter');
  const sent = page.locator('.message-list li[data-own="true"]').filter({ hasText: '제가 보낸 말' });
  await expect(sent).toBeInViewport();
  await expect.poll(async () => (await listState(page)).distance).toBeLessThan(2);
  await expect(page.locator('.msg-new-pill')).toHaveCount(0);
});

test('the image viewer strip snaps to one picture per width and counts the one shown', async ({ page }) => {
  await openHarness(page, { mode: 'lightbox', images: 3 });
  const counter = page.locator('.qb-lightbox__counter');
  await expect(counter).toHaveText('1 / 3');
  const strip = page.locator('.qb-lightbox__scroller');
  const width = await strip.evaluate((el) => el.clientWidth);
  expect(width).toBe(420);
  // A scroll that stops between two pictures settles on the nearer one.
  await strip.evaluate((el, w) => el.scrollTo({ left: w * 1.3 }), width);
  await expect.poll(() => strip.evaluate((el) => el.scrollLeft)).toBe(width);
  await expect(counter).toHaveText('2 / 3');
  await strip.evaluate((el, w) => el.scrollTo({ left: w * 1.8 }), width);
  await expect.poll(() => strip.evaluate((el) => el.scrollLeft)).toBe(width * 2);
  await expect(counter).toHaveText('3 / 3');
  const boxes = await page.locator('.qb-lightbox__img').evaluateAll((imgs) => imgs.map((i) => Math.round(i.getBoundingClientRect().width)));
  expect(boxes).toEqual([420, 420, 420]);
});
