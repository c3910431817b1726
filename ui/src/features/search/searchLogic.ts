// The pure rules of search: history keys, the result cache, merging streamed chunks, the
// round-robin interleave, the type filter and the pinned-first order of provider groups.
// The hook (searchEngine.ts) keeps the state and the timers; everything here is a function of
// its arguments.

/** The parts of a search item these rules read; every field may be missing. */
export interface ItemLike {
  url?: string | null;
  tv_type?: string | null;
}

/** One provider's results, as the back end answers them and as chunks build them. */
export interface ResultGroup<T extends ItemLike = ItemLike> {
  provider: string;
  items: T[];
  current_page: number;
  has_next: boolean;
}

export interface SearchProgress {
  completed: number;
  total: number;
  completedProviders: string[];
}

export const EMPTY_PROGRESS: SearchProgress = { completed: 0, total: 0, completedProviders: [] };

export const CACHE_LIFETIME_MS = 300_000;
export const CACHE_CAPACITY = 20;
export const HISTORY_LIMIT = 30;
export const SUGGESTION_DELAY_MS = 280;
export const AUTO_SEARCH_DELAY_MS = 350;
export const PINNED_PROVIDERS_KEY = 'reelharbour_pinned_providers';

/**
 * The search-history key of a query: the 31-multiplier string hash over its UTF-16 code units,
 * wrapped to a signed 32-bit integer, written as its absolute value. Case is kept, so "Naruto"
 * and "naruto" are different rows; the type filter plays no part.
 */
export function historyKey(query: string): string {
  const text = query.trim();
  let h = 0;
  for (let i = 0; i < text.length; i++) h = (Math.imul(31, h) + text.charCodeAt(i)) | 0;
  // A JS number holds |−2^31| exactly, so no overflow here.
  return String(Math.abs(h));
}

/** The cache key: the trimmed, lower-cased query, "__", the sorted provider names joined by ",". */
export function cacheKey(query: string, providers: readonly string[]): string {
  return `${query.trim().toLowerCase()}__${[...providers].sort().join(',')}`;
}

export interface CacheEntry<T extends ItemLike = ItemLike> {
  grouped: ResultGroup<T>[];
  bundled: T[];
  timestamp: number;
}

/** The cached answer under `key` while it is younger than five minutes, else undefined. */
export function cacheLookup<T extends ItemLike>(
  cache: ReadonlyMap<string, CacheEntry<T>>,
  key: string,
  now: number,
): CacheEntry<T> | undefined {
  const entry = cache.get(key);
  return entry && now - entry.timestamp < CACHE_LIFETIME_MS ? entry : undefined;
}

/**
 * Stores an answer. A key already present keeps its place in the order and gets the new value;
 * a new key first evicts the entry stored first when the cache is full.
 */
export function cacheStore<T extends ItemLike>(cache: Map<string, CacheEntry<T>>, key: string, entry: CacheEntry<T>): void {
  if (!cache.has(key) && cache.size >= CACHE_CAPACITY) {
    const oldest = cache.keys().next();
    if (!oldest.done) cache.delete(oldest.value);
  }
  cache.set(key, entry);
}

/** Whether an event's query belongs to the active search (trimmed, ignoring case). */
export function matchesActiveQuery(activeQuery: string, eventQuery: unknown): boolean {
  if (!activeQuery || typeof eventQuery !== 'string') return false;
  return eventQuery.trim().toLowerCase() === activeQuery.trim().toLowerCase();
}

/**
 * Interleaves the groups: the first item of every group in group order, then every second
 * item, and so on. An item whose url was already taken is skipped.
 */
export function bundleRoundRobin<T extends ItemLike>(groups: readonly ResultGroup<T>[]): T[] {
  const out: T[] = [];
  const taken = new Set<string>();
  for (let position = 0; ; position++) {
    let found = false;
    for (const group of groups) {
      if (position >= group.items.length) continue;
      found = true;
      const item = group.items[position];
      if (typeof item.url === 'string') {
        if (taken.has(item.url)) continue;
        taken.add(item.url);
      }
      out.push(item);
    }
    if (!found) return out;
  }
}

/** Items whose url is not among `existing` nor earlier in `items`. */
function newItems<T extends ItemLike>(existing: readonly T[], items: readonly T[]): T[] {
  const held = new Set(existing.map((i) => i.url).filter((u): u is string => typeof u === 'string'));
  const out: T[] = [];
  for (const item of items) {
    if (typeof item.url === 'string') {
      if (held.has(item.url)) continue;
      held.add(item.url);
    }
    out.push(item);
  }
  return out;
}

/**
 * Adds one provider's chunk to the groups: into the group of that provider (ignoring case),
 * only items whose url it does not hold yet; else as a new group at the end. Returns the same
 * array when nothing was added.
 */
export function mergeChunkItems<T extends ItemLike>(
  groups: readonly ResultGroup<T>[],
  provider: string,
  items: readonly T[],
): readonly ResultGroup<T>[] {
  if (items.length === 0) return groups;
  const wanted = provider.toLowerCase();
  const index = groups.findIndex((g) => g.provider.toLowerCase() === wanted);
  if (index < 0) {
    return [...groups, { provider, items: newItems([], items), current_page: 1, has_next: false }];
  }
  const added = newItems(groups[index].items, items);
  if (added.length === 0) return groups;
  const next = [...groups];
  next[index] = { ...groups[index], items: [...groups[index].items, ...added] };
  return next;
}

/** The progress after a provider's chunk: the event's counts and the provider marked done. */
export function progressAfterChunk(
  progress: SearchProgress,
  provider: string,
  completed: number,
  total: number,
): SearchProgress {
  const completedProviders = progress.completedProviders.includes(provider)
    ? progress.completedProviders
    : [...progress.completedProviders, provider];
  return { completed, total, completedProviders };
}

/** Whether an item passes the type filter (no selection lets everything through). */
export function passesTypeFilter(item: ItemLike, selectedTvTypes: readonly string[]): boolean {
  if (selectedTvTypes.length === 0) return true;
  const type = (item.tv_type ?? '').toLowerCase();
  return selectedTvTypes.some((t) => t.toLowerCase() === type);
}

/** The pinned provider names stored by the extension selector; unreadable text means none. */
export function parsePinnedProviders(text: string | null | undefined): string[] {
  if (!text) return [];
  try {
    const value: unknown = JSON.parse(text);
    return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];
  } catch {
    return [];
  }
}

/**
 * What the screens show: the interleaved list and the groups, each filtered by type; groups
 * left empty are dropped and the rest ordered pinned first, then by provider name.
 */
export function visibleResults<T extends ItemLike>(
  grouped: readonly ResultGroup<T>[],
  bundled: readonly T[],
  selectedTvTypes: readonly string[],
  pinned: readonly string[],
): { groupedResults: ResultGroup<T>[]; bundledResults: T[] } {
  const keep = (item: T) => passesTypeFilter(item, selectedTvTypes);
  const pins = new Set(pinned);
  const groupedResults = grouped
    .map((g) => (selectedTvTypes.length === 0 ? g : { ...g, items: g.items.filter(keep) }))
    .filter((g) => g.items.length > 0)
    .sort((a, b) => {
      const pa = pins.has(a.provider) ? 0 : 1;
      const pb = pins.has(b.provider) ? 0 : 1;
      return pa !== pb ? pa - pb : a.provider.localeCompare(b.provider);
    });
  return { groupedResults, bundledResults: bundled.filter(keep) };
}
