const invokeCommand = vi.fn();
const apiFetch = vi.fn();
vi.mock('../shell', () => ({ invokeCommand: (...a: unknown[]) => invokeCommand(...a), inShell: true }));
vi.mock('../service/apiClient', () => ({ apiFetch: (...a: unknown[]) => apiFetch(...a) }));

import { copyImage, isImageSaveAllowed, isVideoSaveAllowed, noSaveGuard, saveImage, suggestedImageName } from './mediaSave';

function okResponse(bytes: number[]) {
  return { ok: true, status: 200, arrayBuffer: async () => new Uint8Array(bytes).buffer };
}

beforeEach(() => {
  invokeCommand.mockClear();
  apiFetch.mockClear();
});

describe('media save rules', () => {
  it('saves images everywhere and videos only in one-to-one rooms', () => {
    expect((['global', 'group', 'dm'] as const).map((k) => [isImageSaveAllowed(k), isVideoSaveAllowed(k)])).toEqual([
      [true, false],
      [true, false],
      [true, true],
    ]);
  });

  it('guards an element only when saving is not allowed', () => {
    expect(noSaveGuard(true)).toEqual({});
    const guard = noSaveGuard(false);
    const e = { preventDefault: vi.fn() };
    guard.onContextMenu!(e as never);
    guard.onDragStart!(e as never);
    expect(guard.draggable).toBe(false);
    expect(e.preventDefault).toHaveBeenCalledTimes(2);
  });

  it('names the file from the local time, always .jpg', () => {
    expect(suggestedImageName(new Date(2024, 2, 9, 7, 5, 3))).toBe('sorvanehold-20240309-070503.jpg');
  });
});

describe('saveImage and copyImage', () => {
  it('sends the bytes as numbers with a suggested name and reads a true answer as saved', async () => {
    apiFetch.mockResolvedValue(okResponse([1, 2, 255]));
    invokeCommand.mockResolvedValueOnce(true).mockResolvedValueOnce(null);
    expect(await saveImage('https://media.example/a.jpg')).toBe('saved');
    expect(await saveImage('https://media.example/a.jpg')).toBe('canceled');
    const [cmd, args] = invokeCommand.mock.calls[0];
    expect(cmd).toBe('save_image_dialog');
    expect(args.bytes).toEqual([1, 2, 255]);
    expect(args.suggestedName).toMatch(/^sorvanehold-\d{8}-\d{6}\.jpg$/);
  });

  it('fails with the status when the image cannot be fetched, and sends nothing', async () => {
    apiFetch.mockResolvedValue({ ok: false, status: 403, arrayBuffer: async () => new ArrayBuffer(0) });
    await expect(saveImage('https://media.example/a.jpg')).rejects.toThrow('이미지를 불러오지 못했어요(403)');
    await expect(copyImage('https://media.example/a.jpg', async (b) => b)).rejects.toThrow('(403)');
    expect(invokeCommand).not.toHaveBeenCalled();
  });

  it('copies the encoded PNG bytes and passes command failures on', async () => {
    apiFetch.mockResolvedValue(okResponse([9, 9]));
    invokeCommand.mockResolvedValueOnce(null).mockRejectedValueOnce(new Error('clipboard busy'));
    const encoder = vi.fn(async () => new Uint8Array([137, 80]));
    await copyImage('https://media.example/a.jpg', encoder);
    expect(encoder).toHaveBeenCalledWith(new Uint8Array([9, 9]));
    expect(invokeCommand).toHaveBeenCalledWith('copy_image_png', { bytes: [137, 80] });
    await expect(copyImage('https://media.example/a.jpg', encoder)).rejects.toThrow('clipboard busy');
  });
});
