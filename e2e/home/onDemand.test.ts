import { test, expect } from '../fixtures';
import { signInToHome } from './homePage';

// The screens the first view does not need come as chunks of their own: none is fetched for the
// sign-in screen, and all are fetched once the signed-in page is idle, before they are opened.
test('screens on demand are fetched only after sign-in, while idle', async ({ page, standin }) => {
  const chunks: string[] = [];
  page.on('request', (req) => {
    const name = new URL(req.url()).pathname.match(/^\/assets\/(ChatRoom|ChatSearch|NewDmSheet|SettingsPanel)-[^/]*\.js$/)?.[1];
    if (name) chunks.push(name);
  });
  await page.goto('/');
  await expect(page.getByRole('button', { name: '브라우저로 로그인' })).toBeVisible();
  expect(chunks).toEqual([]);
  await signInToHome(page, standin);
  await expect.poll(() => [...new Set(chunks)].sort()).toEqual(['ChatRoom', 'ChatSearch', 'NewDmSheet', 'SettingsPanel']);
  await page.getByRole('button', { name: '채팅 검색' }).click();
  await expect(page.getByLabel('메시지·대화 상대 검색')).toBeFocused();
  expect(chunks.filter((c) => c === 'ChatSearch')).toHaveLength(1);
});
