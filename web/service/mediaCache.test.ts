import { createSignedMediaCache } from './mediaCache';

type Sign = (paths: string[]) => Promise<{ urls: (string | null)[]; thumbUrls: (string | null)[] }>;

function setup(sign?: Sign) {
  let clock = 1_000_000;
  const calls: string[][] = [];
  const signPaths = vi.fn(async (paths: string[]) => {
    calls.push(paths);
    if (sign) return sign(paths);
    return { urls: paths.map((p) => `https://media/${p}?v=${clock}`), thumbUrls: paths.map((p) => `https://media/t/${p}`) };
  });
  const cache = createSignedMediaCache({ signPaths, now: () => clock });
  return {
    cache,
    calls,
    signPaths,
    advance: (ms: number) => (clock += ms),
  };
}

const paths = (n: number, prefix = 'p') => Array.from({ length: n }, (_, i) => `${prefix}${i}.jpg`);

describe('signed media cache', () => {
  it('asks in batches of 50, one after the other', async () => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const { cache, calls } = setup(async (batch) => {
      if (calls.length === 1) await gate;
      return { urls: batch.map((p) => `u/${p}`), thumbUrls: [] };
    });
    const done = cache.ensure(paths(120));
    await Promise.resolve();
    await Promise.resolve();
    expect(calls.map((c) => c.length)).toEqual([50]);
    release();
    await done;
    expect(calls.map((c) => c.length)).toEqual([50, 50, 20]);
    expect(cache.getUrl('p119.jpg')).toBe('u/p119.jpg');
  });

  it('asks once for a path named twice or already in flight', async () => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const { cache, calls } = setup(async (batch) => {
      await gate;
      return { urls: batch.map((p) => `u/${p}`), thumbUrls: batch.map(() => null) };
    });
    const first = cache.ensure(['a', 'b', 'a']);
    const second = cache.ensure(['b', 'c']);
    release();
    await Promise.all([first, second]);
    expect(calls).toEqual([['a', 'b'], ['c']]);
  });

  it('renews an address at 240 s, not a millisecond sooner', async () => {
    const { cache, calls, advance } = setup();
    await cache.ensure(['a']);
    advance(239_999);
    await cache.ensure(['a']);
    expect(calls).toHaveLength(1);
    advance(1);
    await cache.ensure(['a']);
    expect(calls).toHaveLength(2);
  });

  it('retries a failed batch after 30, 60, 120 and 240 s, then gives up after five failures', async () => {
    const { cache, calls, advance } = setup(async () => {
      throw new Error('offline');
    });
    const waits = [30_000, 60_000, 120_000, 240_000];
    await cache.ensure(['a', 'b']);
    for (const wait of waits) {
      const before = calls.length;
      advance(wait - 1);
      await cache.ensure(['a']);
      expect(calls.length).toBe(before);
      advance(1);
      await cache.ensure(['a', 'b']);
      expect(calls.length).toBe(before + 1);
    }
    expect(calls).toHaveLength(5);
    advance(10_000_000);
    await cache.ensure(['a', 'b']);
    expect(calls).toHaveLength(5);
    expect(cache.getUrl('a')).toBeNull();
    expect(cache.getThumbUrl('a')).toBeNull();
  });

  it('fails only the paths without an address, and drops an expired address whose renewal fails', async () => {
    let answer: (string | null)[] = ['ua', 'ub'];
    const { cache, calls, advance } = setup(async (batch) => ({ urls: answer.slice(0, batch.length), thumbUrls: ['ta'] }));
    await cache.ensure(['a', 'b']);
    expect([cache.getThumbUrl('a'), cache.getThumbUrl('b')]).toEqual(['ta', 'ub']);
    advance(240_000);
    answer = ['ua2', ''];
    await cache.ensure(['a', 'b']);
    expect(cache.getUrl('a')).toBe('ua2');
    expect(cache.getUrl('b')).toBeNull();
    advance(29_999);
    await cache.ensure(['b']);
    expect(calls).toHaveLength(2);
    advance(1);
    answer = ['ub3'];
    await cache.ensure(['b']);
    expect(cache.getUrl('b')).toBe('ub3');
  });

  it('keeps the addresses when the answer lacks thumbnails, and counts a missing list as failure', async () => {
    let answer: unknown = { urls: ['ua'] };
    const { cache, advance } = setup(async () => answer as never);
    await cache.ensure(['a']);
    expect(cache.getThumbUrl('a')).toBe('ua');
    answer = null;
    await cache.ensure(['b']);
    expect(cache.getUrl('b')).toBeNull();
    advance(30_000);
    answer = { urls: ['ub'], thumbUrls: ['tb'] };
    await cache.ensure(['b']);
    expect(cache.getThumbUrl('b')).toBe('tb');
  });

  it('sends nothing when nothing needs signing, and answers null for unknown paths', async () => {
    const { cache, signPaths } = setup();
    await cache.ensure([]);
    expect(signPaths).not.toHaveBeenCalled();
    expect(cache.getUrl('nope')).toBeNull();
    expect(cache.getThumbUrl('nope')).toBeNull();
  });
});
