import { fireEvent, render, screen } from '@testing-library/react';
import { MessageContent } from './MessageText';

describe('MessageContent', () => {
  it('draws nothing for empty content', () => {
    const { container } = render(<MessageContent content="" mentions={[]} />);
    expect(container.innerHTML).toBe('');
  });

  it('shows markup as typed and never links other schemes', () => {
    const { container } = render(<MessageContent content={'<b>hi</b> javascript:alert(1) <img src=x onerror=alert(1)>'} mentions={[]} />);
    expect(container.querySelector('b')).toBeNull();
    expect(container.querySelector('img')).toBeNull();
    expect(container.querySelector('a')).toBeNull();
    expect(container.textContent).toBe('<b>hi</b> javascript:alert(1) <img src=x onerror=alert(1)>');
  });

  it('draws an address as an outside link with the https prefix for www.', () => {
    render(<MessageContent content="보세요 www.example.com." mentions={[]} />);
    const link = screen.getByRole('link', { name: 'www.example.com' });
    expect(link).toHaveAttribute('href', 'https://www.example.com');
    expect(link).toHaveAttribute('target', '_blank');
    expect(link).toHaveAttribute('rel', 'noopener noreferrer nofollow');
    expect(link).toHaveClass('msg-link');
  });

  it('makes a known mention a button that starts a conversation', () => {
    const onMentionClick = vi.fn();
    render(<MessageContent content="@하늘 안녕 @바다" mentions={[{ userId: 'u1', nickname: '하늘' }]} onMentionClick={onMentionClick} />);
    const button = screen.getByRole('button', { name: '@하늘' });
    expect(button).toHaveAttribute('title', '하늘님과 1:1 대화');
    fireEvent.click(button);
    expect(onMentionClick).toHaveBeenCalledWith('u1', '하늘');
    expect(screen.queryByRole('button', { name: '@바다' })).toBeNull();
  });

  it('draws mentions as spans without a click handler', () => {
    const { container } = render(<MessageContent content="@하늘" mentions={[{ userId: 'u1', nickname: '하늘' }]} />);
    expect(screen.queryByRole('button')).toBeNull();
    expect(container.querySelector('span.msg-mention')).toHaveTextContent('@하늘');
  });
});
