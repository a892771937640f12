// The composer's pictures: accepted types only, compressed on arrival, at most five, each with
// a preview address that is given back when the picture leaves; uploads are remembered so a
// retry puts only what is missing.
import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import { chatApi } from '../../service/chatApi';
import type { MediaItem } from '../../service/chatRecords';
import { browserCompressionPlatform } from './imageCanvas';
import { onPastedImageTooLarge } from '../../shell';
import { compressImage, imageTooLargeText, uploadImages, type CompressedImage } from './imageCompression';
import { maxAttachments } from './sendMessage';

export const acceptedImageTypes = ['image/jpeg', 'image/png', 'image/webp'] as const;

export interface Attachment {
  image: CompressedImage;
  url: string;
}

/** `pasteTarget` is where pastes land: a picture the host refuses as too large fails there. */
export function useAttachments(fail: (message: string) => void, pasteTarget: RefObject<HTMLElement | null>) {
  const [attachments, setAttachmentsState] = useState<Attachment[]>([]);
  const attachmentsRef = useRef<Attachment[]>([]);
  const uploaded = useRef(new Map<string, MediaItem>());
  const mounted = useRef(true);
  const failRef = useRef(fail);
  failRef.current = fail;

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      for (const a of attachmentsRef.current) URL.revokeObjectURL(a.url);
    };
  }, []);

  useEffect(
    () => onPastedImageTooLarge(pasteTarget.current, () => failRef.current(imageTooLargeText)),
    [pasteTarget],
  );

  const setAttachments = useCallback((next: Attachment[]) => {
    attachmentsRef.current = next;
    setAttachmentsState(next);
  }, []);

  const addFiles = async (files: File[]) => {
    if (files.length === 0) return;
    const accepted = files.filter((f) => (acceptedImageTypes as readonly string[]).includes(f.type));
    if (accepted.length < files.length) failRef.current('jpg·png·webp 이미지만 첨부할 수 있어요');
    if (accepted.length === 0) return;
    // Only as many as still fit are read, one at a time: a folder of large photos must not
    // be decoded all at once.
    const room = Math.max(0, maxAttachments - attachmentsRef.current.length);
    if (accepted.length > room) failRef.current(`사진은 최대 ${maxAttachments}장까지 첨부할 수 있어요`);
    const images: CompressedImage[] = [];
    for (const file of accepted.slice(0, room)) {
      try {
        images.push(await compressImage(file, browserCompressionPlatform));
      } catch (error) {
        failRef.current((error as Error)?.message || '이미지를 읽지 못했어요');
      }
      if (!mounted.current) return;
    }
    const left = Math.max(0, maxAttachments - attachmentsRef.current.length);
    const added = images.slice(0, left).map((image) => ({ image, url: URL.createObjectURL(image.blob) }));
    if (images.length > left) failRef.current(`사진은 최대 ${maxAttachments}장까지 첨부할 수 있어요`);
    if (added.length > 0) setAttachments([...attachmentsRef.current, ...added]);
  };

  const removeAttachment = (url: string) => {
    URL.revokeObjectURL(url);
    uploaded.current.delete(url);
    setAttachments(attachmentsRef.current.filter((a) => a.url !== url));
  };

  /** The pictures' stored records, putting only those a previous attempt did not. */
  const upload = async (token: string, batch: readonly Attachment[]): Promise<MediaItem[]> => {
    const missing = batch.filter((a) => !uploaded.current.has(a.url));
    if (missing.length > 0) {
      const entries = await uploadImages(chatApi, token, missing.map((a) => a.image));
      missing.forEach((a, i) => uploaded.current.set(a.url, entries[i]));
    }
    return batch.map((a) => uploaded.current.get(a.url)!).filter(Boolean);
  };

  /** The sent pictures leave; pictures added while sending stay. */
  const removeSent = (urls: readonly string[]) => {
    const sent = new Set(urls);
    for (const url of urls) {
      uploaded.current.delete(url);
      URL.revokeObjectURL(url);
    }
    setAttachments(attachmentsRef.current.filter((a) => !sent.has(a.url)));
  };

  return { attachments, attachmentsRef, addFiles, removeAttachment, upload, removeSent };
}
