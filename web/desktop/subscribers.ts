// A set of store callbacks. One callback that throws must not keep the others, or the caller
// that changed the store, from going on.
export interface SubscriberSet<A extends unknown[]> {
  add(callback: (...args: A) => void): () => void;
  notify(...args: A): void;
}

export function createSubscriberSet<A extends unknown[]>(): SubscriberSet<A> {
  const callbacks = new Set<(...args: A) => void>();
  return {
    add(callback) {
      callbacks.add(callback);
      return () => {
        callbacks.delete(callback);
      };
    },
    notify(...args) {
      for (const callback of [...callbacks]) {
        try {
          callback(...args);
        } catch (error) {
          console.error('[store] 구독 콜백 실패', error);
        }
      }
    },
  };
}
