import { readFileSync } from 'node:fs';
import { beforeEach, describe, expect, it, vi } from 'vitest';

const apiFetch = vi.fn();
vi.mock('../../service/apiClient', () => ({ apiFetch: (...args: unknown[]) => apiFetch(...args) }));

import {
  compressImage,
  maxInputBytes,
  scaleToFit,
  toMediaEntries,
  uploadImages,
  uploadSlotRequest,
  type CompressedImage,
  type CompressionPlatform,
} from './imageCompression';

const MiB = 1024 * 1024;

/** A platform whose encoder answers with a size chosen per quality step. */
function fakePlatform(width: number, height: number, sizeFor: (q: number) => number | null) {
  const closed = vi.fn();
  const calls: { width: number; height: number; quality: number }[] = [];
  const platform: CompressionPlatform = {
    decode: async () => ({ width, height, close: closed }),
    draw: (_image, w, h) => ({ width: w, height: h }) as HTMLCanvasElement,
    encode: async (canvas, quality) => {
      calls.push({ width: canvas.width, height: canvas.height, quality });
      const size = sizeFor(quality);
      return size === null ? null : new Blob([new Uint8Array(size)], { type: 'image/jpeg' });
    },
  };
  return { platform, closed, calls };
}

const file = (bytes: number) => new Blob([new Uint8Array(bytes)], { type: 'image/png' });

describe('scaleToFit', () => {
  it.each([
    [4000, 3000, 2400, 2400, 1800],
    [4000, 3000, 1280, 1280, 960],
    [2000, 1500, 2400, 2000, 1500],
    [1, 5000, 1280, 1, 1280],
    [3000, 3000, 1920, 1920, 1920],
    [1001, 3, 1000, 1000, 3],
    [3, 2000, 1000, 2, 1000],
  ])('%i×%i within %i → %i×%i', (w, h, max, ew, eh) => {
    expect(scaleToFit(w, h, max)).toEqual({ width: ew, height: eh });
  });
});

describe('compressImage ladder', () => {
  it('keeps a picture that fits at the first step at its own size and quality 0.90', async () => {
    const { platform, calls, closed } = fakePlatform(2000, 1500, () => 3 * MiB);
    const out = await compressImage(file(1000), platform);
    expect(out).toMatchObject({ width: 2000, height: 1500 });
    expect(out.blob.size).toBe(3 * MiB);
    expect(calls).toEqual([{ width: 2000, height: 1500, quality: 0.9 }]);
    expect(closed).toHaveBeenCalledOnce();
  });

  it('steps down until the JPEG fits under 4.5 MiB', async () => {
    const { platform, calls } = fakePlatform(4000, 3000, (q) => (q > 0.8 ? 6 * MiB : 4.5 * MiB));
    const out = await compressImage(file(1000), platform);
    expect(calls.map((c) => [c.width, c.height, c.quality])).toEqual([
      [2400, 1800, 0.9],
      [1920, 1440, 0.85],
      [1280, 960, 0.8],
    ]);
    expect(out).toMatchObject({ width: 1280, height: 960 });
  });

  it('takes the last step even when it is still too large', async () => {
    const { platform, calls } = fakePlatform(4000, 3000, () => 5 * MiB);
    const out = await compressImage(file(1000), platform);
    expect(calls).toHaveLength(5);
    expect(calls[4].quality).toBe(0.7);
    expect(out.blob.size).toBe(5 * MiB);
  });

  it.each([
    ['exactly 10 MiB is accepted', maxInputBytes, null],
    ['one byte more is refused', maxInputBytes + 1, '10MB 이하 사진만 보낼 수 있어요'],
  ])('%s', async (_name, bytes, error) => {
    const { platform } = fakePlatform(100, 100, () => 10);
    const run = compressImage(file(bytes), platform);
    if (error) await expect(run).rejects.toThrow(error);
    else await expect(run).resolves.toMatchObject({ width: 100 });
  });

  it('is the limit above which the desktop host refuses a pasted picture unread', () => {
    const header = readFileSync(new URL('../../../src/base/pasted_image.h', import.meta.url), 'utf8');
    const mib = /kMaxPastedImageBytes = (\d+)ull \* 1024 \* 1024;/.exec(header)?.[1];
    expect(Number(mib) * MiB).toBe(maxInputBytes);
  });

  it.each<[string, Partial<CompressionPlatform>, string]>([
    ['an undecodable file', { decode: async () => Promise.reject(new Error('bad')) }, '이미지를 읽지 못했어요'],
    ['no 2-D context', { draw: () => null }, '이미지 처리를 지원하지 않는 환경이에요'],
    ['an encoder without result', { encode: async () => null }, '이미지 인코딩에 실패했어요'],
  ])('fails on %s with its text and releases the bitmap', async (_name, override, text) => {
    const fake = fakePlatform(100, 100, () => 10);
    await expect(compressImage(file(10), { ...fake.platform, ...override })).rejects.toThrow(text);
    if (!override.decode) expect(fake.closed).toHaveBeenCalledOnce();
  });
});

describe('upload slots and media entries', () => {
  it.each([
    [0, null],
    [1, { count: 1, mime: 'image/jpeg' }],
    [5, { count: 5, mime: 'image/jpeg' }],
  ])('%i images → %j', (n, expected) => {
    expect(uploadSlotRequest(n)).toEqual(expected);
  });

  it('refuses six images', () => {
    expect(() => uploadSlotRequest(6)).toThrow('사진은 최대 5장까지 보낼 수 있어요');
  });

  it('pairs slots with sizes and an empty blur', () => {
    const images = [img(10, 20), img(30, 40)];
    expect(toMediaEntries(images, [slot('a'), slot('b')])).toEqual([
      { path: 'p/a', width: 10, height: 20, blur: '' },
      { path: 'p/b', width: 30, height: 40, blur: '' },
    ]);
    expect(() => toMediaEntries(images, [slot('a')])).toThrow('업로드 슬롯과 이미지 개수가 일치하지 않습니다.');
  });
});

const img = (width: number, height: number): CompressedImage => ({ blob: new Blob(['x']), width, height });
const slot = (name: string) => ({ signedUrl: `https://media.localhost/${name}?sig=1`, path: `p/${name}` });

describe('uploadImages', () => {
  // Braced: a function handed back from beforeEach would run again as the test's cleanup.
  beforeEach(() => {
    apiFetch.mockReset();
  });

  it('asks for no slots without images', async () => {
    const api = { getChatUploadUrls: vi.fn() };
    await expect(uploadImages(api, 't', [])).resolves.toEqual([]);
    expect(api.getChatUploadUrls).not.toHaveBeenCalled();
  });

  it('fails before any request for six images', async () => {
    const api = { getChatUploadUrls: vi.fn() };
    const six = Array.from({ length: 6 }, () => img(1, 1));
    await expect(uploadImages(api, 't', six)).rejects.toThrow('사진은 최대 5장까지 보낼 수 있어요');
    expect(api.getChatUploadUrls).not.toHaveBeenCalled();
  });

  it('puts nothing when the service hands out fewer slots', async () => {
    const api = { getChatUploadUrls: vi.fn(async () => ({ uploads: [slot('a'), slot('b'), slot('c'), slot('d')] })) };
    const five = Array.from({ length: 5 }, () => img(1, 1));
    await expect(uploadImages(api, 't', five)).rejects.toThrow('업로드 슬롯 발급 수가 이미지 수와 일치하지 않습니다.');
    expect(apiFetch).not.toHaveBeenCalled();
  });

  it('puts each JPEG to its own slot without a token and returns entries in order', async () => {
    apiFetch.mockResolvedValue({ ok: true, status: 200 });
    const api = { getChatUploadUrls: vi.fn(async () => ({ uploads: [slot('a'), slot('b')] })) };
    const images = [img(10, 20), img(30, 40)];
    const media = await uploadImages(api, 'tok', images);
    expect(api.getChatUploadUrls).toHaveBeenCalledWith('tok', 2, 'image/jpeg');
    expect(apiFetch).toHaveBeenCalledTimes(2);
    expect(apiFetch).toHaveBeenNthCalledWith(1, slot('a').signedUrl, {
      method: 'PUT',
      headers: { 'Content-Type': 'image/jpeg' },
      body: images[0].blob,
    });
    expect(apiFetch.mock.calls[1][0]).toBe(slot('b').signedUrl);
    expect(media.map((m) => m.path)).toEqual(['p/a', 'p/b']);
  });

  it('fails with the status of a refused put', async () => {
    apiFetch.mockResolvedValueOnce({ ok: true, status: 200 }).mockResolvedValueOnce({ ok: false, status: 403 });
    const api = { getChatUploadUrls: vi.fn(async () => ({ uploads: [slot('a'), slot('b')] })) };
    await expect(uploadImages(api, 't', [img(1, 1), img(1, 1)])).rejects.toThrow('사진 업로드 실패(403)');
  });

  it('a request that gets no answer fails with the upload text, a refused slot request with the service text', async () => {
    const refused = () => Promise.reject(new TypeError('Failed to fetch'));
    const noSlots = { getChatUploadUrls: vi.fn(refused) };
    await expect(uploadImages(noSlots, 't', [img(1, 1)])).rejects.toThrow(/^사진 업로드에 실패했어요. 잠시 후 다시 시도해주세요.$/);
    apiFetch.mockImplementation(() => Promise.reject(new Error('fetch_send: connection reset')));
    const api = { getChatUploadUrls: vi.fn(async () => ({ uploads: [slot('a')] })) };
    await expect(uploadImages(api, 't', [img(1, 1)])).rejects.toThrow(/^사진 업로드에 실패했어요. 잠시 후 다시 시도해주세요.$/);
    const denied = Object.assign(new Error('업로드 URL 발급 실패 (500)'), { status: 500 });
    const failing = { getChatUploadUrls: vi.fn(() => Promise.reject(denied)) };
    await expect(uploadImages(failing, 't', [img(1, 1)])).rejects.toBe(denied);
  });
});
