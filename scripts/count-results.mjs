// Reads one test runner's result file and prints "passed failed skipped".
import { readFileSync } from 'node:fs';

const [kind, file] = process.argv.slice(2);
const text = readFileSync(file, 'utf8');
let passed = 0, failed = 0, skipped = 0;

if (kind === 'vitest') {
  const r = JSON.parse(text);
  passed = r.numPassedTests;
  failed = r.numFailedTests + (r.numRuntimeErrorTestSuites ?? 0);
  // A file that failed to load has no tests but still failed.
  failed += (r.testResults ?? []).filter((f) => f.status === 'failed' && f.assertionResults.length === 0).length;
  skipped = r.numPendingTests + r.numTodoTests;
} else if (kind === 'playwright') {
  const s = JSON.parse(text).stats;
  passed = s.expected + (s.flaky ?? 0);
  failed = s.unexpected;
  skipped = s.skipped;
  if ((JSON.parse(text).errors ?? []).length > 0 && failed === 0) failed = 1;
} else if (kind === 'tap') {
  const num = (name) => Number((text.match(new RegExp(`^# ${name} (\\d+)`, 'm')) ?? [0, 0])[1]);
  passed = num('pass');
  failed = num('fail') + num('cancelled');
  skipped = num('skipped') + num('todo');
} else if (kind === 'junit') {
  const cases = text.match(/<testcase\b[^>]*?(\/>|>[\s\S]*?<\/testcase>)/g) ?? [];
  for (const c of cases) {
    if (/<failure\b|<error\b/.test(c) || /status="fail"/.test(c)) failed++;
    else if (/<skipped\b/.test(c) || /status="(notrun|disabled)"/.test(c)) skipped++;
    else passed++;
  }
} else {
  throw new Error(`unknown result kind ${kind}`);
}
process.stdout.write(`${passed} ${failed} ${skipped}\n`);
