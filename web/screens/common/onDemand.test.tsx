import { act, fireEvent, render, screen } from '@testing-library/react';
import { Component, Suspense, useEffect, useState, type ReactNode } from 'react';
import { onDemand, prefetchScreens } from './onDemand';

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
    expect(screen.queryByText(/안녕/)).toBeNull();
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

  it('keeps the screen mounted, with its state, when its parent renders again after the chunk arrived', async () => {
    let mounts = 0;
    function Field({ label }: { label: string }) {
      const [text, setText] = useState('');
      useEffect(() => {
        mounts += 1;
      }, []);
      return <input aria-label={label} value={text} onChange={(e) => setText(e.target.value)} />;
    }
    const Screen = onDemand(() => Promise.resolve(Field));
    const view = render(<Screen label="검색" />);
    fireEvent.change(await screen.findByLabelText('검색'), { target: { value: '커피' } });
    view.rerender(<Screen label="검색" />);
    expect(screen.getByLabelText('검색')).toHaveValue('커피');
    expect(mounts).toBe(1);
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

  it('prefetches the parts that a fetched chunk declares, as a room declares its overlays', async () => {
    const inner = vi.fn(() => Promise.resolve(Hello));
    let Inner: ReturnType<typeof onDemand<{ name: string }>> | null = null;
    onDemand(() => {
      Inner = onDemand(inner);
      return Promise.resolve(Hello);
    });
    await prefetchScreens();
    expect(inner).toHaveBeenCalledTimes(1);
    const Shown = Inner!;
    render(<Shown name="달" />);
    expect(screen.getByText('안녕 달')).toBeInTheDocument();
  });

  it('shows a notice with a retry when the chunk does not arrive, and the retry fetches it again', async () => {
    const load = vi.fn<() => Promise<typeof Hello>>().mockRejectedValueOnce(new TypeError('Failed to fetch')).mockResolvedValue(Hello);
    const Screen = onDemand(load);
    render(<Screen name="별" />);
    const notice = await screen.findByRole('alertdialog', { name: '화면을 불러오지 못했어요' });
    expect(notice).toHaveTextContent('인터넷 연결을 확인하고 다시 시도해주세요.');
    fireEvent.click(screen.getByRole('button', { name: '다시 시도' }));
    expect(await screen.findByText('안녕 별')).toBeInTheDocument();
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(load).toHaveBeenCalledTimes(2);
  });

  it('a retry fetches afresh, not through a fetch that began before it (a prefetch during the outage)', async () => {
    const answers: { resolve: (c: typeof Hello) => void; reject: (e: Error) => void }[] = [];
    const load = vi.fn(() => new Promise<typeof Hello>((resolve, reject) => answers.push({ resolve, reject })));
    const Screen = onDemand(load);
    render(<Screen name="비" />);
    await act(async () => answers[0].reject(new TypeError('Failed to fetch')));
    await screen.findByRole('alertdialog', { name: '화면을 불러오지 못했어요' });
    // The idle prefetch asks while the network is still down; its answer comes after the retry.
    void prefetchScreens();
    expect(load).toHaveBeenCalledTimes(2);
    fireEvent.click(screen.getByRole('button', { name: '다시 시도' }));
    expect(load).toHaveBeenCalledTimes(3);
    await act(async () => answers[1].reject(new TypeError('Failed to fetch')));
    await act(async () => answers[2].resolve(Hello));
    expect(await screen.findByText('안녕 비')).toBeInTheDocument();
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it('닫기 on the notice closes the screen through its own close, or just the notice', async () => {
    const close = vi.fn();
    const WithClose = onDemand<{ onClose: () => void }>(() => Promise.reject(new Error('404')), { dismiss: (p) => p.onClose });
    const { unmount } = render(<WithClose onClose={close} />);
    fireEvent.click(await screen.findByRole('button', { name: '닫기' }));
    expect(close).toHaveBeenCalledTimes(1);
    unmount();

    const Plain = onDemand<object>(() => Promise.reject(new Error('404')));
    render(<Plain />);
    fireEvent.click(await screen.findByRole('button', { name: '닫기' }));
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it('lets an error of the screen itself pass to the boundary above', async () => {
    class Outer extends Component<{ children: ReactNode }, { caught: string | null }> {
      override state = { caught: null as string | null };
      static getDerivedStateFromError(error: Error) {
        return { caught: error.message };
      }
      override render() {
        return this.state.caught ? <p>잡힘 {this.state.caught}</p> : this.props.children;
      }
    }
    function Broken(): never {
      throw new Error('고장');
    }
    const Screen = onDemand<object>(() => Promise.resolve(Broken));
    vi.spyOn(console, 'error').mockImplementation(() => {});
    render(
      <Outer>
        <Screen />
      </Outer>,
    );
    expect(await screen.findByText('잡힘 고장')).toBeInTheDocument();
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });
});
