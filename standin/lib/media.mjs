import { sendJson } from './httpUtil.mjs';
export async function handleMedia(svc, req, res) {
  sendJson(req, res, 404, { error: 'not_found' });
}
