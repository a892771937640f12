// Notifications are not this page's concern.
export function useNotifier(_selfUserId: string) {
  return { notify: () => undefined, seedWatermark: () => undefined, isFocused: () => true };
}
export function useInboxNotifications() {}
