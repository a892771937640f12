// Which media may be saved in which room, and saving or copying an image through the host.
import type { DragEvent, MouseEvent } from 'react';
import type { RoomKind } from '../../service/rooms';
import { apiFetch } from '../../service/apiClient';
import { copyImagePng, saveImageDialog } from '../../shell';

export function isImageSaveAllowed(_kind: RoomKind): boolean {
  return true;
}

export function isVideoSaveAllowed(kind: RoomKind): boolean {
  return kind === 'dm';
}

export interface NoSaveGuardProps {
  draggable?: false;
  onContextMenu?: (e: MouseEvent) => void;
  onDragStart?: (e: DragEvent) => void;
}

const blockDefault = (e: { preventDefault(): void }) => e.preventDefault();

export function noSaveGuard(allowed: boolean): NoSaveGuardProps {
  if (allowed) return {};
  return { draggable: false, onContextMenu: blockDefault, onDragStart: blockDefault };
}

/** The image behind a signed address; the address carries its own authorisation. */
export async function fetchImageBytes(url: string): Promise<Uint8Array> {
  const response = await apiFetch(url, { method: 'GET' });
  if (!response.ok) throw new Error(`이미지를 불러오지 못했어요(${response.status})`);
  return new Uint8Array(await response.arrayBuffer());
}

export async function encodePng(bytes: Uint8Array): Promise<Uint8Array> {
  const bitmap = await createImageBitmap(new Blob([bytes as BlobPart]));
  try {
    const canvas = document.createElement('canvas');
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    const ctx = canvas.getContext('2d');
    if (!ctx) throw new Error('이미지 처리를 지원하지 않는 환경이에요');
    ctx.drawImage(bitmap, 0, 0);
    const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'));
    if (!blob) throw new Error('PNG 인코딩에 실패했어요');
    return new Uint8Array(await blob.arrayBuffer());
  } finally {
    bitmap.close();
  }
}

const two = (n: number) => String(n).padStart(2, '0');

const startsWith = (bytes: Uint8Array, at: number, text: string) =>
  [...text].every((c, i) => bytes[at + i] === c.charCodeAt(0));

/** The file extension for the picture's own format, read from its first bytes; "jpg" when unknown. */
export function imageExtension(bytes: Uint8Array): 'png' | 'webp' | 'gif' | 'jpg' {
  if (startsWith(bytes, 0, '\x89PNG\r\n\x1a\n')) return 'png';
  if (startsWith(bytes, 0, 'RIFF') && startsWith(bytes, 8, 'WEBP')) return 'webp';
  if (startsWith(bytes, 0, 'GIF87a') || startsWith(bytes, 0, 'GIF89a')) return 'gif';
  return 'jpg';
}

export function suggestedImageName(date: Date = new Date(), extension = 'jpg'): string {
  const day = `${String(date.getFullYear()).padStart(4, '0')}${two(date.getMonth() + 1)}${two(date.getDate())}`;
  const time = `${two(date.getHours())}${two(date.getMinutes())}${two(date.getSeconds())}`;
  return `sorvanehold-${day}-${time}.${extension}`;
}

export async function saveImage(url: string): Promise<'saved' | 'canceled'> {
  const bytes = await fetchImageBytes(url);
  return (await saveImageDialog(bytes, suggestedImageName(new Date(), imageExtension(bytes)))) ? 'saved' : 'canceled';
}

export async function copyImage(url: string, encoder: (bytes: Uint8Array) => Promise<Uint8Array> = encodePng): Promise<void> {
  const bytes = await fetchImageBytes(url);
  const png = await encoder(bytes);
  await copyImagePng(png);
}
