import { test, expect } from '../fixtures';
import { signInToHome } from './homePage';

const onDemandChunk =
  /^\/assets\/(ChatRoom|ChatSearch|NewDmSheet|SettingsPanel|ImageLightbox|VideoPlayer|ReportDialog|RoomMenu|ConfirmDialog)-[^/]*\.js$/;

// The screens the first view does not need come as chunks of their own: none is fetched for the
// sign-in screen, and all are fetched once the signed-in page is idle, before they are opened.
test('screens on demand are fetched only after sign-in, while idle', async ({ page, standin }) => {
  const chunks: string[] = [];
  page.on('request', (req) => {
    const name = new URL(req.url()).pathname.match(onDemandChunk)?.[1];
    if (name) chunks.push(name);
  });
  await page.goto('/');
  await expect(page.getByRole('button', { name: '브라우저로 로그인' })).toBeVisible();
  expect(chunks).toEqual([]);
  await signInToHome(page, standin);
  await expect
    .poll(() => [...new Set(chunks)].sort())
    .toEqual(
      ['ChatRoom', 'ChatSearch', 'ConfirmDialog', 'ImageLightbox', 'NewDmSheet', 'ReportDialog', 'RoomMenu', 'SettingsPanel', 'VideoPlayer'].sort(),
    );
  await page.getByRole('button', { name: '채팅 검색' }).click();
  await expect(page.getByLabel('메시지·대화 상대 검색')).toBeFocused();
  expect(chunks.filter((c) => c === 'ChatSearch')).toHaveLength(1);
});

// A chunk that does not arrive (the network cut) leaves no blank window: a notice with a retry,
// and the retry brings the screen once the network is back.
test('a screen whose chunk fails to load offers a retry', async ({ page, standin }) => {
  let cut = true;
  await page.route(/\/assets\/ChatSearch-[^/]*\.js$/, (route) => (cut ? route.abort('internetdisconnected') : route.continue()));
  await page.goto('/');
  await signInToHome(page, standin);
  await page.getByRole('button', { name: '채팅 검색' }).click();
  const notice = page.getByRole('alertdialog', { name: '화면을 불러오지 못했어요' });
  await expect(notice).toBeVisible();
  await expect(notice.getByRole('button', { name: '다시 시도' })).toBeFocused();
  cut = false;
  await notice.getByRole('button', { name: '다시 시도' }).click();
  await expect(page.getByLabel('메시지·대화 상대 검색')).toBeFocused();
  await expect(notice).toBeHidden();
});
