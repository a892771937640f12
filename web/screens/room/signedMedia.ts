// Which media of the room's messages need signed addresses, and when those addresses changed.
import type { ChatMessage } from '../../service/chatRecords';
import type { SignedMediaCache } from '../../service/mediaCache';

/** Media paths that need signed addresses: images, and the posters of videos. */
export function mediaPathsOf(messages: readonly Pick<ChatMessage, 'media'>[]): string[] {
  const paths: string[] = [];
  for (const m of messages) {
    if (!Array.isArray(m.media)) continue;
    for (const item of m.media) {
      if (item.type !== 'video') {
        if (item.path) paths.push(item.path);
      } else if (item.poster_path) paths.push(item.poster_path);
    }
  }
  return paths;
}

/** One text per set of addresses: equal texts mean nothing to redraw. */
export function addressesOf(paths: readonly string[], cache: Pick<SignedMediaCache, 'getUrl' | 'getThumbUrl'>): string {
  return paths.map((p) => `${cache.getUrl(p)}|${cache.getThumbUrl(p)}`).join('\n');
}
