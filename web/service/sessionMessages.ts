// Texts the sign-in screen shows, and how a failed session check is read.

export const OFFLINE_NOTICE = '연결을 확인한 뒤 앱을 다시 실행해 주세요.';
export const GENERIC_LOGIN_ERROR = '로그인에 실패했어요. 잠시 후 다시 시도해주세요.';

const LOGIN_ERROR_TEXTS: Record<string, string> = {
  invalid_ticket: '만료되었거나 이미 사용된 코드예요. 다시 시도해주세요.',
  onboarding_incomplete: '모바일 앱에서 닉네임 설정을 마친 뒤 이용할 수 있어요.',
  account_inactive: '이 계정은 현재 이용할 수 없어요. 모바일 앱에서 상태를 확인해주세요.',
};

export function loginErrorMessage(code: unknown, fallback: string = GENERIC_LOGIN_ERROR): string {
  if (typeof code === 'string' && Object.hasOwn(LOGIN_ERROR_TEXTS, code)) return LOGIN_ERROR_TEXTS[code];
  return fallback;
}

export function ineligibleMessage(reason: unknown): string {
  return loginErrorMessage(reason, LOGIN_ERROR_TEXTS.account_inactive);
}

/** 401 and 403 mean the token is dead; anything else (no status included) counts as offline. */
export function classifySessionError(error: unknown): 'auth_dead' | 'offline' {
  const status = (error as { status?: unknown } | null)?.status;
  return status === 401 || status === 403 ? 'auth_dead' : 'offline';
}

/** The error's service code, when it has one. */
export function errorCode(error: unknown): string | undefined {
  const code = (error as { code?: unknown } | null)?.code;
  return typeof code === 'string' ? code : undefined;
}
