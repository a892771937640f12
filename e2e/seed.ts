// Facts about the stand-in's seeded data that the journeys rely on (see standin/README.md).
export const seed = {
  member: '하늘별',
  memberId: '65f1a0000000000000000001',
  others: ['바람개비', '달빛소나타', '초록나무', '구름빵', '별헤는밤', '파도소리'],
  ineligible: {
    onboarding_incomplete: '새싹손님',
    account_inactive: '쉬는계정',
  },
};
