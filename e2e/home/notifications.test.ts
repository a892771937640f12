import type { Page } from '@playwright/test';
import { test, expect, type Standin } from '../fixtures';
import { seed, seedRooms } from '../seed';
import { installHostBridge, hostCalls, setWindowFocused, shownNotifications } from './hostBridge';
import { chooseFromRoomMenu, postMessage, roomRow, rowBadge, rowTitles, signInToHome, waitUntilWatched } from './homePage';

const ids = seedRooms.ids;

/** Signed in inside the (page-side) host, with the inbox watching the given rooms. */
async function homeInHost(page: Page, standin: Standin, watched: string[]): Promise<void> {
  await installHostBridge(page);
  await signInToHome(page, standin);
  for (const roomId of watched) await waitUntilWatched(standin, roomId);
}

/** Notification settings as a previous run left them in the page's storage. */
async function storeNotifySettings(page: Page, settings: Record<string, unknown>): Promise<void> {
  await page.addInitScript((text) => localStorage.setItem('qb_notify_settings', text), JSON.stringify(settings));
}

async function expectNotifications(page: Page, expected: { title: string; body: string }[]): Promise<void> {
  await expect
    .poll(async () => (await shownNotifications(page)).map(({ title, body }) => ({ title, body })))
    .toEqual(expected);
}

/**
 * Once the room's badge has moved, the inbox watcher has handled the message: it asks for
 * the list reload and decides on the notification in the same step.
 */
async function expectBadge(page: Page, title: string, text: string): Promise<void> {
  await expect(rowBadge(page, title)).toHaveText(text);
}

test.describe('notifications of rooms not on screen', () => {
  test('a new message raises the badge; the focused list notifies nothing, an unfocused window does', async ({ page, standin }) => {
    await homeInHost(page, standin, [ids['바람개비']]);
    const marks = async () => (await hostCalls(page, 'set_unread_badge')).map((a) => a.count);
    await expect.poll(async () => (await marks()).at(-1)).toBe(seedRooms.unreadTotal);

    await postMessage(standin, ids['바람개비'], '바람개비', '지금 보고 있어요?');
    await expectBadge(page, '바람개비', '4');
    await expect(roomRow(page, '바람개비').locator('.qb-list-row__excerpt')).toHaveText('지금 보고 있어요?');
    await expect.poll(async () => (await marks()).at(-1)).toBe(seedRooms.unreadTotal + 1);
    expect(await shownNotifications(page)).toEqual([]);

    await setWindowFocused(page, false);
    await postMessage(standin, ids['바람개비'], '바람개비', '저녁에 통화할 수 있어요?');
    await expectNotifications(page, [{ title: '바람개비', body: '저녁에 통화할 수 있어요?' }]);
    const [shown] = await shownNotifications(page);
    expect(shown.silent).toBe(false);
    expect(shown.group).toMatch(/^\d+$/);
    await expectBadge(page, '바람개비', '5');
    await expect.poll(async () => (await marks()).at(-1)).toBe(seedRooms.unreadTotal + 2);
  });

  test('titles follow the room; own messages and group talk that does not concern the member stay quiet', async ({ page, standin }) => {
    await homeInHost(page, standin, [ids['바람개비'], ids['스터디 모임'], 'global']);
    await setWindowFocused(page, false);

    // Each quiet message is followed by one that notifies in the same room, whose messages are
    // handled in order, so a wrongly raised notification would show up before it.
    await postMessage(standin, ids['바람개비'], seed.member, '다른 기기에서 보낸 메시지');
    await postMessage(standin, ids['바람개비'], '바람개비', '답장 고마워요');
    await expectNotifications(page, [{ title: '바람개비', body: '답장 고마워요' }]);

    await postMessage(standin, ids['스터디 모임'], '달빛소나타', '다들 과제 하셨나요?');
    await postMessage(standin, ids['스터디 모임'], '달빛소나타', `@${seed.member} 발표 자료 부탁해요`, { mentions: [seed.member] });
    await expect.poll(async () => (await shownNotifications(page)).length).toBe(2);
    await postMessage(standin, 'global', '파도소리', '전체 공지 확인해 주세요');
    await expectNotifications(page, [
      { title: '바람개비', body: '답장 고마워요' },
      { title: '스터디 모임', body: `@${seed.member} 발표 자료 부탁해요` },
      { title: '소르바네홀드 — 파도소리', body: '전체 공지 확인해 주세요' },
    ]);
  });

  test('two quick messages of one room make one notification that counts both; another room starts afresh', async ({ page, standin }) => {
    await homeInHost(page, standin, [ids['바람개비'], ids['달빛소나타']]);
    await setWindowFocused(page, false);

    await postMessage(standin, ids['바람개비'], '바람개비', '첫 번째 소식');
    await postMessage(standin, ids['바람개비'], '바람개비', '두 번째 소식');
    await expectNotifications(page, [
      { title: '바람개비', body: '첫 번째 소식' },
      { title: '바람개비', body: '새 메시지 2건' },
    ]);
    await postMessage(standin, ids['달빛소나타'], '달빛소나타', '여기도 새 소식');
    await expect.poll(async () => (await shownNotifications(page)).length).toBe(3);
    await postMessage(standin, ids['바람개비'], '바람개비', '세 번째 소식');
    await expect.poll(async () => (await shownNotifications(page)).length).toBe(4);

    const shown = await shownNotifications(page);
    expect(shown.map((n) => n.body)).toEqual(['첫 번째 소식', '새 메시지 2건', '여기도 새 소식', '세 번째 소식']);
    // One id per room, so the host replaces a room's earlier notification.
    expect(shown[1].group).toBe(shown[0].group);
    expect(shown[3].group).toBe(shown[0].group);
    expect(shown[2].group).not.toBe(shown[0].group);
  });

  test('a room muted through its menu raises none until unmuted; a keyword still breaks through a mute', async ({ page, standin }) => {
    await storeNotifySettings(page, { keywords: ['긴급'] });
    await homeInHost(page, standin, [ids['바람개비'], ids['달빛소나타'], ids['초록나무']]);

    await chooseFromRoomMenu(page, '바람개비', '알림 끄기');
    await expect(roomRow(page, '바람개비').getByRole('img', { name: '알림 끔' })).toBeVisible();
    expect((await standin.state()).mutes[seed.memberId]).toContain(ids['바람개비']);
    await setWindowFocused(page, false);

    await postMessage(standin, ids['바람개비'], '바람개비', '알림 꺼 둔 방의 메시지');
    await expectBadge(page, '바람개비', '4');
    // 초록나무 is muted on the service from the start.
    await postMessage(standin, ids['초록나무'], '초록나무', '조용한 방의 메시지');
    await expectBadge(page, '초록나무', '3');
    await postMessage(standin, ids['달빛소나타'], '달빛소나타', '알림 켜진 방의 메시지');
    await expectNotifications(page, [{ title: '달빛소나타', body: '알림 켜진 방의 메시지' }]);

    await postMessage(standin, ids['초록나무'], '초록나무', '긴급: 확인 부탁해요');
    await expect.poll(async () => (await shownNotifications(page)).length).toBe(2);

    await chooseFromRoomMenu(page, '바람개비', '알림 켜기');
    await expect(roomRow(page, '바람개비').getByRole('img', { name: '알림 끔' })).toHaveCount(0);
    await setWindowFocused(page, false);
    await postMessage(standin, ids['바람개비'], '바람개비', '다시 알림 받는 메시지');
    await expectNotifications(page, [
      { title: '달빛소나타', body: '알림 켜진 방의 메시지' },
      { title: '초록나무', body: '긴급: 확인 부탁해요' },
      { title: '바람개비', body: '다시 알림 받는 메시지' },
    ]);
  });

  test('without the service\'s room list a conversation mutes on this computer, and the mute outlasts the fallback', async ({ page, standin }) => {
    await standin.control('/control/switches', { rooms_404: true });
    await homeInHost(page, standin, [ids['바람개비'], ids['달빛소나타']]);
    // The fallback list: the global room and the conversations, none with a mute flag.
    await expect.poll(() => rowTitles(page)).toEqual(['전체 채팅', '바람개비', '초록나무', '달빛소나타']);
    await expect(page.getByRole('img', { name: '알림 끔' })).toHaveCount(0);

    await chooseFromRoomMenu(page, '바람개비', '알림 끄기');
    await expect(roomRow(page, '바람개비').getByRole('img', { name: '알림 끔' })).toBeVisible();
    expect((await standin.state()).mutes[seed.memberId]).not.toContain(ids['바람개비']);

    await setWindowFocused(page, false);
    await postMessage(standin, ids['바람개비'], '바람개비', '이 컴퓨터에서만 끈 방');
    await expectBadge(page, '바람개비', '4');
    await postMessage(standin, ids['달빛소나타'], '달빛소나타', '켜 둔 방');
    await expectNotifications(page, [{ title: '달빛소나타', body: '켜 둔 방' }]);

    // Once the service lists rooms again the mute stays on this computer and keeps working.
    await standin.control('/control/switches', { rooms_404: false });
    // Drop the old page's channels first, so only the reloaded page can count as watching.
    await standin.control('/control/realtime/drop', {});
    await page.reload();
    await expect(roomRow(page, '주말 등산')).toBeVisible();
    await expect(roomRow(page, '바람개비').getByRole('img', { name: '알림 끔' })).toBeVisible();
    await waitUntilWatched(standin, ids['바람개비']);
    await setWindowFocused(page, false);
    await postMessage(standin, ids['바람개비'], '바람개비', '여전히 조용한 방');
    await expectBadge(page, '바람개비', '5');
    await postMessage(standin, ids['달빛소나타'], '달빛소나타', '다시 켜 둔 방');
    await expect.poll(async () => (await shownNotifications(page)).map((n) => n.body)).toEqual(['다시 켜 둔 방']);
  });

  const pauses: { name: string; snoozeUntil: () => number | 'inf'; notifies: boolean }[] = [
    { name: 'a 30-minute pause raises none', snoozeUntil: () => Date.now() + 30 * 60_000, notifies: false },
    { name: 'a pause until turned on raises none', snoozeUntil: () => 'inf', notifies: false },
    { name: 'a pause that has ended notifies again', snoozeUntil: () => Date.now() - 60_000, notifies: true },
  ];
  for (const pause of pauses) {
    test(pause.name, async ({ page, standin }) => {
      await storeNotifySettings(page, { snoozeUntil: pause.snoozeUntil() });
      await homeInHost(page, standin, [ids['바람개비']]);
      await setWindowFocused(page, false);

      await postMessage(standin, ids['바람개비'], '바람개비', '쉬는 동안 온 메시지');
      await expectBadge(page, '바람개비', '4');
      if (pause.notifies) await expectNotifications(page, [{ title: '바람개비', body: '쉬는 동안 온 메시지' }]);
      else expect(await shownNotifications(page)).toEqual([]);
    });
  }

  // The page does not take up the host's "tray" events yet, so the tray's pause choices do nothing.
  test('the tray\'s 30-minute pause silences the next message', async ({ page, standin }) => {
    await homeInHost(page, standin, [ids['바람개비']]);
    await setWindowFocused(page, false);
    // What the host delivers when the member picks "30분" in the tray's pause menu.
    await page.evaluate(() => window.__QB_INTERNALS__!.dispatch('tray', { action: 'snooze:30m' }));
    await expect
      .poll(() => page.evaluate(() => JSON.parse(localStorage.getItem('qb_notify_settings') ?? '{}').snoozeUntil ?? null))
      .toBeGreaterThan(Date.now() + 29 * 60_000);

    await postMessage(standin, ids['바람개비'], '바람개비', '쉬는 동안 온 메시지');
    await expectBadge(page, '바람개비', '4');
    expect(await shownNotifications(page)).toEqual([]);
  });

  test('in a plain browser the badge rises but the page raises no notification of its own', async ({ page, standin }) => {
    await page.addInitScript(() => {
      const shown: unknown[] = [];
      (window as unknown as { __notifications: unknown[] }).__notifications = shown;
      (window as unknown as { Notification: unknown }).Notification = class {
        static permission = 'granted';
        static requestPermission = async () => 'granted';
        constructor(title: string, options: { body?: string; tag?: string } = {}) {
          shown.push({ title, body: options.body, tag: options.tag });
        }
      };
    });
    await signInToHome(page, standin);
    await waitUntilWatched(standin, ids['바람개비']);
    await page.evaluate(() => {
      document.hasFocus = () => false;
      window.dispatchEvent(new Event('blur'));
    });

    await postMessage(standin, ids['바람개비'], '바람개비', '브라우저에서 받은 메시지');
    await expectBadge(page, '바람개비', '4');
    expect(await page.evaluate(() => (window as unknown as { __notifications: unknown[] }).__notifications)).toEqual([]);
  });
});
