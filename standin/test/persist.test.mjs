import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchStandin, stopStandin } from '../launch.mjs';
import { Service } from '../lib/service.mjs';
import { encodeState, decodeState } from '../lib/persist.mjs';
import { clientOf, launch } from './helpers.mjs';

const freshFolder = () => mkdtempSync(join(tmpdir(), 'standin-persist-'));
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
