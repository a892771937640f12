// The seeded members. Ids are 24 hex digits like the service's; the system sender is 24 zeros.
export const SYSTEM_SENDER_ID = '000000000000000000000000';

export const SEED_USERS = [
  { id: '65f1a0000000000000000001', nickname: '하늘별', role: 'desktop' },
  { id: '65f1a0000000000000000002', nickname: '바람개비' },
  { id: '65f1a0000000000000000003', nickname: '달빛소나타' },
  { id: '65f1a0000000000000000004', nickname: '초록나무' },
  { id: '65f1a0000000000000000005', nickname: '구름빵' },
  { id: '65f1a0000000000000000006', nickname: '별헤는밤' },
  { id: '65f1a0000000000000000007', nickname: '파도소리' },
  // Blocks the desktop member: DM opening and sending to it answer `blocked`.
  { id: '65f1a0000000000000000008', nickname: '말없는곰', blocks: ['65f1a0000000000000000001'] },
  { id: '65f1a0000000000000000009', nickname: '새싹손님', reason: 'onboarding_incomplete' },
  { id: '65f1a000000000000000000a', nickname: '쉬는계정', reason: 'account_inactive' },
];

export const DESKTOP_USER_ID = SEED_USERS[0].id;

export function seedUsers() {
  const users = new Map();
  for (const u of SEED_USERS) {
    users.set(u.id, {
      id: u.id,
      nickname: u.nickname,
      avatar_url: null,
      reason: u.reason ?? null,
      suspended: false,
      blocks: new Set(u.blocks ?? []),
    });
  }
  return users;
}
