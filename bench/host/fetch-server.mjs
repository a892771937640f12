// HTTPS on loopback with the local test authority's certificate: /keep keeps the
// connection, /close ends it after the answer. Prints its port.
import { readFileSync } from 'node:fs';
import https from 'node:https';

const [certFile, keyFile] = process.argv.slice(2);
const body = JSON.stringify({ unread_count: 3, unread_capped: false, dm_unread_count: 1, group_unread_count: 2 });
const server = https.createServer({ cert: readFileSync(certFile), key: readFileSync(keyFile), keepAliveTimeout: 60_000 }, (req, res) => {
  const close = req.url === '/close';
  res.writeHead(200, { 'Content-Type': 'application/json', ...(close ? { Connection: 'close' } : {}) });
  res.end(body);
});
server.listen(0, '127.0.0.1', () => console.log(server.address().port));
