// The same requests as qb_bench_fetch, from Node in one process: first, repeated
// on a kept connection, repeated on a new connection each time.
import https from 'node:https';

const [base, roundsText] = process.argv.slice(2);
const rounds = Math.max(1, Number(roundsText));
const kept = new https.Agent({ keepAlive: true });

function get(path, agent) {
  return new Promise((resolve, reject) => {
    const req = https.get(base + path, { agent, headers: { Authorization: 'Bearer bench' } }, (res) => {
      res.resume();
      res.on('end', () => (res.statusCode === 200 ? resolve() : reject(new Error(`status ${res.statusCode}`))));
    });
    req.on('error', reject);
  });
}

async function cost(path, agent) {
  const wall = performance.now();
  const cpu = process.cpuUsage();
  await get(path, agent);
  const used = process.cpuUsage(cpu);
  return { wall: performance.now() - wall, cpu: (used.user + used.system) / 1000 };
}

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
function print(name, costs) {
  console.log(JSON.stringify({ case: name, wall_ms: median(costs.map((c) => c.wall)), cpu_ms: median(costs.map((c) => c.cpu)) }));
}

print('first', [await cost('/keep', kept)]);
const k = [];
for (let i = 0; i < rounds; i++) k.push(await cost('/keep', kept));
const f = [];
for (let i = 0; i < rounds; i++) f.push(await cost('/close', new https.Agent({ keepAlive: false })));
print('repeated_kept', k);
print('repeated_new_connection', f);
kept.destroy();
