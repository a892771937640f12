import { installFakeShell } from '../../testing/fakeShell';
import type { FakeShell } from '../../testing/fakeShell';

const apiFetch = vi.fn();
vi.mock('../../service/apiClient', () => ({ apiFetch: (...a: unknown[]) => apiFetch(...a) }));

type MediaSave = typeof import('./mediaSave');
let shell: FakeShell;
let media: MediaSave;
const saveAnswers: unknown[] = [];
const copyFailures: (Error | null)[] = [];

beforeEach(async () => {
  apiFetch.mockClear();
  saveAnswers.length = 0;
  copyFailures.length = 0;
  vi.resetModules();
  shell = installFakeShell({
    save_image_dialog: () => saveAnswers.shift() ?? null,
    copy_image_png: () => {
      const failure = copyFailures.shift();
      if (failure) throw failure;
      return null;
    },
  });
  media = await import('./mediaSave');
});

afterEach(() => shell.uninstall());

function okResponse(bytes: number[]) {
  return { ok: true, status: 200, arrayBuffer: async () => new Uint8Array(bytes).buffer };
}

describe('media save rules', () => {
  it('saves images everywhere and videos only in one-to-one rooms', () => {
    const { isImageSaveAllowed, isVideoSaveAllowed } = media;
    expect((['global', 'group', 'dm'] as const).map((k) => [isImageSaveAllowed(k), isVideoSaveAllowed(k)])).toEqual([
      [true, false],
      [true, false],
      [true, true],
    ]);
  });

  it('guards an element only when saving is not allowed', () => {
    const { noSaveGuard } = media;
    expect(noSaveGuard(true)).toEqual({});
    const guard = noSaveGuard(false);
    const e = { preventDefault: vi.fn() };
    guard.onContextMenu!(e as never);
    guard.onDragStart!(e as never);
    expect(guard.draggable).toBe(false);
    expect(e.preventDefault).toHaveBeenCalledTimes(2);
  });

  it('names the file from the local time', () => {
    expect(media.suggestedImageName(new Date(2024, 2, 9, 7, 5, 3))).toBe('sorvanehold-20240309-070503.jpg');
    expect(media.suggestedImageName(new Date(2024, 2, 9, 7, 5, 3), 'png')).toBe('sorvanehold-20240309-070503.png');
  });

  const bytes = (...parts: (string | number[])[]) =>
    new Uint8Array(parts.flatMap((p) => (typeof p === 'string' ? [...p].map((c) => c.charCodeAt(0)) : p)));
  it.each([
    ['PNG', bytes([0x89], 'PNG', [0x0d, 0x0a, 0x1a, 0x0a, 0, 0]), 'png'],
    ['WebP', bytes('RIFF', [1, 2, 3, 4], 'WEBPVP8 '), 'webp'],
    ['GIF 89a', bytes('GIF89a', [1, 0]), 'gif'],
    ['GIF 87a', bytes('GIF87a'), 'gif'],
    ['JPEG', bytes([0xff, 0xd8, 0xff, 0xe0]), 'jpg'],
    ['a RIFF that is not WebP', bytes('RIFF', [1, 2, 3, 4], 'WAVE'), 'jpg'],
    ['too short to tell', bytes([0x89, 0x50]), 'jpg'],
  ])('the extension of %s is %s', (_name, data, extension) => {
    expect(media.imageExtension(data)).toBe(extension);
  });
});

describe('saveImage and copyImage', () => {
  it('sends the bytes as numbers with a suggested name and reads a true answer as saved', async () => {
    apiFetch.mockResolvedValue(okResponse([1, 2, 255]));
    saveAnswers.push(true, null);
    expect(await media.saveImage('https://media.example/a.jpg')).toBe('saved');
    expect(await media.saveImage('https://media.example/a.jpg')).toBe('canceled');
    const args = shell.commands('save_image_dialog')[0];
    expect(args.bytes).toEqual([1, 2, 255]);
    expect(args.suggestedName).toMatch(/^sorvanehold-\d{8}-\d{6}\.jpg$/);
  });

  it('names a saved PNG .png', async () => {
    apiFetch.mockResolvedValue(okResponse([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13]));
    saveAnswers.push(true);
    expect(await media.saveImage('https://media.example/a')).toBe('saved');
    expect(shell.commands('save_image_dialog')[0].suggestedName).toMatch(/^sorvanehold-\d{8}-\d{6}\.png$/);
  });

  it('fails with the status when the image cannot be fetched, and sends nothing', async () => {
    apiFetch.mockResolvedValue({ ok: false, status: 403, arrayBuffer: async () => new ArrayBuffer(0) });
    await expect(media.saveImage('https://media.example/a.jpg')).rejects.toThrow('이미지를 불러오지 못했어요(403)');
    await expect(media.copyImage('https://media.example/a.jpg', async (b) => b)).rejects.toThrow('(403)');
    expect(shell.calls).toEqual([]);
  });

  it('copies the encoded PNG bytes and passes command failures on', async () => {
    apiFetch.mockResolvedValue(okResponse([9, 9]));
    copyFailures.push(null, new Error('clipboard busy'));
    const encoder = vi.fn(async () => new Uint8Array([137, 80]));
    await media.copyImage('https://media.example/a.jpg', encoder);
    expect(encoder).toHaveBeenCalledWith(new Uint8Array([9, 9]));
    expect(shell.commands('copy_image_png')).toEqual([{ bytes: [137, 80] }]);
    await expect(media.copyImage('https://media.example/a.jpg', encoder)).rejects.toThrow('clipboard busy');
  });
});
