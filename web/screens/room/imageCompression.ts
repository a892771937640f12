// Every attached picture is re-encoded as a JPEG in the page before upload, stepping
// size and quality down until it fits; only JPEG ever leaves the page.
import { apiFetch } from '../../service/apiClient';
import type { MediaItem, UploadSlot, UploadSlots } from '../../service/chatRecords';

export const maxInputBytes = 10 * 1024 * 1024;
export const targetBytes = 4.5 * 1024 * 1024;
export const uploadMime = 'image/jpeg';
export const maxImagesPerMessage = 5;
export const imageTooLargeText = '10MB 이하 사진만 보낼 수 있어요';

export interface LadderStep {
  maxDim: number;
  quality: number;
}

export const compressionLadder: readonly LadderStep[] = [
  { maxDim: 2400, quality: 0.9 },
  { maxDim: 1920, quality: 0.85 },
  { maxDim: 1280, quality: 0.8 },
  { maxDim: 1280, quality: 0.75 },
  { maxDim: 1280, quality: 0.7 },
];

export interface CompressedImage {
  blob: Blob;
  width: number;
  height: number;
}

/** What compression needs of a decoded picture. */
export interface DecodedImage {
  width: number;
  height: number;
  close(): void;
  /** What to draw when the picture is not itself drawable (an image element). */
  source?: CanvasImageSource;
}

export interface CompressionPlatform {
  decode(file: Blob): Promise<DecodedImage>;
  /** A canvas of the given size with the picture drawn on white, or null without a 2-D context. */
  draw(image: DecodedImage, width: number, height: number): HTMLCanvasElement | null;
  encode(canvas: HTMLCanvasElement, quality: number): Promise<Blob | null>;
}

export function scaleToFit(width: number, height: number, maxDim: number): { width: number; height: number } {
  const longer = Math.max(width, height);
  if (longer <= maxDim) return { width, height };
  const ratio = maxDim / longer;
  return {
    width: Math.max(1, Math.round(width * ratio)),
    height: Math.max(1, Math.round(height * ratio)),
  };
}

function releaseCanvas(canvas: HTMLCanvasElement): void {
  // Large canvases hold their pixels until collected; shrinking frees them now.
  canvas.width = 0;
  canvas.height = 0;
}

/** Re-encodes one picture with the given platform (imageCanvas.ts in the page). */
export async function compressImage(file: Blob, platform: CompressionPlatform): Promise<CompressedImage> {
  if (file.size > maxInputBytes) throw new Error(imageTooLargeText);
  let image: DecodedImage;
  try {
    image = await platform.decode(file);
  } catch {
    throw new Error('이미지를 읽지 못했어요');
  }
  try {
    for (let i = 0; i < compressionLadder.length; i++) {
      const step = compressionLadder[i];
      const size = scaleToFit(image.width, image.height, step.maxDim);
      const canvas = platform.draw(image, size.width, size.height);
      if (!canvas) throw new Error('이미지 처리를 지원하지 않는 환경이에요');
      let blob: Blob | null;
      try {
        blob = await platform.encode(canvas, step.quality);
      } finally {
        releaseCanvas(canvas);
      }
      if (!blob) throw new Error('이미지 인코딩에 실패했어요');
      if (blob.size <= targetBytes || i === compressionLadder.length - 1) {
        return { blob, width: size.width, height: size.height };
      }
    }
    throw new Error('이미지 인코딩에 실패했어요');
  } finally {
    image.close();
  }
}

export function uploadSlotRequest(count: number): { count: number; mime: string } | null {
  if (count <= 0) return null;
  if (count > maxImagesPerMessage) throw new Error(`사진은 최대 ${maxImagesPerMessage}장까지 보낼 수 있어요`);
  return { count, mime: uploadMime };
}

export function toMediaEntries(images: readonly CompressedImage[], slots: readonly UploadSlot[]): MediaItem[] {
  if (images.length !== slots.length) throw new Error('업로드 슬롯과 이미지 개수가 일치하지 않습니다.');
  return slots.map((slot, i) => ({ path: slot.path, width: images[i].width, height: images[i].height, blur: '' }));
}

export interface UploadApi {
  getChatUploadUrls(token: string, count: number, mime?: string): Promise<Partial<UploadSlots>>;
}

export const uploadFailedText = '사진 업로드에 실패했어요. 잠시 후 다시 시도해주세요.';

/** A request that never got an answer fails with our own text, not the transport's. */
async function answered<T>(request: () => Promise<T>): Promise<T> {
  try {
    return await request();
  } catch (error) {
    if (typeof (error as { status?: unknown } | null)?.status === 'number') throw error;
    throw new Error(uploadFailedText, { cause: error });
  }
}

export async function uploadImages(
  api: UploadApi,
  token: string,
  images: readonly CompressedImage[],
): Promise<MediaItem[]> {
  const request = uploadSlotRequest(images.length);
  if (!request) return [];
  const answer = await answered(() => api.getChatUploadUrls(token, request.count, request.mime));
  const slots = Array.isArray(answer?.uploads) ? answer.uploads : [];
  if (slots.length !== images.length) throw new Error('업로드 슬롯 발급 수가 이미지 수와 일치하지 않습니다.');
  // The signed address is the authorisation: no token goes with the bytes.
  await Promise.all(
    images.map(async (image, i) => {
      const res = await answered(() =>
        apiFetch(slots[i].signedUrl, {
          method: 'PUT',
          headers: { 'Content-Type': uploadMime },
          body: image.blob,
        }),
      );
      if (!res.ok) throw new Error(`사진 업로드 실패(${res.status})`);
    }),
  );
  return toMediaEntries(images, slots);
}
