import { describe, expect, it } from 'vitest';
import { ApiError } from './apiClient';
import { classifySessionError, ineligibleMessage, loginErrorMessage } from './sessionMessages';

const inactive = '이 계정은 현재 이용할 수 없어요. 모바일 앱에서 상태를 확인해주세요.';
const generic = '로그인에 실패했어요. 잠시 후 다시 시도해주세요.';

describe('texts for codes', () => {
  it.each([
    ['invalid_ticket', '만료되었거나 이미 사용된 코드예요. 다시 시도해주세요.'],
    ['onboarding_incomplete', '모바일 앱에서 닉네임 설정을 마친 뒤 이용할 수 있어요.'],
    ['account_inactive', inactive],
    ['something_else', generic],
    [undefined, generic],
    ['toString', generic],
  ])('loginErrorMessage(%j)', (code, text) => {
    expect(loginErrorMessage(code)).toBe(text);
  });

  it.each([
    ['onboarding_incomplete', '모바일 앱에서 닉네임 설정을 마친 뒤 이용할 수 있어요.'],
    ['banned_forever', inactive],
    [null, inactive],
  ])('ineligibleMessage(%j)', (reason, text) => {
    expect(ineligibleMessage(reason)).toBe(text);
  });

  it.each([
    [new ApiError('x', 401), 'auth_dead'],
    [new ApiError('x', 403), 'auth_dead'],
    [new ApiError('x', 500), 'offline'],
    [new TypeError('Failed to fetch'), 'offline'],
    [null, 'offline'],
  ])('classifySessionError %#', (error, kind) => {
    expect(classifySessionError(error)).toBe(kind);
  });
});
