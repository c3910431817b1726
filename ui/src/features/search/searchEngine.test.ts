import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MultiSearchResult, SearchChunkPayload, SearchCompletePayload, SearchResponse } from '../../lib/records';
import { createSearchStore, type SearchBackend } from './searchEngine';

interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(error: unknown): void;
}
function deferred<T>(): Deferred<T> {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

const result = (url: string, tv_type = 'Movie', api_name = 'A'): SearchResponse =>
  ({ name: url, url, api_name, tv_type }) as SearchResponse;

/** A back end whose answers the test gives, with the events it would emit. */
function fakeBackend() {
  const searches: { query: string; providers: string[] | null; answer: Deferred<MultiSearchResult> }[] = [];
  const suggestions: { query: string; answer: Deferred<string[]> }[] = [];
  const added: unknown[] = [];
  const historyCalls: number[] = [];
  let chunk: ((p: SearchChunkPayload) => void) | undefined;
  let complete: ((p: SearchCompletePayload) => void) | undefined;
  const unlistened: string[] = [];
  const backend: SearchBackend = {
    getSearchSuggestions(query) {
      const answer = deferred<string[]>();
      suggestions.push({ query, answer });
      return answer.promise;
    },
    searchMediaStream(query, providers) {
      const answer = deferred<MultiSearchResult>();
      searches.push({ query, providers, answer });
      return answer.promise;
    },
    getSearchHistory: async (limit) => {
      historyCalls.push(limit);
      return [{ id: 1, search_text: 'old', searched_at: 1, types: [], key: '1' }];
    },
    addSearchHistory: async (item) => void added.push(item),
    clearSearchHistory: async () => null,
    onChunk: async (handler) => ((chunk = handler), () => void unlistened.push('chunk')),
    onComplete: async (handler) => ((complete = handler), () => void unlistened.push('complete')),
  };
  return {
    backend,
    searches,
    suggestions,
    added,
    historyCalls,
    unlistened,
    emitChunk: (p: Partial<SearchChunkPayload>) =>
      chunk!({ query: '', provider: 'A', items: [], completed_count: 0, total_count: 0, is_done: false, ...p }),
    emitComplete: (query: string) => complete!({ query, total_items: 0, total_providers: 0 }),
  };
}

function setup() {
  const fake = fakeBackend();
  const reports: unknown[][] = [];
  const errors: string[] = [];
  const store = createSearchStore({
    backend: fake.backend,
    reportSearch: (...args) => void reports.push(args),
    now: () => Date.now(),
    logError: (text) => void errors.push(text),
  });
  store.start();
  return { store, fake, reports, errors, state: () => store.getState() };
}

const flush = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('typing', () => {
  it('one letter neither suggests nor searches; two letters suggest at 280 ms and search at 350 ms unrecorded', async () => {
    const { store, fake } = setup();
    store.setSearchQuery('n');
    await vi.advanceTimersByTimeAsync(1000);
    expect(fake.suggestions).toHaveLength(0);
    expect(fake.searches).toHaveLength(0);

    store.setSearchQuery('na');
    await vi.advanceTimersByTimeAsync(279);
    expect(fake.suggestions).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(fake.suggestions.map((s) => s.query)).toEqual(['na']);
    await vi.advanceTimersByTimeAsync(69);
    expect(fake.searches).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(fake.searches.map((s) => s.query)).toEqual(['na']);
    expect(fake.added).toHaveLength(0);
  });

  it('each keystroke restarts both timers', async () => {
    const { store, fake } = setup();
    store.setSearchQuery('na');
    await vi.advanceTimersByTimeAsync(200);
    store.setSearchQuery('nar');
    await vi.advanceTimersByTimeAsync(200);
    expect(fake.suggestions).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(200);
    expect(fake.suggestions.map((s) => s.query)).toEqual(['nar']);
    expect(fake.searches.map((s) => s.query)).toEqual(['nar']);
  });

  it('shows suggestions unless a search ran since the text changed, and drops answers for old text', async () => {
    const { store, fake, state } = setup();
    store.setSearchQuery('na');
    await vi.advanceTimersByTimeAsync(280);
    fake.suggestions[0].answer.resolve(['Naruto']);
    await flush();
    expect(state()).toMatchObject({ suggestions: ['Naruto'], showSuggestions: true });

    store.setSearchQuery('nar');
    await vi.advanceTimersByTimeAsync(280);
    void store.executeSearch();
    fake.suggestions[1].answer.resolve(['Naruto Shippuden']);
    await flush();
    expect(state()).toMatchObject({ suggestions: ['Naruto Shippuden'], showSuggestions: false });

    store.setSearchQuery('naru');
    await vi.advanceTimersByTimeAsync(280);
    store.setSearchQuery('n');
    fake.suggestions[2].answer.resolve(['late']);
    await flush();
    expect(state()).toMatchObject({ suggestions: [], showSuggestions: false });
  });

  it('clearing the box resets results and progress; one character leaves them', async () => {
    const { store, fake, state } = setup();
    store.setSearchQuery('naruto');
    void store.executeSearch();
    fake.searches[0].answer.resolve({ grouped: [{ provider: 'A', items: [result('1')], current_page: 1, has_next: false }], bundled: [result('1')] });
    await flush();
    store.setSearchQuery('n');
    await vi.advanceTimersByTimeAsync(1000);
    expect(state().bundled).toHaveLength(1);
    expect(state().lastSearchedQuery).toBe('naruto');

    store.setSearchQuery('');
    expect(state()).toMatchObject({ bundled: [], grouped: [], lastSearchedQuery: '', searching: false, activeQuery: '' });
    expect(state().searchProgress).toEqual({ completed: 0, total: 0, completedProviders: [] });
  });
});

describe('executeSearch', () => {
  it('records the search, passes the providers, then reports and caches the answer', async () => {
    const { store, fake, reports, state } = setup();
    store.setSelectedProviders(['B', 'A']);
    store.setSelectedTvTypes(['Anime']);
    store.setSearchQuery('  Naruto ');
    void store.executeSearch();
    expect(state()).toMatchObject({ searching: true, lastSearchedQuery: 'Naruto', activeQuery: 'Naruto' });
    expect(fake.searches[0]).toMatchObject({ query: 'Naruto', providers: ['B', 'A'] });
    await flush();
    expect(fake.added).toEqual([{ search_text: 'Naruto', searched_at: Date.now(), types: ['Anime'], key: '1968799663' }]);
    // The history is read again after the record is stored.
    expect(fake.historyCalls).toEqual([30, 30]);

    fake.searches[0].answer.resolve({ grouped: [], bundled: [result('1'), result('2')] });
    await flush();
    expect(state().searching).toBe(false);
    expect(reports).toEqual([['Naruto', 2, ['B', 'A']]]);

    // The same text in another case, same providers: answered from the cache, nothing recorded.
    await store.executeSearch('naruto');
    expect(fake.searches).toHaveLength(1);
    expect(fake.added).toHaveLength(1);
    expect(reports).toHaveLength(1);
    expect(state()).toMatchObject({ lastSearchedQuery: 'naruto', searching: false });
    expect(state().bundled.map((i) => i.url)).toEqual(['1', '2']);
  });

  it('sends null providers when none is selected', async () => {
    const { store, fake } = setup();
    void store.executeSearch('bleach');
    expect(fake.searches[0].providers).toBeNull();
  });

  it('Enter before the automatic search answered records and searches again; after, it uses the cache', async () => {
    const { store, fake } = setup();
    store.setSearchQuery('naruto');
    await vi.advanceTimersByTimeAsync(350);
    expect(fake.searches).toHaveLength(1);
    void store.executeSearch();
    expect(fake.searches).toHaveLength(2);
    await flush();
    expect(fake.added).toHaveLength(1);

    fake.searches[1].answer.resolve({ grouped: [], bundled: [] });
    await flush();
    void store.executeSearch();
    await flush();
    expect(fake.searches).toHaveLength(2);
    expect(fake.added).toHaveLength(1);
  });

  it('uses a cache entry for five minutes only', async () => {
    const { store, fake } = setup();
    void store.executeSearch('naruto');
    fake.searches[0].answer.resolve({ grouped: [], bundled: [] });
    await flush();
    vi.advanceTimersByTime(299_999);
    await store.executeSearch('naruto');
    expect(fake.searches).toHaveLength(1);
    vi.advanceTimersByTime(1);
    void store.executeSearch('naruto');
    expect(fake.searches).toHaveLength(2);
  });

  it('drops an answer that arrives after a newer search', async () => {
    const { store, fake, state } = setup();
    void store.executeSearch('naruto');
    void store.executeSearch('bleach');
    fake.searches[0].answer.resolve({ grouped: [], bundled: [result('n1')] });
    await flush();
    expect(state()).toMatchObject({ searching: true, bundled: [], lastSearchedQuery: 'bleach' });
    fake.searches[1].answer.resolve({ grouped: [], bundled: [result('b1')] });
    await flush();
    expect(state()).toMatchObject({ searching: false });
    expect(state().bundled.map((i) => i.url)).toEqual(['b1']);
  });

  it('an answer arriving after the box was cleared brings nothing back', async () => {
    const { store, fake, state } = setup();
    store.setSearchQuery('naruto');
    void store.executeSearch();
    store.setSearchQuery('');
    fake.searches[0].answer.resolve({ grouped: [], bundled: [result('1')] });
    await flush();
    expect(state()).toMatchObject({ bundled: [], searching: false, lastSearchedQuery: '' });
  });

  it('a query of one character clears everything', async () => {
    const { store, fake, state } = setup();
    void store.executeSearch('naruto');
    await store.executeSearch(' n ');
    expect(fake.searches).toHaveLength(1);
    expect(state()).toMatchObject({ lastSearchedQuery: '', activeQuery: '', searching: false, bundled: [] });
  });

  it('a failed search logs, stops searching and keeps the chunks that arrived', async () => {
    const { store, fake, errors, state } = setup();
    void store.executeSearch('naruto');
    fake.emitChunk({ query: 'naruto', provider: 'A', items: [result('1')], completed_count: 1, total_count: 2 });
    fake.searches[0].answer.reject('Engine search error: down');
    await flush();
    expect(errors).toContain('Search execution error:');
    expect(state().searching).toBe(false);
    expect(state().bundled.map((i) => i.url)).toEqual(['1']);
  });
});

describe('streaming events', () => {
  it('merges chunks of the active query only and interleaves them', async () => {
    const { store, fake, state } = setup();
    void store.executeSearch('Naruto');
    fake.emitChunk({ query: 'bleach', provider: 'X', items: [result('x')], completed_count: 1, total_count: 3 });
    expect(state().grouped).toEqual([]);
    expect(state().searchProgress.completed).toBe(0);

    fake.emitChunk({ query: ' naruto', provider: 'A', items: [result('1'), result('2'), result('3')], completed_count: 1, total_count: 3 });
    fake.emitChunk({ query: 'naruto', provider: 'B', items: [result('4'), result('2')], completed_count: 2, total_count: 3 });
    fake.emitChunk({ query: 'naruto', provider: 'a', items: [result('1'), result('5')], completed_count: 2, total_count: 3 });
    fake.emitChunk({ query: 'naruto', provider: 'C', items: [], completed_count: 3, total_count: 3 });
    expect(state().grouped.map((g) => [g.provider, g.items.map((i) => i.url)])).toEqual([
      ['A', ['1', '2', '3', '5']],
      ['B', ['4', '2']],
    ]);
    expect(state().bundled.map((i) => i.url)).toEqual(['1', '4', '2', '3', '5']);
    expect(state().searchProgress).toEqual({ completed: 3, total: 3, completedProviders: ['A', 'B', 'a', 'C'] });
    expect(state().searching).toBe(true);

    fake.emitComplete('other');
    expect(state().searching).toBe(true);
    fake.emitComplete('NARUTO');
    expect(state().searching).toBe(false);
  });

  it('a chunk marked done ends the search; chunks without an active query are ignored', async () => {
    const { store, fake, state } = setup();
    fake.emitChunk({ query: '', provider: 'A', items: [result('1')] });
    expect(state().grouped).toEqual([]);
    void store.executeSearch('naruto');
    fake.emitChunk({ query: 'naruto', provider: 'A', items: [], completed_count: 1, total_count: 1, is_done: true });
    expect(state().searching).toBe(false);
  });

  it('the answer replaces the merged chunks', async () => {
    const { store, fake, state } = setup();
    void store.executeSearch('naruto');
    fake.emitChunk({ query: 'naruto', provider: 'A', items: [result('1')], completed_count: 1, total_count: 1 });
    fake.searches[0].answer.resolve({ grouped: [{ provider: 'Z', items: [result('9')], current_page: 1, has_next: false }], bundled: [result('9')] });
    await flush();
    expect(state().grouped.map((g) => g.provider)).toEqual(['Z']);
    expect(state().bundled.map((i) => i.url)).toEqual(['9']);
  });
});

describe('filters and history', () => {
  it('changing providers or types searches again after 350 ms; the same list changes nothing', async () => {
    const { store, fake } = setup();
    store.setSearchQuery('naruto');
    await vi.advanceTimersByTimeAsync(350);
    store.setSelectedProviders(['A']);
    await vi.advanceTimersByTimeAsync(350);
    expect(fake.searches.map((s) => s.providers)).toEqual([null, ['A']]);
    store.setSelectedProviders(['A']);
    store.setSelectedTvTypes([]);
    await vi.advanceTimersByTimeAsync(350);
    expect(fake.searches).toHaveLength(2);
    store.toggleTvType('Anime');
    expect(store.getState().selectedTvTypes).toEqual(['Anime']);
    await vi.advanceTimersByTimeAsync(350);
    expect(fake.searches).toHaveLength(3);
    store.toggleTvType('Anime');
    expect(store.getState().selectedTvTypes).toEqual([]);
  });

  it('loads the history at start, clears it, and ends the subscriptions on stop', async () => {
    const { store, fake, state } = setup();
    await flush();
    expect(fake.historyCalls).toEqual([30]);
    expect(state().history.map((h) => h.search_text)).toEqual(['old']);
    await store.clearAllHistory();
    expect(state().history).toEqual([]);
    store.stop();
    expect(fake.unlistened.sort()).toEqual(['chunk', 'complete']);
  });

  it('a failed history clear logs and keeps the list', async () => {
    const { store, errors, state, fake } = setup();
    await flush();
    fake.backend.clearSearchHistory = () => Promise.reject('db locked');
    await store.clearAllHistory();
    expect(errors).toEqual(['Failed to clear search history:']);
    expect(state().history).toHaveLength(1);
  });
});
