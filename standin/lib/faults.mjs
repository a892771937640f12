// Injected failures: the next `count` requests matching method and path fail with `status`
// (0: the connection is closed without an answer), after `delay_ms` if given. With a delay and
// no status, they are answered as usual once it has passed (a slow service).
export function addFault(svc, wanted) {
  const method = typeof wanted.method === 'string' && wanted.method ? wanted.method.toUpperCase() : '*';
  const path = typeof wanted.path === 'string' ? wanted.path : '';
  const delayMs = wanted.delay_ms === undefined ? 0 : Number(wanted.delay_ms);
  const status = wanted.status === undefined && delayMs > 0 ? null : Number(wanted.status);
  const count = wanted.count === undefined ? 1 : Number(wanted.count);
  const statusOk = status === null || (Number.isInteger(status) && status >= 0 && status <= 599);
  if (!path || !statusOk || !Number.isInteger(delayMs) || delayMs < 0 || !Number.isInteger(count) || count < 1) {
    return null;
  }
  const fault = { method, path, status, delay_ms: delayMs, count, body: wanted.body };
  svc.state.faults.push(fault);
  return fault;
}

// A path ending in "*" matches every path with that prefix.
function pathMatches(pattern, pathname) {
  return pattern.endsWith('*') ? pathname.startsWith(pattern.slice(0, -1)) : pattern === pathname;
}

export function takeFault(svc, method, pathname) {
  const list = svc.state.faults;
  for (let i = 0; i < list.length; i++) {
    const f = list[i];
    if ((f.method === '*' || f.method === method) && pathMatches(f.path, pathname)) {
      f.count--;
      if (f.count <= 0) list.splice(i, 1);
      return f;
    }
  }
  return null;
}
