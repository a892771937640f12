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

const dmWith = (peerId: string) => `dm:${[seed.memberId, peerId].sort().join('_')}`;

// The desktop member's room list as seeded: the global room, then the rooms by their last
// message, newest first; the unread count of each row, and the rooms muted on the service.
export const seedRooms = {
  globalTitle: '전체 채팅',
  order: ['전체 채팅', '주말 등산', '바람개비', '스터디 모임', '초록나무', '음악 감상실', '달빛소나타'],
  badges: { '전체 채팅': '27', '주말 등산': '6', 바람개비: '3', '스터디 모임': '10', 초록나무: '2' } as Record<string, string>,
  muted: ['주말 등산', '초록나무'],
  /** A conversation the member hid; it is not listed. */
  hidden: '구름빵',
  /** The unread total of the taskbar mark: every listed room's count added up. */
  unreadTotal: 48,
  ids: {
    바람개비: dmWith('65f1a0000000000000000002'),
    달빛소나타: dmWith('65f1a0000000000000000003'),
    초록나무: dmWith('65f1a0000000000000000004'),
    '스터디 모임': 'group:study',
    '주말 등산': 'group:hiking',
  } as Record<string, string>,
};
