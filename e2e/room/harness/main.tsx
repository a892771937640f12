import { StrictMode, useState } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { flushSync } from 'react-dom';
import '../../../web/styles/index.css';
import { ChatRoom } from '../../../web/screens/room/ChatRoom';
import { MessageItem } from '../../../web/screens/room/MessageItem';
import { MessageList } from '../../../web/screens/room/MessageList';
import { ImageLightbox } from '../../../web/screens/room/ImageLightbox';
import { compressImage } from '../../../web/screens/room/imageCompression';
import { browserCompressionPlatform, encodeJpeg } from '../../../web/screens/room/imageCanvas';
import type { ChatMessage } from '../../../web/service/chatRecords';
import { announce } from './fakeLive';
import { chatApi, config, makeMessage, me, resetStore, store } from './fakeService';
import { selfCheck } from './selfCheck';

const params = new URLSearchParams(location.search);
config.count = Number(params.get('count') ?? config.count);
config.lastRead = params.has('lastRead') ? Number(params.get('lastRead')) : null;
config.latencyMs = Number(params.get('latency') ?? 0);
config.firstPage = params.has('firstPage') ? Number(params.get('firstPage')) : null;
resetStore();

const rootEl = document.getElementById('root')!;
let root: Root | null = null;

function RoomPage() {
  const [key, setKey] = useState(0);
  (window as unknown as { reopen: () => void }).reopen = () => setKey((k) => k + 1);
  return (
    <ChatRoom
      key={key}
      profile={me}
      token="tok"
      roomId="global"
      title="전체 채팅"
      onBack={() => undefined}
      backBadge="3"
    />
  );
}

/** Adds messages from another member to the service and announces them. */
async function post(n = 1, extra: Partial<ChatMessage> = {}): Promise<number> {
  let last = 0;
  for (let i = 0; i < n; i++) {
    last = (store.messages.at(-1)?.seq ?? 0) + 1;
    store.messages.push(makeMessage(last, { sender_id: 'u2', sender_nickname: '별헤는밤', created_at: new Date().toISOString(), ...extra }));
  }
  await announce();
  return last;
}

/** The same rows in a plain list: no positioning, following, observers or reports. */
function bareList(messages: ChatMessage[]) {
  return (
    <ul className="message-list" role="list">
      {messages.map((m, i) => (
        <MessageItem
          key={m.seq}
          m={m}
          prev={i > 0 ? messages[i - 1] : null}
          own={m.sender_id === 'me'}
          readDisplayMode="count"
          isDmRoom={false}
          imageSaveAllowed={false}
        />
      ))}
    </ul>
  );
}

const nextFrame = () => new Promise<number>((r) => requestAnimationFrame(() => r(performance.now())));

/** Mounts one kind of list of `count` rows and resolves with the time to its first painted frame. */
async function timeOpen(kind: 'room' | 'bare', count: number, anchorSeq: number | null): Promise<number> {
  root?.unmount();
  rootEl.innerHTML = '<div class="qb-chatroom" style="height:760px"><div class="chat-body" id="bench"></div></div>';
  await nextFrame();
  await nextFrame();
  const messages = Array.from({ length: count }, (_, i) => makeMessage(i + 1));
  const host = document.getElementById('bench')!;
  const t0 = performance.now();
  root = createRoot(host);
  flushSync(() =>
    root!.render(
      kind === 'bare' ? (
        bareList(messages)
      ) : (
        <MessageList messages={messages} currentUserId="me" anchorSeq={anchorSeq} anchorReady />
      ),
    ),
  );
  // rAF runs before the paint of this frame; the next one starts after it.
  await nextFrame();
  const painted = await nextFrame();
  const list = host.querySelector('.message-list') as HTMLElement;
  if (kind === 'room' && anchorSeq !== null) {
    const row = list.querySelector(`li[data-seq="${anchorSeq}"]`) as HTMLElement;
    if (Math.abs(row.offsetTop - 60 - list.scrollTop) > 1) throw new Error('anchor not in place');
  }
  return painted - t0;
}

/** A live message into the open room: main-thread time from the drained record to its laid-out row. */
async function measureLive(): Promise<number> {
  const list = document.querySelector('.message-list') as HTMLElement;
  const seq = (store.messages.at(-1)?.seq ?? 0) + 1;
  const laidOut = new Promise<number>((resolve) => {
    const observer = new MutationObserver(() => {
      if (!list.querySelector(`li[data-seq="${seq}"]`)) return;
      observer.disconnect();
      void list.offsetHeight;
      resolve(performance.now());
    });
    observer.observe(list, { childList: true });
  });
  await post(1);
  const t1 = await laidOut;
  const t0 = (window as unknown as { liveDrainedAt: number }).liveDrainedAt;
  await nextFrame();
  await nextFrame();
  return t1 - t0;
}

async function makeTestImage(kind: 'transparent-png' | 'photo', width: number, height: number) {
  const c = document.createElement('canvas');
  c.width = width;
  c.height = height;
  const ctx = c.getContext('2d')!;
  if (kind === 'photo') {
    const g = ctx.createLinearGradient(0, 0, width, height);
    g.addColorStop(0, '#2a4d69');
    g.addColorStop(0.5, '#e0a96d');
    g.addColorStop(1, '#4b86b4');
    ctx.fillStyle = g;
    ctx.fillRect(0, 0, width, height);
  }
  // Noise makes the picture expensive to encode, as a real photo is.
  const img = ctx.getImageData(0, 0, width, height);
  let s = 12345;
  for (let i = 0; i < img.data.length; i += 4) {
    s = (s * 1103515245 + 12345) & 0x7fffffff;
    const n = s & 0xff;
    if (kind === 'photo') {
      img.data[i] = (img.data[i] + n) >> 1;
      img.data[i + 1] = (img.data[i + 1] + (n ^ 0x55)) >> 1;
      img.data[i + 2] = (img.data[i + 2] + (n ^ 0xaa)) >> 1;
      img.data[i + 3] = 255;
    } else {
      img.data[i] = n;
      img.data[i + 1] = 255 - n;
      img.data[i + 2] = (n * 7) & 0xff;
      // the left half is fully transparent
      img.data[i + 3] = (i / 4) % width < width / 2 ? 0 : 255;
    }
  }
  ctx.putImageData(img, 0, 0);
  const type = kind === 'photo' ? 'image/jpeg' : 'image/png';
  const blob = await new Promise<Blob>((r) => c.toBlob((b) => r(b!), type, 0.95));
  return new File([blob], kind === 'photo' ? 'photo.jpg' : 'clear.png', { type });
}

async function describeJpeg(blob: Blob) {
  const bitmap = await createImageBitmap(blob);
  const c = document.createElement('canvas');
  c.width = bitmap.width;
  c.height = bitmap.height;
  const ctx = c.getContext('2d')!;
  ctx.drawImage(bitmap, 0, 0);
  const corner = ctx.getImageData(2, 2, 1, 1).data;
  const head = new Uint8Array(await blob.slice(0, 3).arrayBuffer());
  return {
    width: bitmap.width,
    height: bitmap.height,
    size: blob.size,
    type: blob.type,
    jpegMagic: head[0] === 0xff && head[1] === 0xd8 && head[2] === 0xff,
    corner: [...corner],
  };
}

async function compressFile(file: File) {
  const t0 = performance.now();
  const out = await compressImage(file, browserCompressionPlatform);
  const ms = performance.now() - t0;
  return { ms, inputSize: file.size, ...(await describeJpeg(out.blob)), reported: { width: out.width, height: out.height } };
}

/** The reference: one canvas JPEG encode of the whole picture at quality 0.9. */
async function singleEncode(file: File) {
  const t0 = performance.now();
  const bitmap = await createImageBitmap(file);
  const canvas = browserCompressionPlatform.draw(bitmap, bitmap.width, bitmap.height)!;
  const blob = await encodeJpeg(canvas, 0.9);
  bitmap.close();
  return { ms: performance.now() - t0, size: blob!.size };
}

Object.assign(window, {
  harness: { store, config, chatApi, post, announce, makeMessage, timeOpen, measureLive, makeTestImage, compressFile, singleEncode },
});

/** Pictures of one colour each, numbered, as data addresses. */
function numberedImages(count: number): { url: string; alt: string }[] {
  return Array.from({ length: count }, (_, i) => {
    const c = document.createElement('canvas');
    c.width = 320;
    c.height = 240;
    const ctx = c.getContext('2d')!;
    ctx.fillStyle = `hsl(${i * 110} 60% 50%)`;
    ctx.fillRect(0, 0, 320, 240);
    ctx.fillStyle = '#fff';
    ctx.font = '64px sans-serif';
    ctx.fillText(String(i + 1), 140, 140);
    return { url: c.toDataURL('image/png'), alt: `그림 ${i + 1}` };
  });
}

const mode = params.get('mode') ?? 'room';
if (mode === 'lightbox') {
  root = createRoot(rootEl);
  root.render(<ImageLightbox images={numberedImages(Number(params.get('images') ?? 3))} roomKind="global" onClose={() => undefined} />);
} else if (mode === 'room') {
  root = createRoot(rootEl);
  root.render(
    <StrictMode>
      <RoomPage />
    </StrictMode>,
  );
}
document.documentElement.dataset.harness = 'ready';
if (params.has('selfcheck')) {
  void selfCheck(post).then(
    (results) => {
      document.title = `done:${JSON.stringify(results)}`;
    },
    (error) => {
      document.title = `done:${JSON.stringify({ error: { ok: false, detail: String(error) } })}`;
    },
  );
}
