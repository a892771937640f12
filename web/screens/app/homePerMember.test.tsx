import { fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import type { AuthContextValue } from '../../service/session';

const session = vi.hoisted(() => ({ value: null as unknown as Partial<AuthContextValue> }));
vi.mock('../../service/session', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  useAuth: () => ({ expireSession: vi.fn(), ...session.value }),
}));
// A home that remembers which room it shows, as the real one does.
vi.mock('../home/Home', () => ({
  Home: ({ profile }: { profile: { nickname: string } }) => {
    const [room, setRoom] = useState('목록');
    return (
      <button type="button" onClick={() => setRoom('하늘님과의 대화')}>
        {profile.nickname}: {room}
      </button>
    );
  },
}));

import { App } from './AppRoot';

const member = (user_id: string, nickname: string) => ({ user_id, nickname, avatar_url: null });

describe('home per member', () => {
  it('starts afresh for another member and keeps its state for the same one', () => {
    session.value = { phase: 'ready', token: 't1', profile: member('u1', '나') };
    const { rerender } = render(<App />);
    fireEvent.click(screen.getByRole('button'));
    expect(screen.getByRole('button')).toHaveTextContent('나: 하늘님과의 대화');

    session.value = { phase: 'ready', token: 't2', profile: member('u1', '나') };
    rerender(<App />);
    expect(screen.getByRole('button')).toHaveTextContent('나: 하늘님과의 대화');

    session.value = { phase: 'ready', token: 't3', profile: member('u2', '바다') };
    rerender(<App />);
    expect(screen.getByRole('button')).toHaveTextContent('바다: 목록');
  });
});
