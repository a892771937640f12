import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launch } from './helpers.mjs';

let s;
let token;
before(async () => (s = await launch()));
after(() => s.close());
beforeEach(async () => {
  await s.control('/control/reset', {});
  token = await s.signIn('하늘별');
});

const sign = async (paths, room_id) => (await s.api('POST', '/chat/media/sign', { token, body: { paths, room_id } })).json;
const video = readFileSync(new URL('../fixtures/clip-1.mp4', import.meta.url));

test('signed addresses serve the bytes, honour ranges, and refuse bad or expired signatures', async () => {
  const { urls, thumbUrls } = await sign(['seed/clip-1.mp4', 'seed/photo-1.jpg', 'seed/nothing.jpg']);
  assert.equal(urls[2], null);
  assert.equal(thumbUrls[2], null);
  const whole = await s.request(urls[0], { headers: { Origin: 'http://127.0.0.1:47444' } });
  assert.equal(whole.status, 200);
  assert.equal(whole.headers['content-type'], 'video/mp4');
  assert.equal(whole.headers['access-control-allow-origin'], 'http://127.0.0.1:47444');
  assert.ok(whole.raw.equals(video));
  for (const [range, status, from, to] of [
    ['bytes=0-99', 206, 0, 99],
    ['bytes=40000-', 206, 40000, video.length - 1],
    ['bytes=-10', 206, video.length - 10, video.length - 1],
  ]) {
    const part = await s.request(urls[0], { headers: { Range: range } });
    assert.equal(part.status, status, range);
    assert.equal(part.headers['content-range'], `bytes ${from}-${to}/${video.length}`);
    assert.ok(part.raw.equals(video.subarray(from, to + 1)), range);
  }
  assert.equal((await s.request(urls[0], { headers: { Range: `bytes=${video.length}-` } })).status, 416);
  assert.equal((await s.request(thumbUrls[1])).headers['content-type'], 'image/jpeg');

  const tampered = [
    urls[1].replace('photo-1', 'photo-2'),
    urls[1].replace(/sig=[^&]+/, 'sig=' + 'A'.repeat(43)),
    urls[1].replace(/exp=\d+/, (m) => `exp=${Number(m.slice(4)) + 1}`),
    thumbUrls[1].replace('&variant=thumb', ''),
  ];
  for (const url of tampered) assert.equal((await s.request(url)).status, 403, url);
  await s.control('/control/switches', { sign_ttl_s: 0 });
  assert.equal((await s.request((await sign(['seed/photo-1.jpg'])).urls[0])).status, 403, 'expired');
  await s.control('/control/switches', { sign_fail: true });
  assert.equal((await s.api('POST', '/chat/media/sign', { token, body: { paths: ['seed/photo-1.jpg'] } })).status, 500);
});

test('paths are signed only for rooms that show them; group rooms check membership', async () => {
  const dm = 'dm:65f1a0000000000000000001_65f1a0000000000000000002';
  assert.equal((await sign(['seed/clip-1.mp4'], dm)).urls[0], null, 'the video is in the global room only');
  assert.equal((await s.api('POST', '/chat/media/sign', { token, body: { paths: ['seed/photo-1.jpg'], room_id: 'group:staff' } })).json.error, 'not_room_member');
});

test('media of a posted message may be signed in its room only', async () => {
  const group = 'group:study';
  assert.equal((await sign(['seed/clip-2.webm'], group)).urls[0], null, 'stored but shown nowhere yet');
  const media = [{ type: 'video', path: 'seed/clip-2.webm', width: 160, height: 120, blur: '' }];
  await s.control('/control/messages', { room_id: group, sender: '바람개비', content: '', media });
  const { urls } = await sign(['seed/clip-2.webm'], group);
  const served = await s.request(urls[0]);
  assert.equal(served.status, 200);
  assert.equal(served.headers['content-type'], 'video/webm');
  assert.equal((await sign(['seed/clip-2.webm'])).urls[0], null, 'not in the global room');
});

test('an upload slot takes one JPEG, which its uploader can then send and sign', async () => {
  const slots = (await s.api('POST', '/chat/media/upload-url', { token, body: { count: 2, mime: 'image/jpeg' } })).json.uploads;
  assert.equal(slots.length, 2);
  const jpeg = readFileSync(new URL('../fixtures/photo-2.jpg', import.meta.url));
  const put = (url, body, type = 'image/jpeg') => s.request(url, { method: 'PUT', headers: { 'Content-Type': type }, body });
  assert.equal((await put(slots[0].signedUrl.replace(/sig=[^&]+/, 'sig=' + 'A'.repeat(43)), jpeg)).status, 403);
  assert.equal((await put(slots[0].signedUrl, Buffer.from('not a jpeg'))).status, 400);
  await s.control('/control/switches', { upload_500: true });
  assert.equal((await put(slots[0].signedUrl, jpeg)).status, 500);
  await s.control('/control/switches', { upload_500: false });
  assert.equal((await put(slots[0].signedUrl, jpeg)).status, 200);
  assert.equal((await put(slots[0].signedUrl, jpeg)).status, 403, 'a slot is used once');

  const media = [{ path: slots[0].path, width: 480, height: 640, blur: '' }];
  const sent = await s.api('POST', '/chat/messages', { token, body: { client_msg_id: 'up-1', content: '', media, room_id: 'group:study' } });
  assert.equal(sent.status, 200);
  const { urls } = await sign([slots[0].path], 'group:study');
  assert.ok((await s.request(urls[0])).raw.equals(jpeg));
  const other = await s.signIn('바람개비');
  const theirs = await s.api('POST', '/chat/messages', { token: other, body: { client_msg_id: 'up-2', content: '', media } });
  assert.equal(theirs.json.error, 'invalid_media', 'nobody else attaches my upload');
  for (const count of [0, 6, 1.5]) {
    assert.equal((await s.api('POST', '/chat/media/upload-url', { token, body: { count, mime: 'image/jpeg' } })).status, 400, String(count));
  }
});

test('an upload takes the place of a link planted at its file, never writing through it', async () => {
  const [slot] = (await s.api('POST', '/chat/media/upload-url', { token, body: { count: 1, mime: 'image/jpeg' } })).json.uploads;
  const uploads = join(s.svc.stateDir, 'uploads');
  mkdirSync(uploads, { recursive: true });
  const victim = join(s.svc.stateDir, 'victim');
  writeFileSync(victim, 'untouched');
  symlinkSync(victim, join(uploads, createHash('sha256').update(slot.path).digest('hex') + '.jpg'));
  const jpeg = readFileSync(new URL('../fixtures/photo-2.jpg', import.meta.url));
  assert.equal((await s.request(slot.signedUrl, { method: 'PUT', headers: { 'Content-Type': 'image/jpeg' }, body: jpeg })).status, 200);
  assert.equal(readFileSync(victim, 'utf8'), 'untouched');
  const { urls } = await sign([slot.path]);
  assert.ok((await s.request(urls[0])).raw.equals(jpeg));
});
