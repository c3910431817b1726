// The details overlay's item and its back stack: recommendations push, closing pops.

export interface DetailState<T> {
  /** The item whose details are shown, or null when the overlay is closed. */
  item: T | null;
  /** Items to return to, newest last. */
  stack: readonly T[];
}

export function emptyDetails<T>(): DetailState<T> {
  return { item: null, stack: [] };
}

/** Opening details from a card, a search result or the random pick keeps the stack. */
export function openDetails<T>(state: DetailState<T>, item: T): DetailState<T> {
  return { item, stack: state.stack };
}

/** A recommendation chosen inside the details: the current item waits on the stack. */
export function openRecommendation<T>(state: DetailState<T>, item: T): DetailState<T> {
  return { item, stack: state.item === null ? state.stack : [...state.stack, state.item] };
}

/**
 * Closing returns to the previous item; `closed` tells whether the overlay closed for good (the
 * frame then reads its library data again).
 */
export function closeDetails<T>(state: DetailState<T>): { state: DetailState<T>; closed: boolean } {
  if (state.stack.length > 0) return { state: { item: state.stack[state.stack.length - 1], stack: state.stack.slice(0, -1) }, closed: false };
  return { state: emptyDetails<T>(), closed: true };
}
