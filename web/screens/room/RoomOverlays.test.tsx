import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChatMessage } from '../../service/chatRecords';

const { api } = vi.hoisted(() => ({
  api: { deleteChatMessage: vi.fn(), toggleChatReaction: vi.fn(), reportChatMessage: vi.fn(), signChatMedia: vi.fn() },
}));
vi.mock('../../service/chatApi', () => ({ chatApi: api }));

import { useRoomOverlays, type RoomOverlayDeps } from './RoomOverlays';
import { prefetchScreens } from '../common/onDemand';

// The parts that come on demand are fetched before the tests, as the idle prefetch does.
beforeAll(() => prefetchScreens());

const own = { id: 'm3', seq: 3, content: '내 글', sender_id: 'me', sender_nickname: '나', reaction_count: 0 } as ChatMessage;

function Host({ deps, probe }: { deps: RoomOverlayDeps; probe: (o: ReturnType<typeof useRoomOverlays>) => void }) {
  const overlays = useRoomOverlays(deps);
  probe(overlays);
  return overlays.element;
}

function mount(roomId = 'group:study') {
  const deps: RoomOverlayDeps = {
    token: 'tok',
    roomId,
    myId: 'me',
    onReply: vi.fn(),
    onReacted: vi.fn(),
    onDeleted: vi.fn(),
    onNotice: vi.fn(),
    onRoomError: vi.fn(),
  };
  let current!: ReturnType<typeof useRoomOverlays>;
  render(<Host deps={deps} probe={(o) => (current = o)} />);
  return { deps, overlays: () => current };
}

beforeEach(() => {
  for (const f of Object.values(api)) f.mockReset();
});

describe('room overlays', () => {
  it('asks in the page before deleting; no answer no request, yes deletes', async () => {
    api.deleteChatMessage.mockResolvedValue({ seq: 3 });
    const { deps, overlays } = mount();
    act(() => overlays().openMenu(own, { x: 10, y: 10 }));
    expect(overlays().open).toBe(true);
    fireEvent.click(screen.getByRole('menuitem', { name: '삭제' }));
    const question = await screen.findByRole('alertdialog', { name: '이 메시지를 삭제할까요?' });
    expect(question).toHaveClass('qb-dialog');
    expect(overlays().open).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: '취소' }));
    await waitFor(() => expect(screen.queryByRole('alertdialog')).toBeNull());
    expect(api.deleteChatMessage).not.toHaveBeenCalled();
    expect(overlays().open).toBe(false);

    act(() => overlays().openMenu(own, { x: 10, y: 10 }));
    fireEvent.click(screen.getByRole('menuitem', { name: '삭제' }));
    fireEvent.click(await screen.findByRole('button', { name: '삭제' }));
    await waitFor(() => expect(deps.onDeleted).toHaveBeenCalledWith(3));
  });

  it('신고 opens the report dialog in place of the menu', () => {
    const { overlays } = mount();
    act(() => overlays().openMenu(own, { x: 10, y: 10 }));
    fireEvent.click(screen.getByRole('menuitem', { name: '신고' }));
    expect(screen.queryByRole('menu')).toBeNull();
    expect(screen.getByRole('dialog', { name: '메시지 신고' })).toBeInTheDocument();
  });

  it('the video player signs its path afresh in the room, and a new video starts fresh', async () => {
    api.signChatMedia.mockResolvedValueOnce({ urls: ['https://m/a?sig=1'] }).mockResolvedValueOnce({ urls: [null] });
    const { overlays } = mount('dm:1_2');
    await act(async () => overlays().openVideo('v/a.webm'));
    expect(api.signChatMedia).toHaveBeenCalledWith('tok', ['v/a.webm'], 'dm:1_2');
    expect(document.querySelector('video')).toHaveAttribute('src', 'https://m/a?sig=1');
    expect(document.querySelector('video')?.getAttribute('controlslist')).toBeNull();
    await act(async () => overlays().openVideo('v/a.webm'));
    expect(screen.getByRole('alert')).toHaveTextContent('동영상을 재생하지 못했어요.');
  });

  it('the image viewer opens the clicked picture alone', () => {
    const { overlays } = mount();
    act(() => overlays().openImage('https://m/full.jpg'));
    expect(screen.getByAltText('첨부 이미지 확대')).toHaveAttribute('src', 'https://m/full.jpg');
    expect(document.querySelector('.qb-lightbox__counter')).toBeNull();
  });
});
