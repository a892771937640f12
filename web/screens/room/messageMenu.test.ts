import { describe, expect, it } from 'vitest';
import type { ChatMessage } from '../../service/chatRecords';
import { systemSenderId } from '../../service/messageHelpers';
import { deleteErrorMessage, menuEntries, placeMenu, reportErrorMessage } from './messageMenu';

describe('placeMenu', () => {
  it.each([
    [{ x: 799, y: 599 }, { left: 632, top: 368 }],
    [{ x: 2, y: 3 }, { left: 8, top: 8 }],
    [{ x: 300, y: 200 }, { left: 300, top: 200 }],
    [{ x: 700, y: 10 }, { left: 632, top: 10 }],
    [{ x: -50, y: 590 }, { left: 8, top: 368 }],
  ])('in an 800x600 window a click at %o opens at %o', (click, place) => {
    expect(placeMenu(click, { width: 800, height: 600 })).toEqual(place);
  });

  it('a window smaller than the menu keeps the margin', () => {
    expect(placeMenu({ x: 50, y: 50 }, { width: 100, height: 100 })).toEqual({ left: 8, top: 8 });
  });
});

describe('menuEntries', () => {
  const base: Partial<ChatMessage> = { content: '안녕', reaction_count: 0, sender_id: 'u1' };
  const labels = (m: Partial<ChatMessage>, isOwn: boolean, canStartDm = true) =>
    menuEntries(m, { isOwn, canStartDm }).map((e) => e.label);

  it.each([
    ['another member', base, false, true, ['답장', '복사', '하트', '1:1 대화', '신고']],
    ['own', base, true, true, ['답장', '복사', '하트', '신고', '삭제']],
    ['no text', { ...base, content: '' }, false, true, ['답장', '하트', '1:1 대화', '신고']],
    ['no reaction count', { content: 'x', sender_id: 'u1' }, false, true, ['답장', '복사', '1:1 대화', '신고']],
    ['already hearted', { ...base, reacted: true }, false, true, ['답장', '복사', '하트 취소', '1:1 대화', '신고']],
    ['system sender', { ...base, sender_id: systemSenderId }, false, true, ['답장', '복사', '하트', '신고']],
    ['no way to start a conversation', base, false, false, ['답장', '복사', '하트', '신고']],
  ])('%s', (_name, message, isOwn, canStartDm, expected) => {
    expect(labels(message, isOwn, canStartDm)).toEqual(expected);
  });

  it('only delete is dangerous', () => {
    expect(menuEntries(base, { isOwn: true, canStartDm: true }).filter((e) => e.danger).map((e) => e.id)).toEqual(['delete']);
  });
});

describe('failure texts', () => {
  it.each([
    ['not_message_owner', '본인이 보낸 메시지만 삭제할 수 있어요.'],
    ['message_not_found', '이미 삭제된 메시지예요.'],
    ['boom', '삭제하지 못했어요. 잠시 후 다시 시도해주세요.'],
    [undefined, '삭제하지 못했어요. 잠시 후 다시 시도해주세요.'],
  ])('delete %s', (code, text) => {
    expect(deleteErrorMessage(code)).toBe(text);
  });

  it.each([
    [409, undefined, '이미 신고한 메시지예요.'],
    [400, 'already_reported', '이미 신고한 메시지예요.'],
    [429, undefined, '신고는 분당 1회만 가능해요.'],
    [400, 'rate_limited', '신고는 분당 1회만 가능해요.'],
    [404, undefined, '이미 삭제된 메시지예요.'],
    [400, 'message_not_found', '이미 삭제된 메시지예요.'],
    [409, 'rate_limited', '이미 신고한 메시지예요.'],
    [500, undefined, '신고를 접수하지 못했어요. 잠시 후 다시 시도해주세요.'],
    [undefined, undefined, '신고를 접수하지 못했어요. 잠시 후 다시 시도해주세요.'],
  ])('report %s %s', (status, code, text) => {
    expect(reportErrorMessage(status, code)).toBe(text);
  });
});
