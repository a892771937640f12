import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell } from '../testing/fakeShell';
import { createPasteHook, PASTE_HOOK, PASTED_IMAGE_TOO_LARGE_EVENT, type PasteHook } from './paste';

// The engine's paste event and its data, which jsdom lacks.
class FakeDataTransfer {
  readonly files: File[] = [];
  readonly items = { add: (file: File) => void this.files.push(file) };
}
class FakeClipboardEvent extends Event {
  readonly clipboardData: FakeDataTransfer;
  constructor(type: string, init: EventInit & { clipboardData: FakeDataTransfer }) {
    super(type, init);
    this.clipboardData = init.clipboardData;
  }
}

const PNG = btoa('\x89PNG\r\n\x1a\n');
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

/** A composer-like field that takes pasted files, and records what reached it. */
function field(takesFiles = true) {
  const el = document.createElement('textarea');
  const got: string[] = [];
  el.addEventListener('paste', (e) => {
    const files = (e as unknown as FakeClipboardEvent).clipboardData.files;
    got.push(`paste:${files.map((f) => `${f.name}/${f.type}/${f.size}`).join(',')}`);
    if (takesFiles) e.preventDefault();
  });
  el.addEventListener(PASTED_IMAGE_TOO_LARGE_EVENT, (e) => {
    got.push('too-large');
    if (takesFiles) e.preventDefault();
  });
  document.body.append(el);
  return { el, got };
}

let hook: PasteHook;

beforeEach(() => {
  vi.stubGlobal('DataTransfer', FakeDataTransfer);
  vi.stubGlobal('ClipboardEvent', FakeClipboardEvent);
  hook = createPasteHook(document);
});

afterEach(() => {
  vi.unstubAllGlobals();
  document.body.replaceChildren();
});

describe('a pasted picture goes to the element that asked', () => {
  it('reaches the field focused at the key press, even after the focus moved on', async () => {
    const asked = field();
    const other = field();
    asked.el.focus();
    const ended = hook.mark(1);
    other.el.focus();
    expect(hook.deliver(1, PNG)).toBe('taken');
    expect(asked.got).toEqual(['paste:image.png/image/png/8']);
    expect(other.got).toEqual([]);
    await expect(ended).resolves.toBe('done');
  });

  it('carries the refusal of a picture too large to the same field', () => {
    const asked = field();
    asked.el.focus();
    void hook.mark(4);
    expect(hook.refuse(4)).toBe('taken');
    expect(asked.got).toEqual(['too-large']);
  });

  it('gives nothing to anyone once the field left the page, and tells the host at once', async () => {
    const room = document.createElement('div');
    document.body.append(room);
    const asked = field();
    room.append(asked.el);
    asked.el.focus();
    const ended = hook.mark(2);
    // The room closes; another room's composer takes the focus.
    room.remove();
    const next = field();
    next.el.focus();
    await expect(ended).resolves.toBe('gone');
    expect(hook.deliver(2, PNG)).toBe('gone');
    expect(hook.refuse(2)).toBe('gone');
    expect(hook.release(2)).toBe('gone');
    expect(next.got).toEqual([]);
  });

  it('answers only the newest paste, once', async () => {
    const first = field();
    const second = field();
    first.el.focus();
    const older = hook.mark(5);
    second.el.focus();
    void hook.mark(6);
    await expect(older).resolves.toBe('replaced');
    expect(hook.deliver(5, PNG)).toBe('gone');
    expect(hook.deliver(6, PNG)).toBe('taken');
    expect(hook.deliver(6, PNG)).toBe('gone');
    expect(first.got).toEqual([]);
    expect(second.got).toHaveLength(1);
  });

  it("leaves the paste to the engine only where the focus still is, when nothing took it", async () => {
    const plain = field(false);
    plain.el.focus();
    void hook.mark(7);
    expect(hook.deliver(7, PNG)).toBe('declined');

    void hook.mark(8);
    field().el.focus();
    expect(hook.deliver(8, PNG)).toBe('gone');

    plain.el.focus();
    void hook.mark(9);
    expect(hook.release(9)).toBe('declined');
    void hook.mark(10);
    document.body.focus();
    field().el.focus();
    expect(hook.release(10)).toBe('gone');
    await flush();
  });
});

describe('the hook the host calls', () => {
  it('is there only inside the host, under the name the host scripts use', async () => {
    vi.resetModules();
    await import('./paste');
    expect(window[PASTE_HOOK]).toBeUndefined();
    const shell = installFakeShell();
    try {
      vi.resetModules();
      await import('./paste');
      const installed = window[PASTE_HOOK]!;
      const asked = field();
      asked.el.focus();
      void installed.mark(3);
      expect(installed.deliver(3, PNG)).toBe('taken');
      expect(asked.got).toHaveLength(1);
    } finally {
      shell.uninstall();
    }
    const scripts = readFileSync(resolve(__dirname, '../../src/base/pasted_image.cpp'), 'utf8');
    expect(scripts).toContain(`window.${PASTE_HOOK}`);
    for (const step of ['mark', 'deliver', 'refuse', 'release']) expect(scripts).toContain(`hook_call("${step}"`);
  });
});
