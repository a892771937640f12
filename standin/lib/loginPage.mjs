// The sign-in site's desktop page: pick a seeded member, get a one-time code and the program's link.
import { readBody, sendHtml } from './httpUtil.mjs';
import { issueTicket } from './auth.mjs';

export const LOGIN_PAGE_PATH = '/chat/desktop-login';

function esc(text) {
  return String(text).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);
}

const REASON_LABEL = {
  onboarding_incomplete: '가입 절차 미완료',
  account_inactive: '이용 중지된 계정',
};

function page(body) {
  return `<!doctype html>
<html lang="ko"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>소르바네홀드 데스크톱 로그인</title>
<style>
body{font-family:"NanumGothic",sans-serif;max-width:32rem;margin:2rem auto;padding:0 1rem;color:#222}
h1{font-size:1.4rem}ul{list-style:none;padding:0}li{margin:.4rem 0}
button{font:inherit;padding:.5rem 1rem;min-width:12rem;text-align:left;cursor:pointer}
.note{color:#777;font-size:.85rem;margin-left:.5rem}
code{display:block;font-size:1.1rem;padding:.8rem;background:#f2f2f2;border-radius:6px;word-break:break-all;user-select:all}
a.open{display:inline-block;margin-top:1rem;padding:.6rem 1rem;background:#3a6df0;color:#fff;border-radius:6px;text-decoration:none}
</style></head><body>${body}</body></html>`;
}

function pickPage(svc) {
  const rows = [...svc.state.users.values()]
    .filter((u) => u.nickname)
    .map((u) => {
      const note = u.reason ? `<span class="note">${esc(REASON_LABEL[u.reason] ?? u.reason)}</span>` : '';
      return `<li><form method="post" action="${LOGIN_PAGE_PATH}"><input type="hidden" name="user" value="${esc(u.id)}">` +
        `<button type="submit">${esc(u.nickname)}</button>${note}</form></li>`;
    })
    .join('\n');
  return page(`<h1>소르바네홀드 데스크톱 로그인</h1>
<p>로그인할 회원을 고르세요.</p>
<ul>${rows}</ul>`);
}

function codePage(user, ticket) {
  const link = `sorvanehold://login?ticket=${encodeURIComponent(ticket)}`;
  return page(`<h1>${esc(user.nickname)} 님, 로그인 코드가 발급되었어요</h1>
<p>앱이 자동으로 열리지 않으면 아래 코드를 복사해 앱의 "로그인 코드" 칸에 붙여넣어 주세요. 코드는 한 번만 쓸 수 있어요.</p>
<code id="login-code">${esc(ticket)}</code>
<a class="open" id="open-app" href="${esc(link)}">소르바네홀드 앱 열기</a>
<p><a href="${LOGIN_PAGE_PATH}">다른 회원으로 로그인</a></p>`);
}

export async function handleLoginPage(svc, req, res) {
  if (req.method === 'GET') return sendHtml(req, res, 200, pickPage(svc));
  if (req.method === 'POST') {
    const form = new URLSearchParams((await readBody(req, 64 * 1024)).toString('utf8'));
    const user = svc.state.users.get(form.get('user') ?? '');
    if (!user) return sendHtml(req, res, 404, page('<h1>회원을 찾을 수 없어요</h1><p><a href="' + LOGIN_PAGE_PATH + '">돌아가기</a></p>'));
    return sendHtml(req, res, 200, codePage(user, issueTicket(svc, user.id)));
  }
  return sendHtml(req, res, 405, page('<h1>405</h1>'));
}
