// Method + path routing with ":name" segments (each matched as one percent-decoded segment).
export function makeRouter(routes) {
  const compiled = routes.map(([method, pattern, handler]) => {
    const parts = pattern.split('/');
    return { method, parts, handler };
  });
  return function match(method, pathname) {
    const segs = pathname.split('/');
    let pathMatched = false;
    for (const r of compiled) {
      if (r.parts.length !== segs.length) continue;
      const params = {};
      let ok = true;
      for (let i = 0; i < segs.length; i++) {
        const p = r.parts[i];
        if (p.startsWith(':')) {
          let v;
          try {
            v = decodeURIComponent(segs[i]);
          } catch {
            ok = false;
            break;
          }
          if (v === '') {
            ok = false;
            break;
          }
          params[p.slice(1)] = v;
        } else if (p !== segs[i]) {
          ok = false;
          break;
        }
      }
      if (!ok) continue;
      pathMatched = true;
      if (r.method === method) return { handler: r.handler, params };
    }
    return pathMatched ? { methodNotAllowed: true } : null;
  };
}
