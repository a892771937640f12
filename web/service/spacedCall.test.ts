import { spacedCall } from './spacedCall';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('spaced call', () => {
  it('runs the first call at once and folds a burst into one run at the end of the spacing', () => {
    const run = vi.fn();
    const spaced = spacedCall(run, 1000);
    spaced.call();
    expect(run).toHaveBeenCalledTimes(1);
    for (let i = 0; i < 20; i++) {
      vi.advanceTimersByTime(40);
      spaced.call();
    }
    expect(run).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1000 - 801);
    expect(run).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1);
    expect(run).toHaveBeenCalledTimes(2);
    // The folded run counts as the last one: a call right after it waits again.
    spaced.call();
    expect(run).toHaveBeenCalledTimes(2);
    vi.advanceTimersByTime(1000);
    expect(run).toHaveBeenCalledTimes(3);
    vi.advanceTimersByTime(5000);
    spaced.call();
    expect(run).toHaveBeenCalledTimes(4);
  });

  it('drops the waiting run on cancel, and a clock set back waits no longer than the spacing', () => {
    const run = vi.fn();
    const spaced = spacedCall(run, 1000);
    spaced.call();
    spaced.call();
    spaced.cancel();
    vi.advanceTimersByTime(5000);
    expect(run).toHaveBeenCalledTimes(1);

    vi.setSystemTime(Date.now() - 3_600_000);
    spaced.call();
    vi.advanceTimersByTime(1000);
    expect(run).toHaveBeenCalledTimes(2);
  });
});
