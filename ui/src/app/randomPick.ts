// The header's random pick: one item chosen uniformly among everything the board shows.

export interface PickableItem {
  url?: string | null;
  name?: string | null;
}

/** Items with a url and a name from all sources, one per url (the last one seen wins). */
export function randomCandidates<T extends PickableItem>(...sources: readonly (readonly T[])[]): T[] {
  const byUrl = new Map<string, T>();
  for (const list of sources) for (const item of list) if (item.url && item.name) byUrl.set(item.url, item);
  return [...byUrl.values()];
}

/** One of `items` chosen with `random` (a number in [0, 1)), or undefined when there is none. */
export function pickRandom<T>(items: readonly T[], random: () => number = Math.random): T | undefined {
  if (items.length === 0) return undefined;
  return items[Math.min(items.length - 1, Math.floor(random() * items.length))];
}
