import { test, expect, expectSignedIn, signInWithCode } from './fixtures';
import { seed } from './seed';

const offlineText = '연결을 확인한 뒤 앱을 다시 실행해 주세요.';
const loadingText = '불러오는 중…';

test.describe('session and sign-in', () => {
  test('a fresh start shows the sign-in screen', async ({ page }) => {
    await page.goto('/');
    await expect(page.getByRole('heading', { level: 1, name: '소르바네홀드 채팅' })).toBeVisible();
    await expect(page.getByRole('button', { name: '브라우저로 로그인' })).toBeVisible();
    await expect(page.getByRole('alert')).toHaveCount(0);
  });

  test('a pasted code signs in, and a reload stays signed in without a new sign-in', async ({ page, standin }) => {
    await page.goto('/');
    await signInWithCode(page, standin, seed.member);
    await expectSignedIn(page);

    const usedTickets = async () => (await standin.state()).tickets.filter((t: { used: boolean }) => t.used).length;
    const usedBefore = await usedTickets();
    await page.reload();
    await expectSignedIn(page);
    await expect(page.getByRole('button', { name: '브라우저로 로그인' })).toHaveCount(0);
    expect(await usedTickets()).toBe(usedBefore);
  });

  test('a code that was already used is refused with its text', async ({ page, standin }) => {
    await page.goto('/');
    const ticket = await standin.ticketFor(seed.member);
    await standin.control('/control/faults', { method: 'POST', path: '/api/auth/desktop/exchange', status: 401, count: 1, body: { error: 'invalid_ticket' } });
    await page.getByText('자동으로 돌아오지 않나요?').click();
    await page.getByPlaceholder('로그인 코드').fill(ticket);
    await page.getByRole('button', { name: '확인' }).click();
    await expect(page.getByRole('alert')).toHaveText('만료되었거나 이미 사용된 코드예요. 다시 시도해주세요.');
    await expect(page.getByPlaceholder('로그인 코드')).toHaveValue(ticket);
  });

  test('a token expired at the service signs out without an error line at the next check', async ({ page, standin }) => {
    await page.goto('/');
    await signInWithCode(page, standin, seed.member);
    await expectSignedIn(page);

    await standin.control('/control/tokens/expire', { user: seed.member });
    await page.reload();
    await expect(page.getByRole('button', { name: '브라우저로 로그인' })).toBeVisible();
    await expect(page.getByRole('alert')).toHaveCount(0);
    expect(await page.evaluate(() => localStorage.getItem('desktop_jwt'))).toBeNull();
  });

  for (const [reason, text] of [
    ['onboarding_incomplete', '모바일 앱에서 닉네임 설정을 마친 뒤 이용할 수 있어요.'],
    ['account_inactive', '이 계정은 현재 이용할 수 없어요. 모바일 앱에서 상태를 확인해주세요.'],
  ] as const) {
    test(`an ineligible member (${reason}) sees only the notice`, async ({ page, standin }) => {
      await page.goto('/');
      await signInWithCode(page, standin, seed.ineligible[reason]);
      await expect(page.getByText(text)).toBeVisible();
      await expect(page.getByRole('button', { name: '브라우저로 로그인' })).toHaveCount(0);
      await expect(page.getByPlaceholder('로그인 코드')).toHaveCount(0);
    });
  }

  test('an unreachable service at start shows the offline line and keeps the token', async ({ page, standin }) => {
    await page.goto('/');
    await signInWithCode(page, standin, seed.member);
    await expectSignedIn(page);
    // Signing in refreshes the token at once and stores the new one: read it after that.
    await expect.poll(async () => Boolean((await standin.state()).last_headers['/api/auth/desktop/refresh'])).toBe(true);
    const storedToken = () => page.evaluate(() => localStorage.getItem('desktop_jwt'));
    await expect
      .poll(async () => {
        const before = await storedToken();
        await page.waitForTimeout(300);
        return before !== null && before === (await storedToken());
      })
      .toBe(true);
    const token = await storedToken();

    // The browser retries a request whose connection closed unanswered, so refuse a few.
    await standin.control('/control/faults', { method: 'GET', path: '/api/auth/desktop/session', status: 0, count: 50 });
    await page.reload();
    await expect(page.getByRole('alert')).toHaveText(offlineText);
    await standin.control('/control/faults/clear', {});
    expect(await page.evaluate(() => localStorage.getItem('desktop_jwt'))).toBe(token);
  });

  // The page's own start shell, then the app's loading phase: held requests never answer.
  for (const [when, held] of [
    ['before the app has started', '**/assets/*.js'],
    ['while its session check goes unanswered', '**/auth/desktop/session'],
  ] as const) {
    test(`a start with a stored token shows the loading text ${when}`, async ({ page }, info) => {
      const heldUrls: string[] = [];
      await page.route(held, (route) => void heldUrls.push(route.request().url()));
      await page.addInitScript(() => localStorage.setItem('desktop_jwt', 'qbd_stored-token'));
      await page.goto('/', { waitUntil: 'commit' });
      await expect.poll(() => heldUrls.length).toBeGreaterThan(0);

      const loading = page.getByRole('status');
      await expect(loading).toHaveText(loadingText);
      await expect(loading).toBeVisible();
      await expect(page.getByRole('button', { name: '브라우저로 로그인' })).toHaveCount(0);
      await page.screenshot({ path: info.outputPath('loading.png') });
    });
  }

  for (const scheme of ['light', 'dark'] as const) {
    test(`the sign-in screen renders in the ${scheme} colour scheme`, async ({ page }, info) => {
      await page.emulateMedia({ colorScheme: scheme });
      await page.goto('/');
      await expect(page.getByRole('button', { name: '브라우저로 로그인' })).toBeVisible();
      await page.screenshot({ path: info.outputPath(`sign-in-${scheme}.png`) });
      const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
      const [r, g, b] = background.match(/\d+/g)!.map(Number);
      const luminance = (r + g + b) / 3;
      if (scheme === 'dark') expect(luminance).toBeLessThan(80);
      else expect(luminance).toBeGreaterThan(180);
    });
  }
});
