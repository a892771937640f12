import { describe, expect, it } from 'vitest';
import type { ChatMessage } from '../../service/chatRecords';
import { addressesOf, mediaPathsOf } from './signedMedia';

const withMedia = (media: unknown) => ({ media }) as Pick<ChatMessage, 'media'>;

describe('signed media', () => {
  it('asks for images and video posters, never the videos themselves', () => {
    const messages = [
      withMedia([{ path: 'a.jpg' }, { type: 'image', path: 'b.jpg' }]),
      withMedia([{ type: 'video', path: 'c.mp4', poster_path: 'c.jpg' }, { type: 'video', path: 'd.mp4' }]),
      withMedia(null),
      withMedia([{ type: 'image', path: '' }]),
    ];
    expect(mediaPathsOf(messages)).toEqual(['a.jpg', 'b.jpg', 'c.jpg']);
  });

  it('tells a changed address from an unchanged one', () => {
    const urls = new Map([['a.jpg', 'u1']]);
    const cache = { getUrl: (p: string) => urls.get(p) ?? null, getThumbUrl: () => null };
    const before = addressesOf(['a.jpg', 'b.jpg'], cache);
    expect(addressesOf(['a.jpg', 'b.jpg'], cache)).toBe(before);
    urls.set('b.jpg', 'u2');
    expect(addressesOf(['a.jpg', 'b.jpg'], cache)).not.toBe(before);
  });
});
