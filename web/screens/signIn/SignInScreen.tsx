// Shown whenever no usable session exists: sign in through the browser, or paste the code.
import { useEffect, useState } from 'react';
import { openInBrowser } from '../../shell';
import { loginPageUrl } from '../../service/config';
import { ineligibleMessage, useAuth } from '../../service/session';
import { TICKET_MIN_LENGTH } from '../../service/sessionTicket';

const TITLE = '소르바네홀드 채팅';
const FALLBACK_SUMMARY = '자동으로 돌아오지 않나요?';
const BROWSER_ERROR = `브라우저를 열지 못했어요. 아래 "${FALLBACK_SUMMARY}"를 펼쳐 로그인 코드로 진행해 주세요.`;

export function LoginScreen() {
  const { phase, reason, loginError, submitTicket } = useAuth();
  const [code, setCode] = useState('');
  const [browserError, setBrowserError] = useState<string | null>(null);
  const [submitting, setSubmitting] = useState(false);
  // The error line belongs to the code as it was; editing the code takes it away.
  const [errorDismissed, setErrorDismissed] = useState(false);
  useEffect(() => setErrorDismissed(false), [loginError]);

  if (phase === 'ineligible') {
    return (
      <div className="qb-login">
        <h1>{TITLE}</h1>
        <p>{ineligibleMessage(reason)}</p>
      </div>
    );
  }

  const openSignInPage = async () => {
    setBrowserError(null);
    try {
      await openInBrowser(loginPageUrl);
    } catch {
      setBrowserError(BROWSER_ERROR);
    }
  };

  const confirm = async () => {
    setSubmitting(true);
    setErrorDismissed(false);
    try {
      await submitTicket(code);
    } finally {
      setSubmitting(false);
    }
  };

  return (
    <div className="qb-login">
      <h1>{TITLE}</h1>
      <button type="button" onClick={() => void openSignInPage()}>
        브라우저로 로그인
      </button>
      <p className="qb-login__hint">브라우저에서 로그인하면 이 창으로 자동으로 돌아와요.</p>
      <details>
        <summary>{FALLBACK_SUMMARY}</summary>
        <p id="qb-login-code-help">로그인 페이지에 표시된 코드를 붙여넣어 주세요.</p>
        <input
          type="text"
          value={code}
          onChange={(event) => {
            setCode(event.target.value);
            setErrorDismissed(true);
          }}
          placeholder="로그인 코드"
          aria-label="로그인 코드"
          aria-describedby="qb-login-code-help"
          autoComplete="off"
          spellCheck={false}
        />
        <button type="button" disabled={submitting || code.trim().length < TICKET_MIN_LENGTH} onClick={() => void confirm()}>
          {submitting ? '확인 중…' : '확인'}
        </button>
      </details>
      {browserError !== null && (
        <p role="alert" className="qb-login__error">
          {browserError}
        </p>
      )}
      {loginError !== null && !errorDismissed && (
        <p role="alert" className="qb-login__error">
          {loginError}
        </p>
      )}
    </div>
  );
}
