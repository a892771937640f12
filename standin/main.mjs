#!/usr/bin/env node
// Local stand-in of the chat service and the realtime channel service.
//   node standin/main.mjs --port N [--control-port N] [--state-dir DIR] [--state FILE]
import { startStandin } from './lib/server.mjs';

function parseArgs(argv) {
  const opts = { port: 0, controlPort: 0, stateDir: undefined, stateFile: undefined };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const value = () => {
      const v = argv[++i];
      if (v === undefined) throw new Error(`${a} needs a value`);
      return v;
    };
    const port = () => {
      const n = Number(value());
      if (!Number.isInteger(n) || n < 0 || n > 65535) throw new Error(`${a} needs a port number`);
      return n;
    };
    if (a === '--port') opts.port = port();
    else if (a === '--control-port') opts.controlPort = port();
    else if (a === '--state-dir') opts.stateDir = value();
    else if (a === '--state') opts.stateFile = value();
    else throw new Error(`unknown argument ${a}`);
  }
  return opts;
}

let opts;
try {
  opts = parseArgs(process.argv.slice(2));
} catch (err) {
  console.error(`standin: ${err.message}`);
  console.error('usage: node standin/main.mjs --port N [--control-port N] [--state-dir DIR] [--state FILE]');
  process.exit(2);
}

const standin = await startStandin(opts).catch((err) => {
  console.error(`standin: could not start: ${err.message}`);
  process.exit(1);
});
process.stdout.write(JSON.stringify(standin.ready) + '\n');

let stopping = false;
async function stop() {
  if (stopping) return;
  stopping = true;
  const timer = setTimeout(() => process.exit(0), 2000);
  timer.unref();
  await standin.close();
  process.exit(0);
}
// A closed terminal sends SIGHUP: the last second's changes are saved then too.
for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) process.on(signal, stop);
