import { test, expect, expectSignedIn } from '../fixtures';
import { seed } from '../seed';
import { handOverLinks, hostCalls, installHostBridge } from './hostBridge';

const link = (ticket: string) => `sorvanehold://login?ticket=${ticket}`;

test.describe('sign-in links in the host', () => {
  test('the start-up link signs in once; a reload and a link for another account leave the member signed in', async ({ page, standin }) => {
    const ticket = await standin.ticketFor(seed.member);
    await installHostBridge(page, { startupLinks: [link(ticket)] });
    await page.goto('/');
    await expectSignedIn(page);
    const exchanges = async () =>
      (await standin.state()).tickets.filter((t: { used: boolean }) => t.used).map((t: { user: string }) => t.user);
    expect(await exchanges()).toEqual([seed.member]);

    // The host still holds the used start-up link; the reloaded page does not take it again.
    await page.reload();
    await expectSignedIn(page);
    await expect(page.getByRole('alert')).toHaveCount(0);

    // Another account's link while signed in is not exchanged.
    const other = await standin.ticketFor(seed.others[0]);
    await handOverLinks(page, [link(other)]);
    await page.waitForTimeout(500);
    await expectSignedIn(page);
    expect(await exchanges()).toEqual([seed.member]);
    const tokensOfOther = (await standin.state()).tokens.filter((t: { user: string }) => t.user === seed.others[0]);
    expect(tokensOfOther).toEqual([]);
    expect(await hostCalls(page, 'secret_delete')).toEqual([]);
  });
});
