// Stands in for the home screen until it exists: the member's nickname and nothing else.
import type { Profile } from '../service/apiClient';

export function SignedInPlaceholder({ profile }: { profile: Profile }) {
  return <p>{profile.nickname}</p>;
}
