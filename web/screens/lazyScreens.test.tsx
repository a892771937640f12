import { act, render, screen } from '@testing-library/react';
import { Suspense } from 'react';
import { onDemand, prefetchScreens } from './lazyScreens';

function Hello({ name }: { name: string }) {
  return <p>안녕 {name}</p>;
}

describe('screens on demand', () => {
  it('suspends until the chunk is there, then renders at once every later time', async () => {
    let arrive!: (c: typeof Hello) => void;
    const load = vi.fn(() => new Promise<typeof Hello>((resolve) => (arrive = resolve)));
    const Screen = onDemand(load);
    const first = render(
      <Suspense fallback={<p>잠깐</p>}>
        <Screen name="별" />
      </Suspense>,
    );
    expect(screen.getByText('잠깐')).toBeInTheDocument();
    await act(async () => arrive(Hello));
    expect(await screen.findByText('안녕 별')).toBeInTheDocument();
    first.unmount();

    render(
      <Suspense fallback={<p>잠깐</p>}>
        <Screen name="달" />
      </Suspense>,
    );
    expect(screen.getByText('안녕 달')).toBeInTheDocument();
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('prefetches every screen once, and asks again for one whose fetch failed', async () => {
    const load = vi.fn<() => Promise<typeof Hello>>().mockRejectedValueOnce(new Error('offline')).mockResolvedValue(Hello);
    const Screen = onDemand(load);
    await prefetchScreens();
    await prefetchScreens();
    await prefetchScreens();
    expect(load).toHaveBeenCalledTimes(2);
    render(
      <Suspense fallback={<p>잠깐</p>}>
        <Screen name="해" />
      </Suspense>,
    );
    expect(screen.getByText('안녕 해')).toBeInTheDocument();
  });
});
