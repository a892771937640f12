import { test } from 'node:test';
import assert from 'node:assert/strict';
import { once } from 'node:events';
import { existsSync, lstatSync, mkdirSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchStandin, stopStandin } from '../launch.mjs';
import { Service } from '../lib/service.mjs';
import { encodeState, decodeState } from '../lib/persist.mjs';
import { DESKTOP_USER_ID } from '../lib/users.mjs';
import { clientOf, launch, scratchFolder } from './helpers.mjs';

const freshFolder = () => scratchFolder('standin-persist-');
const waitFor = async (what, ok) => {
  const deadline = Date.now() + 10_000;
  while (!ok()) {
    if (Date.now() > deadline) assert.fail(`waited 10 s for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
};

// What a member did, as the next start must still show it.
async function act(c) {
  const token = await c.signIn('하늘별');
  const sent = await c.api('POST', '/chat/messages', { token, body: { content: '다시 켜도 남아요', client_msg_id: 'kept-1' } });
  assert.equal(sent.status, 200);
  await c.api('PATCH', '/chat/last-read', { token, body: { last_read_seq: sent.json.seq } });
  const hearted = await c.api('POST', '/chat/messages/m_global_1199/reaction', { token });
  assert.equal(hearted.json.reacted, true);
  return { token, seq: sent.json.seq };
}

async function assertKept(c, { token, seq }) {
  const session = await c.api('GET', '/auth/desktop/session', { token });
  assert.deepEqual([session.status, session.json.profile?.nickname], [200, '하늘별']);
  const newest = await c.api('GET', '/chat/messages?limit=1', { token });
  assert.deepEqual(newest.json.items.map((m) => [m.seq, m.content]), [[seq, '다시 켜도 남아요']]);
  assert.equal((await c.api('GET', '/chat/unread', { token })).json.unread_count, 0);
  // The resend of the same client id answers the kept message: the index still points at it.
  const resent = await c.api('POST', '/chat/messages', { token, body: { content: '다시 켜도 남아요', client_msg_id: 'kept-1' } });
  assert.equal(resent.json.seq, seq);
  const heart = await c.api('POST', '/chat/messages/m_global_1199/reaction', { token });
  assert.equal(heart.json.reacted, false, 'the heart from before the restart is there to take back');
}

async function assertKeptAfterStart(stateFile, done) {
  const next = await launchStandin({ stateFile });
  try {
    await assertKept(clientOf(next.ready), done);
  } finally {
    await stopStandin(next.pid);
  }
}

test('a token issued before a stop and what the member did work after the next start', async () => {
  const stateFile = join(freshFolder(), 'standin', 'state.json');
  const first = await launchStandin({ stateFile });
  let done;
  try {
    done = await act(clientOf(first.ready));
  } finally {
    await stopStandin(first.pid);
  }
  await assertKeptAfterStart(stateFile, done);
});

test('the state is saved soon after a change, so a stand-in killed outright keeps it too', async () => {
  const stateFile = join(freshFolder(), 'state.json');
  const first = await launchStandin({ stateFile });
  let done;
  try {
    done = await act(clientOf(first.ready));
    await waitFor('the state file to hold the sent message', () => existsSync(stateFile) && readFileSync(stateFile, 'utf8').includes('다시 켜도 남아요'));
    // The changes after the message are saved within a second of it too.
    await new Promise((r) => setTimeout(r, 1500));
  } finally {
    first.child.kill('SIGKILL');
    await stopStandin(first.pid);
  }
  await assertKeptAfterStart(stateFile, done);
});

test('the whole state comes back as it was, sharing what it shared', () => {
  const svc = new Service({ stateDir: freshFolder() });
  const back = decodeState(JSON.parse(JSON.stringify(encodeState(svc.state))));
  assert.deepStrictEqual(back, svc.state);
  const global = back.rooms.get('global');
  assert.equal(global.byClientId.get(`${global.messages[0].sender_id}|${global.messages[0].client_msg_id}`), global.messages[0]);
  assert.throws(() => encodeState({ at: new Date() }), /cannot keep a Date/);
});

test('a state file that cannot be used is set aside, said, and the stand-in starts seeded', async (t) => {
  const cases = [
    ['cut off', (file) => writeFileSync(file, '{"format":1,"state":{"#":0,"obj":{"users"')],
    ['another format', (file) => writeFileSync(file, '{"format":99,"state":{}}')],
    ['rooms of the wrong kind', (file) => writeFileSync(file, JSON.stringify({ format: 1, state: encodeState({ rooms: [] }) }))],
    ['a dangling reference', (file) => writeFileSync(file, '{"format":1,"state":{"#":0,"obj":{"rooms":{"@":7}}}}')],
    ['a folder', (file) => mkdirSync(join(file, 'inside'), { recursive: true })],
  ];
  for (const [label, make] of cases) {
    const dir = freshFolder();
    const stateFile = join(dir, 'state.json');
    make(stateFile);
    const said = [];
    const mock = t.mock.method(console, 'error', (...args) => said.push(args.join(' ')));
    let s;
    try {
      s = await launch({ stateFile });
    } finally {
      mock.mock.restore();
    }
    try {
      const aside = readdirSync(dir).filter((f) => f.startsWith('state.json.bad-'));
      assert.equal(aside.length, 1, `${label}: ${readdirSync(dir)}`);
      assert.equal(existsSync(stateFile), false, label);
      assert.equal(said.length, 1, `${label}: ${said}`);
      assert.match(said[0], new RegExp(`state in ${stateFile} cannot be used .* kept as ${join(dir, aside[0])}`), label);
      const token = await s.signIn('하늘별');
      assert.equal((await s.api('GET', '/chat/unread', { token })).json.unread_count, 27, `${label}: the seeded state`);
    } finally {
      await s.close();
    }
    assert.ok(existsSync(stateFile), `${label}: a new state file after a change`);
  }
});

test('a stop by SIGTERM, SIGINT or SIGHUP within a second of a change saves it before the stand-in exits', async (t) => {
  const dir = freshFolder();
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) {
    const stateFile = join(dir, signal, 'state.json');
    const { ready, child } = await launchStandin({ stateFile });
    const exited = once(child, 'exit');
    try {
      const c = clientOf(ready);
      const token = await c.signIn('하늘별');
      // The sign-in's own save is done: the message's change waits a second for the next one.
      await waitFor(`${signal}: the sign-in saved`, () => existsSync(stateFile));
      await new Promise((r) => setTimeout(r, 1100));
      const content = `${signal} 직전에 보냄`;
      const sent = await c.api('POST', '/chat/messages', { token, body: { content, client_msg_id: `stop-${signal}` } });
      assert.equal(sent.status, 200, signal);
      child.kill(signal);
      assert.deepEqual(await exited, [0, null], `${signal}: the stand-in ends by itself`);
      assert.ok(readFileSync(stateFile, 'utf8').includes(content), `${signal}: the message is in the state file`);
    } finally {
      await stopStandin(child.pid);
    }
  }
});

test('a save goes through a fresh temporary of its own, never through a link planted beside the file', async (t) => {
  const dir = freshFolder();
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  const stateFile = join(dir, 'state.json');
  const victim = join(dir, 'victim');
  writeFileSync(victim, 'untouched');
  const planted = `state.json.${process.pid}.tmp`;
  symlinkSync(victim, join(dir, planted));
  const s = await launch({ stateFile, stateDir: join(dir, 'objects') });
  try {
    await s.signIn('하늘별');
    await waitFor('the state file', () => existsSync(stateFile));
  } finally {
    await s.close();
  }
  assert.ok(readFileSync(victim, 'utf8') === 'untouched', "the planted link's target is not written");
  const kept = lstatSync(stateFile);
  assert.deepEqual([kept.isFile(), kept.mode & 0o777], [true, 0o600]);
  assert.deepEqual(readdirSync(dir).sort(), ['objects', 'state.json', planted, 'victim'].sort(), 'no temporary left');
});

test('a kept media object is served from its name in the uploads folder; one naming another file is left out', async (t) => {
  const dir = freshFolder();
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  const objects = join(dir, 'objects');
  const uploads = join(objects, 'uploads');
  mkdirSync(join(uploads, 'sub'), { recursive: true });
  const secret = join(dir, 'secret.jpg');
  for (const [file, text] of [[secret, 'not for the service'], [join(uploads, 'old.jpg'), 'an older upload'], [join(uploads, 'new.jpg'), 'an upload'], [join(uploads, 'sub', 'x.jpg'), 'deeper']]) {
    writeFileSync(file, text);
  }
  const photo = readFileSync(fileURLToPath(new URL('../fixtures/photo-1.jpg', import.meta.url)), 'utf8');
  const mine = (entry) => ({ mime: 'image/jpeg', owner: DESKTOP_USER_ID, rooms: new Set(), ...entry });
  // path, entry as a file holds it, what is served (null: left out)
  const cases = [
    ['chat/me/older.jpg', mine({ file: join(uploads, 'old.jpg') }), 'an older upload'],
    ['chat/me/named.jpg', mine({ name: 'new.jpg' }), 'an upload'],
    ['seed/photo-1.jpg', { file: secret, mime: 'image/jpeg', owner: null, rooms: new Set(['global']) }, photo],
    ['chat/me/outside.jpg', mine({ file: secret }), null],
    ['chat/me/climbing.jpg', mine({ file: `${uploads}/../../secret.jpg` }), null],
    ['chat/me/dots.jpg', mine({ name: '../../secret.jpg' }), null],
    ['chat/me/deeper.jpg', mine({ name: 'sub/x.jpg' }), null],
    ['chat/me/absolute.jpg', mine({ name: secret }), null],
    ['chat/me/name-wins.jpg', mine({ name: '..', file: join(uploads, 'old.jpg') }), null],
    ['chat/me/nameless.jpg', mine({}), null],
    ['chat/me/no-object.jpg', 'secret.jpg', null],
  ];
  const svc = new Service({ stateDir: objects });
  for (const [path, entry] of cases) svc.state.mediaObjects.set(path, entry);
  svc.state.switches.sign_ttl_s = 123;
  const stateFile = join(dir, 'state.json');
  writeFileSync(stateFile, JSON.stringify({ format: 1, state: encodeState(svc.state) }));

  const said = [];
  const mock = t.mock.method(console, 'error', (...args) => said.push(args.join(' ')));
  let s;
  try {
    s = await launch({ stateFile, stateDir: objects });
  } finally {
    mock.mock.restore();
  }
  try {
    assert.equal((await s.control('/control/state')).json.switches.sign_ttl_s, 123, 'the rest of the state is kept');
    const token = await s.signIn('하늘별');
    const paths = cases.map(([path]) => path);
    const { urls } = (await s.api('POST', '/chat/media/sign', { token, body: { paths } })).json;
    for (const [i, [path, , served]] of cases.entries()) {
      if (served === null) assert.equal(urls[i], null, `${path} is left out`);
      else assert.equal((await s.request(urls[i])).raw.toString('utf8'), served, path);
    }
    const leftOut = cases.filter(([, , served]) => served === null).map(([path]) => path);
    assert.equal(said.length, leftOut.length, said.join('\n'));
    for (const [i, path] of leftOut.entries()) assert.match(said[i], new RegExp(`^standin: the kept media object "${path}" .*; it is left out$`));
    assert.match(said[leftOut.indexOf('chat/me/outside.jpg')], new RegExp(`names "${secret}", not a file of ${uploads}`));
  } finally {
    await s.close();
  }
});

test('an upload is kept by its name: after a restart it is served from the uploads folder, whose path the state never holds', async (t) => {
  const dir = freshFolder();
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  const stateFile = join(dir, 'standin', 'state.json');
  const stateDir = join(dir, 'standin', 'objects');
  const jpeg = readFileSync(new URL('../fixtures/photo-2.jpg', import.meta.url));
  let s = await launch({ stateFile, stateDir });
  let token;
  let path;
  try {
    token = await s.signIn('하늘별');
    const slot = (await s.api('POST', '/chat/media/upload-url', { token, body: { count: 1, mime: 'image/jpeg' } })).json.uploads[0];
    path = slot.path;
    assert.equal((await s.request(slot.signedUrl, { method: 'PUT', headers: { 'Content-Type': 'image/jpeg' }, body: jpeg })).status, 200);
  } finally {
    await s.close();
  }
  const kept = readFileSync(stateFile, 'utf8');
  assert.equal(kept.includes(dir), false, 'no file of the state folder is named');
  assert.equal(kept.includes(fileURLToPath(new URL('../fixtures/', import.meta.url))), false, 'no fixture is named');
  s = await launch({ stateFile, stateDir });
  try {
    const { urls } = (await s.api('POST', '/chat/media/sign', { token, body: { paths: [path] } })).json;
    assert.ok((await s.request(urls[0])).raw.equals(jpeg));
  } finally {
    await s.close();
  }
});
