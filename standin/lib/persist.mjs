// The service's state kept in a file, for a stand-in that outlives its process (scripts/run):
// loaded at start, saved a second after a change and at stop, each time by writing a temporary
// file and renaming it over the old one, so a stop at any moment leaves a whole file.
import { randomBytes } from 'node:crypto';
import { closeSync, fsyncSync, mkdirSync, openSync, readFileSync, renameSync, rmSync, writeSync } from 'node:fs';
import { dirname } from 'node:path';

const FORMAT = 1;
const SAVE_DELAY_MS = 1000;

// The state is plain data in Maps, Sets, arrays and objects, some of them reached twice (a
// room's messages and its client-id index): every container gets a number at its first
// appearance and later ones refer to it, so the loaded state shares what the saved one shared.
export function encodeState(value) {
  const ids = new Map();
  const enc = (v) => {
    if (v === undefined) return { u: 1 };
    if (v === null || typeof v === 'string' || typeof v === 'boolean') return v;
    if (typeof v === 'number') {
      if (!Number.isFinite(v)) throw new Error(`cannot keep the number ${v}`);
      return v;
    }
    if (typeof v !== 'object') throw new Error(`cannot keep a ${typeof v}`);
    const seen = ids.get(v);
    if (seen !== undefined) return { '@': seen };
    const id = ids.size;
    ids.set(v, id);
    if (v instanceof Map) return { '#': id, map: [...v].map(([k, x]) => [enc(k), enc(x)]) };
    if (v instanceof Set) return { '#': id, set: [...v].map(enc) };
    if (Array.isArray(v)) return { '#': id, arr: v.map(enc) };
    const proto = Object.getPrototypeOf(v);
    if (proto !== Object.prototype && proto !== null) throw new Error(`cannot keep a ${proto.constructor?.name ?? 'class instance'}`);
    return { '#': id, obj: Object.fromEntries(Object.entries(v).map(([k, x]) => [k, enc(x)])) };
  };
  return enc(value);
}

export function decodeState(encoded) {
  const nodes = [];
  const bad = (why) => {
    throw new Error(why);
  };
  const dec = (e) => {
    if (e === null || typeof e !== 'object') return e;
    if (Array.isArray(e)) bad('an array outside a node');
    if ('u' in e) return undefined;
    if ('@' in e) {
      if (!Number.isInteger(e['@']) || e['@'] >= nodes.length) bad(`a reference to node ${e['@']} before it`);
      return nodes[e['@']];
    }
    if (e['#'] !== nodes.length) bad(`node ${e['#']} out of order`);
    if (Array.isArray(e.map)) {
      const m = new Map();
      nodes.push(m);
      for (const pair of e.map) {
        if (!Array.isArray(pair) || pair.length !== 2) bad('a map entry that is no pair');
        m.set(dec(pair[0]), dec(pair[1]));
      }
      return m;
    }
    if (Array.isArray(e.set)) {
      const s = new Set();
      nodes.push(s);
      for (const x of e.set) s.add(dec(x));
      return s;
    }
    if (Array.isArray(e.arr)) {
      const a = [];
      nodes.push(a);
      for (const x of e.arr) a.push(dec(x));
      return a;
    }
    if (e.obj !== null && typeof e.obj === 'object' && !Array.isArray(e.obj)) {
      const o = {};
      nodes.push(o);
      for (const [k, x] of Object.entries(e.obj)) o[k] = dec(x);
      return o;
    }
    return bad('a node of no known kind');
  };
  return dec(encoded);
}

function kindOf(v) {
  if (v instanceof Map) return 'map';
  if (v instanceof Set) return 'set';
  if (Array.isArray(v)) return 'array';
  return v === null ? 'null' : typeof v;
}

// A loaded state over a fresh one: each part the fresh state has must come as the same kind;
// a part the file lacks (kept by an older stand-in) starts as it would after a reset.
function mergeInto(fresh, loaded) {
  if (kindOf(loaded) !== 'object') throw new Error('the file holds no state object');
  const state = {};
  for (const [key, value] of Object.entries(fresh)) {
    if (!(key in loaded)) state[key] = value;
    else if (kindOf(loaded[key]) !== kindOf(value)) throw new Error(`"${key}" is a ${kindOf(loaded[key])}, not a ${kindOf(value)}`);
    else state[key] = loaded[key];
  }
  return state;
}

// Writes `data` to `file` through a temporary beside it, renamed over it once whole. The
// temporary has a name nobody can guess and is opened only as a new file, so a file or link
// planted in the folder is never written through.
export function writeWhole(file, data) {
  mkdirSync(dirname(file), { recursive: true, mode: 0o700 });
  const tmp = `${file}.${randomBytes(8).toString('hex')}.tmp`;
  const fd = openSync(tmp, 'wx', 0o600);
  try {
    try {
      writeSync(fd, data);
      fsyncSync(fd);
    } finally {
      closeSync(fd);
    }
    renameSync(tmp, file);
  } catch (err) {
    rmSync(tmp, { force: true });
    throw err;
  }
}

/**
 * Keeps svc.state in `file`: loads it now (a missing file starts from the seeded state; one that
 * cannot be used is moved aside, said on stderr), then saves after each `changed()` and at
 * `close()`. `afterLoad(state)` checks what the file names outside itself (the media objects).
 */
export function keepStateIn(svc, file, { afterLoad = () => {} } = {}) {
  let saving = true;
  let text;
  try {
    text = readFileSync(file, 'utf8');
  } catch (err) {
    if (err.code !== 'ENOENT') setAside(err.message);
  }
  if (text !== undefined) {
    try {
      const parsed = JSON.parse(text);
      if (parsed?.format !== FORMAT) throw new Error(`format ${JSON.stringify(parsed?.format)}, not ${FORMAT}`);
      svc.state = mergeInto(svc.state, decodeState(parsed.state));
      afterLoad(svc.state);
    } catch (err) {
      setAside(err.message);
    }
  }

  function setAside(why) {
    const aside = `${file}.bad-${new Date().toISOString().replace(/[:.]/g, '-')}`;
    try {
      renameSync(file, aside);
      console.error(`standin: the state in ${file} cannot be used (${why}); it is kept as ${aside}, and the stand-in starts from the seeded state`);
    } catch (err) {
      // Saving would overwrite what could not be moved aside.
      saving = false;
      console.error(
        `standin: the state in ${file} cannot be used (${why}) nor moved aside (${err.message}); ` +
          'the stand-in starts from the seeded state and keeps it in memory only, leaving that file as it is',
      );
    }
  }

  let timer = null;
  let failed = false;
  function save() {
    clearTimeout(timer);
    timer = null;
    if (!saving) return;
    try {
      writeWhole(file, JSON.stringify({ format: FORMAT, state: encodeState(svc.state) }));
      failed = false;
    } catch (err) {
      // Said once per run of failures; the next change tries again.
      if (!failed) console.error(`standin: could not save the state to ${file}: ${err.message}`);
      failed = true;
    }
  }
  return {
    changed() {
      if (timer === null && saving) {
        timer = setTimeout(save, SAVE_DELAY_MS);
        timer.unref();
      }
    },
    close() {
      if (timer !== null) save();
    },
  };
}
