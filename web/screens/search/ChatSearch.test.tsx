import { act, fireEvent, render, screen } from '@testing-library/react';
import type { SearchHit, SearchPage } from '../../service/chatRecords';

const api = vi.hoisted(() => ({ getChatRooms: vi.fn(), getChatUnread: vi.fn(), getDmRooms: vi.fn(), searchChatMessages: vi.fn() }));
vi.mock('../../service/chatApi', () => ({ chatApi: api }));

import { ChatSearch } from './ChatSearch';
import { recentSearchesKey } from './recentSearches';
import { deferred } from '../../testing/deferred';

function hit(seq: number, extra: Partial<SearchHit> = {}): SearchHit {
  return {
    id: `m${seq}`,
    room_id: 'global',
    seq,
    content: `커피 이야기 ${seq}`,
    sender_nickname: '바람개비',
    created_at: '2026-12-15T10:00:00Z',
    has_media: false,
    media_kind: null,
    ...extra,
  };
}

function page(seqs: number[], nextCursor: unknown = null): SearchPage {
  return { items: seqs.map((s) => hit(s)), nextCursor };
}

// jsdom lays nothing out: the results' geometry is what each test says.
const geo = { scrollHeight: 0, clientHeight: 0, scrollTop: 0 };
const originals = new Map<string, PropertyDescriptor | undefined>();
beforeAll(() => {
  for (const key of Object.keys(geo) as (keyof typeof geo)[]) {
    originals.set(key, Object.getOwnPropertyDescriptor(HTMLElement.prototype, key) ?? Object.getOwnPropertyDescriptor(Element.prototype, key));
    Object.defineProperty(HTMLElement.prototype, key, { configurable: true, get: () => geo[key], set: () => {} });
  }
});
afterAll(() => {
  for (const key of Object.keys(geo)) delete (HTMLElement.prototype as unknown as Record<string, unknown>)[key];
});

const rooms = {
  items: [
    { kind: 'global', roomId: 'global', lastMessage: null, unreadCount: 0 },
    { kind: 'dm', roomId: 'dm:a_b', peer: { nickname: '커피왕', profileImage: null }, lastMessage: null, unreadCount: 0 },
  ],
  groupRooms: [{ kind: 'group', roomId: 'group:g', name: '', lastMessage: null, unreadCount: 0 }],
  dmEnabled: true,
};

async function draw() {
  const props = { onBack: vi.fn(), onOpenRoom: vi.fn(), onOpenMessage: vi.fn() };
  const view = render(<ChatSearch token="tok" {...props} />);
  await act(async () => {});
  return { ...props, view };
}

async function search(text: string) {
  const input = screen.getByLabelText('메시지·대화 상대 검색');
  fireEvent.change(input, { target: { value: text } });
  await act(async () => {
    fireEvent.keyDown(input, { key: 'Enter' });
  });
}

function scrollResults(top: number) {
  geo.scrollTop = top;
  fireEvent.scroll(document.querySelector('.qb-chat-search__results')!);
}

beforeEach(() => {
  for (const f of Object.values(api)) f.mockReset();
  api.getChatRooms.mockResolvedValue(rooms);
  Object.assign(geo, { scrollHeight: 2000, clientHeight: 500, scrollTop: 0 });
  localStorage.clear();
});

describe('ChatSearch', () => {
  it('shows a notice for a bad query and sends nothing; typing removes it', async () => {
    await draw();
    expect(screen.getByLabelText('메시지·대화 상대 검색')).toHaveFocus();
    await search(' a ');
    expect(screen.getByText('검색어는 2자 이상 입력해 주세요')).toBeInTheDocument();
    await search('x'.repeat(51));
    expect(screen.getByText('검색어는 50자까지 입력할 수 있어요')).toBeInTheDocument();
    expect(api.searchChatMessages).not.toHaveBeenCalled();
    fireEvent.change(screen.getByLabelText('메시지·대화 상대 검색'), { target: { value: '커' } });
    expect(document.querySelector('.qb-chat-search__notice')).toBeNull();
  });

  it('sends a query across all rooms, shows room matches and hits, and remembers it', async () => {
    const { onOpenRoom, onOpenMessage } = await draw();
    api.searchChatMessages.mockResolvedValue({ items: [hit(5, { room_id: 'group:g', has_media: true, media_kind: 'video', content: '' })], nextCursor: null });
    await search('  커피 ');
    expect(api.searchChatMessages).toHaveBeenCalledWith('tok', { q: '커피', limit: 20 });
    expect(screen.getByText('채팅방')).toBeInTheDocument();
    const match = screen.getByRole('button', { name: '커피왕 열기' });
    expect(match.querySelector('mark.qb-search-hit')?.textContent).toBe('커피');
    const msg = screen.getByRole('button', { name: '그룹 채팅 바람개비 메시지로 이동' });
    expect(msg.querySelector('.qb-chat-search__msgexcerpt')?.textContent).toBe('[동영상] ');
    fireEvent.click(match);
    expect(onOpenRoom).toHaveBeenCalledWith({ roomId: 'dm:a_b', peerNickname: '커피왕' });
    fireEvent.click(msg);
    expect(onOpenMessage).toHaveBeenCalledWith({ roomId: 'group:g', roomName: '그룹 채팅', jumpSeq: 5 });
    expect(JSON.parse(localStorage.getItem(recentSearchesKey)!)).toEqual(['커피']);
  });

  it('says when nothing was found, quoting the query', async () => {
    await draw();
    api.searchChatMessages.mockResolvedValue({ items: [] });
    await search('없는말');
    expect(screen.getByText("'없는말' 에 대한 결과가 없어요")).toBeInTheDocument();
  });

  it('shows a failure with a retry that searches the submitted query again', async () => {
    await draw();
    api.searchChatMessages.mockRejectedValueOnce(new Error('down')).mockResolvedValueOnce(page([3]));
    await search('커피');
    expect(screen.getByRole('alert')).toHaveTextContent('검색에 실패했어요. 잠시 후 다시 시도해 주세요');
    fireEvent.change(screen.getByLabelText('메시지·대화 상대 검색'), { target: { value: '다른 말' } });
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: '검색 다시 시도' }));
    });
    expect(api.searchChatMessages).toHaveBeenLastCalledWith('tok', { q: '커피', limit: 20 });
    expect(screen.getByRole('button', { name: '전체 채팅 바람개비 메시지로 이동' })).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('drops the answer of an older submission', async () => {
    await draw();
    const first = deferred<SearchPage>();
    api.searchChatMessages.mockReturnValueOnce(first.promise).mockResolvedValueOnce(page([2]));
    await search('커피');
    expect(screen.getByText('찾는 중…')).toBeInTheDocument();
    await search('이야기');
    await act(async () => first.resolve(page([1])));
    expect(screen.getAllByRole('button', { name: /메시지로 이동$/ })).toHaveLength(1);
    expect(document.querySelector('.qb-chat-search__msgexcerpt')?.textContent).toBe('커피 이야기 2');
    expect(JSON.parse(localStorage.getItem(recentSearchesKey)!)).toEqual(['이야기']);
  });

  it('loads more one request at a time near the end, keeping the cursor when a page fails', async () => {
    await draw();
    api.searchChatMessages.mockResolvedValueOnce(page([10, 9], 'c1'));
    await search('커피');
    expect(api.searchChatMessages).toHaveBeenCalledTimes(1);
    scrollResults(1000);
    expect(api.searchChatMessages).toHaveBeenCalledTimes(1);

    const failing = deferred<SearchPage>();
    api.searchChatMessages.mockReturnValueOnce(failing.promise);
    scrollResults(1400);
    scrollResults(1500);
    expect(api.searchChatMessages).toHaveBeenCalledTimes(2);
    expect(api.searchChatMessages).toHaveBeenLastCalledWith('tok', { q: '커피', limit: 20, before: 'c1' });
    expect(screen.getByText('더 불러오는 중…')).toBeInTheDocument();
    await act(async () => failing.reject(new Error('down')));
    expect(screen.queryByText('더 불러오는 중…')).toBeNull();
    expect(api.searchChatMessages).toHaveBeenCalledTimes(2);

    api.searchChatMessages.mockResolvedValueOnce(page([8], null));
    await act(async () => scrollResults(1500));
    expect(api.searchChatMessages).toHaveBeenCalledTimes(3);
    expect(api.searchChatMessages).toHaveBeenLastCalledWith('tok', { q: '커피', limit: 20, before: 'c1' });
    expect(screen.getAllByRole('button', { name: /메시지로 이동$/ })).toHaveLength(3);
    scrollResults(1500);
    expect(api.searchChatMessages).toHaveBeenCalledTimes(3);
  });

  it('loads the next page at once when the first does not fill the results, and on a resize', async () => {
    await draw();
    geo.scrollHeight = 300;
    api.searchChatMessages
      .mockResolvedValueOnce(page([10], 'c1'))
      .mockResolvedValueOnce(page([9], 'c2'))
      .mockRejectedValueOnce(new Error('down'));
    await search('커피');
    await act(async () => {});
    expect(api.searchChatMessages.mock.calls.map((c) => c[1].before)).toEqual([undefined, 'c1', 'c2']);
    // A failed page is not retried until the member scrolls or the window changes.
    await act(async () => {});
    expect(api.searchChatMessages).toHaveBeenCalledTimes(3);
    geo.scrollHeight = 2000;
    window.dispatchEvent(new Event('resize'));
    expect(api.searchChatMessages).toHaveBeenCalledTimes(3);
    api.searchChatMessages.mockResolvedValueOnce(page([7], null));
    geo.scrollHeight = 600;
    await act(async () => {
      window.dispatchEvent(new Event('resize'));
    });
    expect(api.searchChatMessages).toHaveBeenCalledTimes(4);
    expect(api.searchChatMessages).toHaveBeenLastCalledWith('tok', { q: '커피', limit: 20, before: 'c2' });
    expect(screen.getAllByRole('button', { name: /메시지로 이동$/ })).toHaveLength(3);
  });

  it('goes back on Escape, but not during composition or when something else took it', async () => {
    const { onBack } = await draw();
    const input = screen.getByLabelText('메시지·대화 상대 검색');
    fireEvent.keyDown(input, { key: 'Escape', isComposing: true });
    expect(onBack).not.toHaveBeenCalled();
    const taken = new KeyboardEvent('keydown', { key: 'Escape', cancelable: true, bubbles: true });
    taken.preventDefault();
    window.dispatchEvent(taken);
    expect(onBack).not.toHaveBeenCalled();
    fireEvent.keyDown(input, { key: 'Escape' });
    expect(onBack).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: '뒤로' }));
    expect(onBack).toHaveBeenCalledTimes(2);
  });

  it('does not submit on Enter during composition', async () => {
    await draw();
    const input = screen.getByLabelText('메시지·대화 상대 검색');
    fireEvent.change(input, { target: { value: '커피' } });
    fireEvent.keyDown(input, { key: 'Enter', isComposing: true });
    expect(api.searchChatMessages).not.toHaveBeenCalled();
  });

  it('offers the recent searches: one searches again, the other removes it', async () => {
    localStorage.setItem(recentSearchesKey, JSON.stringify(['등산', '커피']));
    await draw();
    expect(screen.getByText('최근 검색어')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: '등산 삭제' }));
    expect(screen.queryByRole('button', { name: '등산 다시 검색' })).toBeNull();
    expect(JSON.parse(localStorage.getItem(recentSearchesKey)!)).toEqual(['커피']);
    api.searchChatMessages.mockResolvedValue(page([1]));
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: '커피 다시 검색' }));
    });
    expect(screen.getByLabelText('메시지·대화 상대 검색')).toHaveValue('커피');
    expect(api.searchChatMessages).toHaveBeenCalledWith('tok', { q: '커피', limit: 20 });
  });

  it('takes the fallback titles when the rooms cannot be loaded', async () => {
    api.getChatRooms.mockRejectedValue(new Error('down'));
    await draw();
    api.searchChatMessages.mockResolvedValue({ items: [hit(1, { room_id: 'dm:x_y' }), hit(2, { room_id: 'group:z' })] });
    await search('커피');
    expect(screen.queryByText('채팅방')).toBeNull();
    expect(screen.getByRole('button', { name: '1:1 채팅 바람개비 메시지로 이동' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '그룹 채팅 바람개비 메시지로 이동' })).toBeInTheDocument();
  });
});
