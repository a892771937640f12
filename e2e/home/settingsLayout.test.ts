// The settings popover in a narrow window: its longest rows wrap inside the card instead of
// running past its edge, where the card would clip them.
import type { Page } from '@playwright/test';
import { expect, test } from '../fixtures';
import { installHostBridge } from './hostBridge';
import { signInToHome } from './homePage';

/** Elements of the card that reach past its body's padding, as "class: overflow px". */
async function overflowing(page: Page): Promise<string[]> {
  return page.locator('.qb-settings').evaluate((card) => {
    const body = card.querySelector('.qb-settings__body')!;
    const style = getComputedStyle(body);
    const box = body.getBoundingClientRect();
    const left = box.left + parseFloat(style.paddingLeft);
    const right = box.right - parseFloat(style.paddingRight);
    const out: string[] = [];
    for (const el of body.querySelectorAll('*')) {
      const r = el.getBoundingClientRect();
      if (r.width === 0) continue;
      const past = Math.max(left - r.left, r.right - right);
      if (past > 0.5) out.push(`${el.className || el.tagName}: ${past.toFixed(1)} px`);
    }
    if (body.scrollWidth > body.clientWidth) out.push(`body scrolls by ${body.scrollWidth - body.clientWidth} px`);
    return out;
  });
}

/** Words of the card's texts that a line break cuts in two. */
async function brokenWords(page: Page): Promise<string[]> {
  return page.locator('.qb-settings__body').evaluate((body) => {
    const broken: string[] = [];
    const walker = document.createTreeWalker(body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      for (const match of node.textContent!.matchAll(/\S+/g)) {
        const range = document.createRange();
        range.setStart(node, match.index);
        range.setEnd(node, match.index + match[0].length);
        const lines = new Set([...range.getClientRects()].map((r) => Math.round(r.top)));
        if (lines.size > 1) broken.push(match[0]);
      }
    }
    return broken;
  });
}

/** Labels of the check and radio rows that take more than one line. */
async function wrappedLabels(page: Page): Promise<string[]> {
  return page.locator('.qb-settings__row > span:first-of-type').evaluateAll((labels) =>
    labels
      .filter((el) => {
        const range = document.createRange();
        range.selectNodeContents(el);
        return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size > 1;
      })
      .map((el) => el.textContent ?? ''),
  );
}

for (const width of [420, 360]) {
  for (const colorScheme of ['light', 'dark'] as const) {
    test(`at ${width} px every settings row stays inside the card (${colorScheme})`, async ({ page, standin }, info) => {
      await page.setViewportSize({ width, height: 760 });
      await page.emulateMedia({ colorScheme });
      await installHostBridge(page, { updateVersion: '0.3.19' });
      await page.addInitScript(() => {
        // A pause and an offered update show the two optional lines at their longest.
        if (!localStorage.getItem('qb_notify_settings')) {
          localStorage.setItem('qb_notify_settings', JSON.stringify({ snoozeUntil: 'inf' }));
          localStorage.setItem('qb_update_settings', JSON.stringify({ autoInstallOnLaunch: false }));
        }
      });
      await signInToHome(page, standin);
      await page.getByRole('button', { name: '설정', exact: true }).click();
      const panel = page.getByRole('dialog', { name: '설정' });
      await expect(panel.getByText('알림 일시정지 중 · 다시 켤 때까지')).toBeVisible();
      await expect(panel.getByRole('button', { name: '새 버전 0.3.19 설치' })).toBeVisible();
      await panel.getByRole('textbox', { name: '키워드 알림' }).fill('공지, 회의, 재고, 발주, 긴급, 점검, 배송');
      await panel.screenshot({ path: info.outputPath(`settings-${width}-${colorScheme}.png`) });
      expect(await overflowing(page)).toEqual([]);
      expect(await brokenWords(page)).toEqual([]);
      expect(await wrappedLabels(page)).toEqual([]);
      // Wrapped rows keep each hint beside or under its own label, never over the next row.
      const rows = await panel.locator('.qb-settings__row').evaluateAll((els) =>
        els.map((el) => el.getBoundingClientRect()).map((r) => [r.top, r.bottom]),
      );
      for (let i = 1; i < rows.length; i++) expect(rows[i][0]).toBeGreaterThanOrEqual(rows[i - 1][1] - 0.5);
    });
  }
}
