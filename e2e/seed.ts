// Facts about the stand-in's seeded data that the journeys rely on (see standin/README.md).
export const seed = {
  member: '데스크탑',
  ineligible: {
    onboarding_incomplete: '온보딩미완료',
    account_inactive: '휴면회원',
  },
};
