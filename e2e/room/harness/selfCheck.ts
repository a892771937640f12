// The scrolling checks run inside the page itself, so an engine without a test driver (the
// host's WebKitGTK) can run them too: the results land in the document title as JSON.
export interface CheckResult {
  ok: boolean;
  detail: string;
}

type Post = (n?: number, extra?: object) => Promise<number>;

const wait = (ms: number) => new Promise((r) => setTimeout(r, ms));
const frames = async () => {
  await new Promise(requestAnimationFrame);
  await new Promise(requestAnimationFrame);
};
const list = () => document.querySelector('.message-list') as HTMLElement | null;
const distance = () => {
  const el = list()!;
  return el.scrollHeight - el.scrollTop - el.clientHeight;
};
const rows = () => [...list()!.querySelectorAll('li[data-seq]')] as HTMLElement[];
const seqOf = (li: Element | undefined) => Number(li?.getAttribute('data-seq'));
const top = (seq: number) => {
  const el = list()!;
  const row = el.querySelector(`li[data-seq="${seq}"]`);
  return row ? row.getBoundingClientRect().top - el.getBoundingClientRect().top : NaN;
};
/** A row fully inside the visible box, away from its edges. */
const visibleRow = () => {
  const box = list()!.getBoundingClientRect();
  return seqOf(rows().find((r) => r.getBoundingClientRect().top > box.top + 120));
};

/** The pictures around the view have loaded and the geometry held still for a few frames. */
async function settled(ms = 5000): Promise<void> {
  const el = list()!;
  const shape = () => `${el.scrollHeight}|${el.scrollTop}|${rows()[0]?.getBoundingClientRect().top}`;
  const box = el.getBoundingClientRect();
  const loaded = () =>
    [...el.querySelectorAll('img')].every((img) => {
      const r = img.getBoundingClientRect();
      return r.bottom < box.top - 1000 || r.top > box.bottom + 1000 || img.complete;
    });
  const end = performance.now() + ms;
  let last = shape();
  let same = 0;
  while (same < 3 && performance.now() < end) {
    await new Promise(requestAnimationFrame);
    const now = shape();
    same = now === last && loaded() ? same + 1 : 0;
    last = now;
  }
}

async function until(test: () => boolean, ms = 5000): Promise<boolean> {
  const end = performance.now() + ms;
  while (performance.now() < end) {
    if (test()) return true;
    await wait(50);
  }
  return test();
}

/** Expects a room of 400 rows at the cap (the harness opened with firstPage=400). */
export async function selfCheck(post: Post): Promise<Record<string, CheckResult>> {
  const results: Record<string, CheckResult> = {};
  const check = (name: string, ok: boolean, detail: string) => (results[name] = { ok, detail });
  await until(() => !!list() && rows().length >= 400, 10_000);
  check('opens at the bottom', distance() < 2, `distance ${distance()}`);

  await post(1);
  // Its picture gets its size before its load event, which is when the list follows it.
  await settled();
  check('follows a live message', distance() < 2, `distance ${distance()}, rows ${rows().length}`);

  await post(1, { content: Array.from({ length: 30 }, (_, i) => `줄 ${i + 1}`).join('\n') });
  await frames();
  check('follows a tall live message without the pill', distance() < 2 && !document.querySelector('.msg-new-pill'), `distance ${distance()}`);

  list()!.scrollTop -= 2000;
  await settled();
  const watched = visibleRow();
  const before = top(watched);
  const firstBefore = seqOf(rows()[0]);
  await post(3);
  await frames();
  check(
    'a reader above stays put while the cap trims the top, and sees the pill',
    Math.abs(top(watched) - before) < 1 && !!document.querySelector('.msg-new-pill') && seqOf(rows()[0]) === firstBefore + 3,
    `moved ${top(watched) - before}px, first ${firstBefore} -> ${seqOf(rows()[0])}, rows ${rows().length}`,
  );

  list()!.scrollTop = 150;
  await wait(1100);
  const first = seqOf(rows()[0]);
  const edge = first + 3;
  list()!.scrollTop = 0;
  await wait(30);
  const atZero = top(edge);
  const grew = await until(() => seqOf(rows()[0]) < first);
  await settled();
  check('older rows go in front without moving the view', grew && Math.abs(top(edge) - atZero) < 1, `grew ${grew}, moved ${top(edge) - atZero}px`);

  list()!.scrollTop = list()!.scrollHeight;
  await until(() => rows().length === 400);
  await frames();
  check('back at the bottom the list holds 400 rows again', rows().length === 400 && distance() < 2, `rows ${rows().length}, distance ${distance()}`);

  const quote = [...document.querySelectorAll('li[data-seq] .msg-quote')].at(-1) as HTMLElement;
  const target = Number(quote.closest('li')!.getAttribute('data-seq')) - 3;
  quote.click();
  await frames();
  const flashed = list()!.querySelector(`li[data-seq="${target}"]`)?.classList.contains('message--flash') ?? false;
  check('a quote jumps to its message 60px below the top and flashes it', flashed && Math.abs(top(target) - 60) < 1, `top ${top(target)}, flash ${flashed}`);

  return results;
}
