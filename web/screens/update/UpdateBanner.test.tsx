import { act, fireEvent, render, screen } from '@testing-library/react';
import { UpdateBanner } from './UpdateBanner';
import { updateManager } from '../../desktop/updateManager';

describe('UpdateBanner', () => {
  afterEach(() => act(() => updateManager.set({ status: 'idle' })));

  it('shows an available version until dismissed, and again for a newer one', () => {
    render(<UpdateBanner />);
    expect(screen.queryByRole('status')).toBeNull();
    act(() => updateManager.set({ status: 'available', version: '0.4.0', notes: null }));
    expect(screen.getByRole('status')).toHaveTextContent('새 버전 0.4.0 이 나왔어요');
    fireEvent.click(screen.getByRole('button', { name: '나중에' }));
    expect(screen.queryByRole('status')).toBeNull();

    // Found again, also after an error between: still hidden.
    act(() => updateManager.set({ status: 'error', message: 'x' }));
    act(() => updateManager.set({ status: 'available', version: '0.4.0', notes: null }));
    expect(screen.queryByRole('status')).toBeNull();
    // An installation started elsewhere still shows its progress.
    act(() => updateManager.set({ status: 'downloading', version: '0.4.0', received: 50, total: 200 }));
    expect(screen.getByRole('status')).toHaveTextContent('업데이트 받는 중… 25%');
    expect(document.querySelector('.qb-update__spinner')).toHaveAttribute('aria-hidden', 'true');
    expect(screen.queryByRole('button')).toBeNull();

    act(() => updateManager.set({ status: 'available', version: '0.4.1', notes: null }));
    expect(screen.getByRole('status')).toHaveTextContent('새 버전 0.4.1 이 나왔어요');
  });

  it('installs on "지금 업데이트" and hides for other states', () => {
    const install = vi.spyOn(updateManager, 'install').mockResolvedValue();
    render(<UpdateBanner />);
    act(() => updateManager.set({ status: 'available', version: '0.4.0', notes: null }));
    fireEvent.click(screen.getByRole('button', { name: '지금 업데이트' }));
    expect(install).toHaveBeenCalledTimes(1);
    act(() => updateManager.set({ status: 'installing', version: '0.4.0' }));
    expect(screen.getByRole('status')).toHaveTextContent('설치하고 다시 시작합니다…');
    for (const state of [{ status: 'checking' }, { status: 'up-to-date', checkedAt: 1 }, { status: 'error', message: '' }] as const) {
      act(() => updateManager.set(state));
      expect(screen.queryByRole('status')).toBeNull();
    }
    install.mockRestore();
  });
});
