// Pictures of a busy room in both colour schemes, for a person to look at.
import { test, expect } from '@playwright/test';
import { openHarness } from './harness';

for (const scheme of ['light', 'dark'] as const) {
  test(`a busy room at 420×760 in the ${scheme} scheme`, async ({ page }, info) => {
    await page.emulateMedia({ colorScheme: scheme });
    await openHarness(page, { lastRead: 969 });
    await expect(page.locator('.message-list li[data-seq]').first()).toBeVisible();
    await page.waitForTimeout(300);
    await page.getByRole('textbox', { name: '메시지 입력' }).fill('@달');
    await page.waitForTimeout(300);
    await page.screenshot({ path: info.outputPath(`room-${scheme}.png`) });
    const own = await page.locator('.bubble--mine').first().evaluate((el) => getComputedStyle(el).backgroundColor);
    expect(own).toBe('rgb(139, 92, 246)');
  });
}
