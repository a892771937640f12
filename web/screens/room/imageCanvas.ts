// The page's side of picture compression: decoding, drawing on a canvas and JPEG encoding.
import { uploadMime, type CompressionPlatform, type DecodedImage } from './imageCompression';

export function encodeJpeg(canvas: HTMLCanvasElement, quality: number): Promise<Blob | null> {
  return new Promise((resolve) => {
    try {
      canvas.toBlob((blob) => resolve(blob), uploadMime, quality);
    } catch {
      resolve(null);
    }
  });
}

async function decodeWithElement(file: Blob): Promise<DecodedImage> {
  const url = URL.createObjectURL(file);
  try {
    const img = new Image();
    img.decoding = 'async';
    img.src = url;
    await img.decode();
    return { width: img.naturalWidth, height: img.naturalHeight, close: () => undefined, source: img };
  } finally {
    URL.revokeObjectURL(url);
  }
}

function drawingSource(image: DecodedImage): CanvasImageSource {
  return image.source ?? (image as unknown as CanvasImageSource);
}

export const browserCompressionPlatform: CompressionPlatform = {
  decode: (file) =>
    typeof createImageBitmap === 'function' ? createImageBitmap(file) : decodeWithElement(file),
  draw(image, width, height) {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const ctx = canvas.getContext('2d');
    if (!ctx) return null;
    // JPEG has no alpha: transparent pixels would otherwise turn black.
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, width, height);
    ctx.imageSmoothingEnabled = true;
    ctx.imageSmoothingQuality = 'high';
    ctx.drawImage(drawingSource(image), 0, 0, width, height);
    return canvas;
  },
  encode: encodeJpeg,
};
