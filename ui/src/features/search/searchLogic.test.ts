import { describe, expect, it } from 'vitest';
import {
  bundleRoundRobin,
  cacheKey,
  cacheLookup,
  cacheStore,
  historyKey,
  matchesActiveQuery,
  mergeChunkItems,
  parsePinnedProviders,
  visibleResults,
  type CacheEntry,
  type ItemLike,
  type ResultGroup,
} from './searchLogic';

const item = (url: string, tv_type?: string): ItemLike & { url: string } => ({ url, tv_type });
const group = (provider: string, urls: string[], tv_type?: string): ResultGroup => ({
  provider,
  items: urls.map((u) => item(u, tv_type)),
  current_page: 1,
  has_next: false,
});
const urls = (items: readonly ItemLike[]) => items.map((i) => i.url);

describe('historyKey', () => {
  it.each([
    ['abc', '96354'],
    ['  abc  ', '96354'],
    ['', '0'],
    // 31-hash of "polygenelubricants" is exactly -2^31: the absolute value is written in full.
    ['polygenelubricants', '2147483648'],
    // Wraps past 2^31 (Java's "hello world".hashCode() is 1794106052).
    ['hello world', '1794106052'],
    // Negative hashes are written without their sign.
    ['Naruto', '1968799663'],
    ['naruto', '1052666831'],
  ])('%j gives %s', (query, key) => {
    expect(historyKey(query)).toBe(key);
  });
});

describe('cache', () => {
  const entry = (timestamp: number): CacheEntry => ({ grouped: [], bundled: [], timestamp });

  it('keys by trimmed lower-cased query and sorted providers', () => {
    expect(cacheKey('Naruto ', ['b', 'a'])).toBe(cacheKey('naruto', ['a', 'b']));
    expect(cacheKey('naruto', ['a', 'b'])).toBe('naruto__a,b');
    expect(cacheKey('naruto', [])).toBe('naruto__');
  });

  it('answers an entry for five minutes only', () => {
    const cache = new Map([['k', entry(1000)]]);
    expect(cacheLookup(cache, 'k', 1000 + 299_999)).toBeDefined();
    expect(cacheLookup(cache, 'k', 1000 + 300_000)).toBeUndefined();
    expect(cacheLookup(cache, 'other', 1000)).toBeUndefined();
  });

  it('evicts the first stored entry at 20, and a replaced key keeps its place', () => {
    const cache = new Map<string, CacheEntry>();
    for (let i = 0; i < 20; i++) cacheStore(cache, `q${i}`, entry(i));
    cacheStore(cache, 'q0', entry(100));
    expect(cache.size).toBe(20);
    expect([...cache.keys()][0]).toBe('q0');
    expect(cache.get('q0')!.timestamp).toBe(100);
    cacheStore(cache, 'q20', entry(20));
    expect(cache.size).toBe(20);
    expect(cache.has('q0')).toBe(false);
    expect(cache.has('q1')).toBe(true);
    expect([...cache.keys()].at(-1)).toBe('q20');
  });
});

describe('bundleRoundRobin', () => {
  it('interleaves by position and skips urls already taken', () => {
    expect(urls(bundleRoundRobin([group('A', ['1', '2', '3']), group('B', ['4', '2'])]))).toEqual(['1', '4', '2', '3']);
  });

  it('handles no groups, empty groups and one long group', () => {
    expect(bundleRoundRobin([])).toEqual([]);
    expect(urls(bundleRoundRobin([group('A', []), group('B', ['1', '2', '3'])]))).toEqual(['1', '2', '3']);
  });

  it('keeps going past a pass whose only items were duplicates', () => {
    expect(urls(bundleRoundRobin([group('A', ['1', '1', '2'])]))).toEqual(['1', '2']);
  });
});

describe('mergeChunkItems', () => {
  it('adds a new provider as a new group at the end', () => {
    const merged = mergeChunkItems([group('A', ['1'])], 'B', [item('2')]);
    expect(merged.map((g) => g.provider)).toEqual(['A', 'B']);
    expect(merged[1]).toMatchObject({ current_page: 1, has_next: false });
  });

  it('merges a provider differing only in case and skips urls already held', () => {
    const groups = [group('Cineplex', ['1', '2'])];
    const merged = mergeChunkItems(groups, 'cineplex', [item('2'), item('3'), item('3')]);
    expect(merged).toHaveLength(1);
    expect(merged[0].provider).toBe('Cineplex');
    expect(urls(merged[0].items)).toEqual(['1', '2', '3']);
  });

  it('returns the same groups when a chunk adds nothing', () => {
    const groups = [group('A', ['1'])];
    expect(mergeChunkItems(groups, 'a', [item('1')])).toBe(groups);
    expect(mergeChunkItems(groups, 'B', [])).toBe(groups);
  });
});

describe('matchesActiveQuery', () => {
  it.each([
    ['naruto', ' Naruto ', true],
    ['naruto', 'bleach', false],
    ['', '', false],
    ['naruto', undefined, false],
  ])('active %j, event %j: %s', (active, query, expected) => {
    expect(matchesActiveQuery(active, query)).toBe(expected);
  });
});

describe('visibleResults', () => {
  it('filters by type ignoring case, drops empty groups and keeps only matching interleaved items', () => {
    const grouped = [
      { ...group('A', []), items: [item('1', 'Anime'), item('2', 'Movie')] },
      group('B', ['3'], 'Movie'),
      { ...group('C', []), items: [{ url: '4' }] },
    ];
    const bundled = bundleRoundRobin(grouped);
    const { groupedResults, bundledResults } = visibleResults(grouped, bundled, ['anime'], []);
    expect(groupedResults.map((g) => g.provider)).toEqual(['A']);
    expect(urls(groupedResults[0].items)).toEqual(['1']);
    expect(urls(bundledResults)).toEqual(['1']);
  });

  it('shows everything without a type selection, pinned providers first, then by name', () => {
    const grouped = [group('zeta', ['1']), group('Alpha', ['2']), group('beta', ['3']), group('Omega', ['4'])];
    const { groupedResults, bundledResults } = visibleResults(grouped, bundleRoundRobin(grouped), [], ['Omega', 'zeta']);
    expect(groupedResults.map((g) => g.provider)).toEqual(['Omega', 'zeta', 'Alpha', 'beta']);
    expect(bundledResults).toHaveLength(4);
  });

  it('reads the pin list leniently', () => {
    expect(parsePinnedProviders('["A", 3, "B"]')).toEqual(['A', 'B']);
    expect(parsePinnedProviders('{not json')).toEqual([]);
    expect(parsePinnedProviders('{"a":1}')).toEqual([]);
    expect(parsePinnedProviders(null)).toEqual([]);
  });
});
