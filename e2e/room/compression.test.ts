// The JPEG ladder on the browser's own canvas encoder, and images sent through the composer.
import { expect, test, type Page } from '@playwright/test';
import { openHarness } from './harness';

const MiB = 1024 * 1024;

/** What the room harness (harness/main.tsx) puts on its window for these tests. */
interface HarnessWindow {
  harness: {
    makeTestImage(kind: 'transparent-png' | 'photo', width: number, height: number): Promise<File>;
    compressFile(file: File): Promise<Result>;
    store: { sent: { content: string; media: { width: number; height: number; blur: string }[] }[] };
  };
}

interface Result {
  ms: number;
  inputSize: number;
  width: number;
  height: number;
  size: number;
  type: string;
  jpegMagic: boolean;
  corner: number[];
  reported: { width: number; height: number };
}

function compress(page: Page, kind: 'transparent-png' | 'photo', width: number, height: number): Promise<Result> {
  return page.evaluate(
    async ([k, w, h]) => {
      const hw = (window as unknown as HarnessWindow).harness;
      return hw.compressFile(await hw.makeTestImage(k, w, h));
    },
    [kind, width, height] as const,
  );
}

test.describe('canvas JPEG ladder', () => {
  test.beforeEach(async ({ page }) => {
    await openHarness(page, { mode: 'none' });
  });

  test('a large PNG with transparency becomes a JPEG on white, scaled to 2400', async ({ page }) => {
    const r = await compress(page, 'transparent-png', 3000, 2000);
    expect(r.inputSize).toBeLessThanOrEqual(10 * MiB);
    expect(r).toMatchObject({ type: 'image/jpeg', jpegMagic: true });
    expect(r.size).toBeLessThanOrEqual(4.5 * MiB);
    expect([r.width, r.height]).toEqual([r.reported.width, r.reported.height]);
    expect(Math.max(r.width, r.height)).toBeLessThanOrEqual(2400);
    expect(r.width / r.height).toBeCloseTo(1.5, 2);
    // the transparent corner is white, not black
    for (const channel of r.corner.slice(0, 3)) expect(channel).toBeGreaterThan(240);
  });

  test('a 12-megapixel photo steps down until it fits under 4.5 MiB', async ({ page }) => {
    const r = await compress(page, 'photo', 4000, 3000);
    expect(r.inputSize).toBeLessThanOrEqual(10 * MiB);
    expect(r).toMatchObject({ type: 'image/jpeg', jpegMagic: true });
    expect(r.size).toBeLessThanOrEqual(4.5 * MiB);
    expect([r.width, r.height]).toEqual([r.reported.width, r.reported.height]);
    expect([2400, 1920, 1280]).toContain(r.width);
    expect(r.height).toBe((r.width * 3) / 4);
  });

  test('a small picture keeps its size', async ({ page }) => {
    const r = await compress(page, 'photo', 1000, 750);
    expect([r.width, r.height]).toEqual([1000, 750]);
  });

  test('a file over 10 MiB is refused before decoding', async ({ page }) => {
    const message = await page.evaluate(async () => {
      const hw = (window as unknown as HarnessWindow).harness;
      const big = new File([new Uint8Array(10 * 1024 * 1024 + 1)], 'big.png', { type: 'image/png' });
      try {
        await hw.compressFile(big);
        return 'accepted';
      } catch (e) {
        return (e as Error).message;
      }
    });
    expect(message).toBe('10MB 이하 사진만 보낼 수 있어요');
  });
});

test('two images attached in the composer are put as JPEGs and sent with their sizes', async ({ page }) => {
  // Encoding two camera-sized pictures takes many seconds on a loaded machine.
  test.slow();
  const uploads = await openHarness(page);
  await expect(page.locator('.message-list li[data-seq]').first()).toBeVisible();
  const files = await page.evaluate(async () => {
    const hw = (window as unknown as HarnessWindow).harness;
    const toPayload = async (f: File) => ({
      name: f.name,
      mimeType: f.type,
      buffer: [...new Uint8Array(await f.arrayBuffer())],
    });
    return [await toPayload(await hw.makeTestImage('transparent-png', 1600, 1200)), await toPayload(await hw.makeTestImage('photo', 2600, 1950))];
  });
  await page
    .getByLabel('사진 첨부', { exact: true })
    .setInputFiles(files.map((f) => ({ name: f.name, mimeType: f.mimeType, buffer: Buffer.from(f.buffer) })));
  await expect(page.getByRole('img', { name: /첨부 미리보기/ })).toHaveCount(2);
  await page.getByRole('textbox', { name: '메시지 입력' }).press('Enter');
  await expect(page.getByRole('img', { name: /첨부 미리보기/ })).toHaveCount(0);
  expect(uploads).toHaveLength(2);
  for (const u of uploads) {
    expect(u.type).toBe('image/jpeg');
    expect([...u.bytes.subarray(0, 3)]).toEqual([0xff, 0xd8, 0xff]);
  }
  const sent = (await page.evaluate(() => (window as unknown as HarnessWindow).harness.store.sent.at(-1)))!;
  expect(sent.content).toBe('');
  expect(sent.media.map((m: { width: number; height: number; blur: string }) => [m.width, m.height, m.blur])).toEqual([
    [1600, 1200, ''],
    [2400, 1800, ''],
  ]);
  // the sent message shows in the room
  await expect(page.locator('.message-list li[data-seq="1001"]')).toBeVisible();
});
