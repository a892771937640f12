// Channel frames: vsn 2.0.0 uses [join_ref, ref, topic, event, payload]; 1.0.0 uses an object.
export function decodeFrame(text, vsn) {
  let v;
  try {
    v = JSON.parse(text);
  } catch {
    return null;
  }
  if (vsn === '2.0.0') {
    if (!Array.isArray(v) || v.length !== 5) return null;
    const [joinRef, ref, topic, event, payload] = v;
    return { joinRef, ref, topic, event, payload };
  }
  if (!v || typeof v !== 'object') return null;
  return { joinRef: v.join_ref ?? null, ref: v.ref ?? null, topic: v.topic, event: v.event, payload: v.payload };
}

export function encodeFrame({ joinRef = null, ref = null, topic, event, payload }, vsn) {
  if (vsn === '2.0.0') return JSON.stringify([joinRef, ref, topic, event, payload]);
  return JSON.stringify({ topic, event, payload, ref, join_ref: joinRef });
}
