// Saving an image through the host's file chooser and putting one on the clipboard.
import { invokeCommand } from './internals';

/** Asks where to save the bytes; true when saved, false when the user cancelled. */
export async function saveImageDialog(bytes: Uint8Array, suggestedName: string): Promise<boolean> {
  const answer = await invokeCommand('save_image_dialog', { bytes: Array.from(bytes), suggestedName });
  return answer === true;
}

/** Puts PNG bytes on the clipboard as an image. */
export async function copyImagePng(png: Uint8Array): Promise<void> {
  await invokeCommand('copy_image_png', { bytes: Array.from(png) });
}
