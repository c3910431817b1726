// The search engine behind `useSearchEngine`: a small store that holds the search state, runs
// the suggestion and automatic-search timers, records explicit searches in the history, runs
// the streaming multi-provider search and merges its "search://chunk" events as they arrive.
// Result changes go through the pure `searchReducer`; the back end, the clock, the timers and
// the usage report are handed in, so the whole behaviour runs in tests without a page.

import type {
  MultiSearchResult,
  ProviderSearchGroup,
  SearchChunkPayload,
  SearchCompletePayload,
  SearchHistoryItem,
  SearchHistoryItemInput,
  SearchResponse,
  TvType,
} from '../../lib/records';
import {
  AUTO_SEARCH_DELAY_MS,
  EMPTY_PROGRESS,
  HISTORY_LIMIT,
  SUGGESTION_DELAY_MS,
  bundleRoundRobin,
  cacheKey,
  cacheLookup,
  cacheStore,
  historyKey,
  matchesActiveQuery,
  mergeChunkItems,
  progressAfterChunk,
  type CacheEntry,
  type SearchProgress,
} from './searchLogic';

export type ViewMode = 'grouped' | 'grid';

export interface SearchState {
  searchQuery: string;
  lastSearchedQuery: string;
  searching: boolean;
  searchProgress: SearchProgress;
  suggestions: string[];
  showSuggestions: boolean;
  history: SearchHistoryItem[];
  selectedTvTypes: TvType[];
  selectedProviders: string[];
  viewMode: ViewMode;
  /** The merged results, before the type filter. */
  grouped: ProviderSearchGroup[];
  bundled: SearchResponse[];
  /** The trimmed text whose events are accepted; empty when none. */
  activeQuery: string;
}

export const initialSearchState: SearchState = {
  searchQuery: '',
  lastSearchedQuery: '',
  searching: false,
  searchProgress: EMPTY_PROGRESS,
  suggestions: [],
  showSuggestions: false,
  history: [],
  selectedTvTypes: [],
  selectedProviders: [],
  viewMode: 'grouped',
  grouped: [],
  bundled: [],
  activeQuery: '',
};

export type SearchAction =
  /** No search: results, shown query, searching flag, active query and progress cleared. */
  | { type: 'reset' }
  /** A search of `query` starts streaming. */
  | { type: 'started'; query: string }
  /** A search of `query` is answered from the cache. */
  | { type: 'cached'; query: string; entry: CacheEntry<SearchResponse> }
  | { type: 'chunk'; payload: SearchChunkPayload }
  | { type: 'complete'; payload: SearchCompletePayload }
  /** The command's answer, which replaces whatever the chunks built. */
  | { type: 'answered'; grouped: ProviderSearchGroup[]; bundled: SearchResponse[] }
  | { type: 'finished' };

function asArray<T>(value: unknown): T[] {
  return Array.isArray(value) ? (value as T[]) : [];
}

/** How each search event and answer changes the results. */
export function searchReducer(state: SearchState, action: SearchAction): SearchState {
  switch (action.type) {
    case 'reset':
      return {
        ...state,
        grouped: [],
        bundled: [],
        lastSearchedQuery: '',
        searching: false,
        activeQuery: '',
        searchProgress: EMPTY_PROGRESS,
      };
    case 'started':
      return {
        ...state,
        activeQuery: action.query,
        lastSearchedQuery: action.query,
        searching: true,
        grouped: [],
        bundled: [],
        searchProgress: EMPTY_PROGRESS,
      };
    case 'cached': {
      const providers = action.entry.grouped.map((g) => g.provider);
      return {
        ...state,
        activeQuery: action.query,
        lastSearchedQuery: action.query,
        searching: false,
        grouped: action.entry.grouped as ProviderSearchGroup[],
        bundled: action.entry.bundled,
        searchProgress: { completed: providers.length, total: providers.length, completedProviders: providers },
      };
    }
    case 'chunk': {
      const p = action.payload;
      if (!matchesActiveQuery(state.activeQuery, p.query)) return state;
      const provider = typeof p.provider === 'string' ? p.provider : '';
      const next: SearchState = {
        ...state,
        searchProgress: progressAfterChunk(
          state.searchProgress,
          provider,
          Number(p.completed_count) || 0,
          Number(p.total_count) || 0,
        ),
      };
      const items = asArray<SearchResponse>(p.items);
      if (items.length > 0) {
        const grouped = mergeChunkItems(state.grouped, provider, items) as ProviderSearchGroup[];
        if (grouped !== state.grouped) {
          next.grouped = grouped;
          next.bundled = bundleRoundRobin(grouped);
        }
      }
      if (p.is_done) next.searching = false;
      return next;
    }
    case 'complete':
      return matchesActiveQuery(state.activeQuery, action.payload.query) ? { ...state, searching: false } : state;
    case 'answered':
      return { ...state, grouped: action.grouped, bundled: action.bundled };
    case 'finished':
      return { ...state, searching: false };
  }
}

// ── The store ────────────────────────────────────────────────────────────────────────────────

export type Unlisten = () => void;

/** The back-end calls and events the engine uses. */
export interface SearchBackend {
  getSearchSuggestions(query: string): Promise<string[]>;
  searchMediaStream(query: string, providers: string[] | null): Promise<MultiSearchResult>;
  getSearchHistory(limit: number): Promise<SearchHistoryItem[]>;
  addSearchHistory(item: SearchHistoryItemInput): Promise<unknown>;
  clearSearchHistory(): Promise<unknown>;
  onChunk(handler: (payload: SearchChunkPayload) => void): Promise<Unlisten>;
  onComplete(handler: (payload: SearchCompletePayload) => void): Promise<Unlisten>;
}

export interface Timers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface SearchEngineDeps {
  backend: SearchBackend;
  /** The usage report "search_query" (query, interleaved count, selected providers). */
  reportSearch?: (query: string, count: number, providers: readonly string[]) => void;
  now?: () => number;
  timers?: Timers;
  /** Where failures are written; console.error by default. */
  logError?: (text: string, error: unknown) => void;
}

export interface SearchActions {
  setSearchQuery(value: string | ((previous: string) => string)): void;
  setShowSuggestions(value: boolean): void;
  toggleTvType(type: TvType): void;
  setSelectedTvTypes(types: TvType[]): void;
  setSelectedProviders(providers: string[]): void;
  setViewMode(mode: ViewMode): void;
  /** Searches `query` (else the box's text); records it in the history unless `record` is false. */
  executeSearch(query?: string, record?: boolean): Promise<void>;
  clearAllHistory(): Promise<void>;
}

export interface SearchStore extends SearchActions {
  getState(): SearchState;
  subscribe(listener: () => void): () => void;
  /** Mount work: loads the history and subscribes to the two search events. */
  start(): void;
  /** Ends the subscriptions and the pending timers. */
  stop(): void;
}

const realTimers: Timers = {
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof globalThis.setTimeout>),
};

function sameList(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((v, i) => v === b[i]);
}

export function createSearchStore(deps: SearchEngineDeps): SearchStore {
  const { backend } = deps;
  const now = deps.now ?? (() => Date.now());
  const timers = deps.timers ?? realTimers;
  const logError = deps.logError ?? ((text: string, error: unknown) => console.error(text, error));
  const reportSearch = deps.reportSearch ?? (() => {});

  let state = initialSearchState;
  const listeners = new Set<() => void>();
  const cache = new Map<string, CacheEntry<SearchResponse>>();
  let searchRequest = 0;
  let suggestionRequest = 0;
  let historyRequest = 0;
  let suggestionTimer: unknown;
  let autoSearchTimer: unknown;
  // A search has run since the text last changed: suggestions that arrive then stay hidden.
  let searched = false;
  // Bumped by every start and stop, so subscriptions that resolve after a stop are ended.
  let generation = 0;
  let unlistens: Unlisten[] = [];

  const setState = (next: SearchState) => {
    if (next === state) return;
    state = next;
    for (const listener of [...listeners]) listener();
  };
  const patch = (changes: Partial<SearchState>) => setState({ ...state, ...changes });
  const dispatch = (action: SearchAction) => setState(searchReducer(state, action));

  const cancelSuggestionTimer = () => {
    if (suggestionTimer !== undefined) timers.clearTimeout(suggestionTimer);
    suggestionTimer = undefined;
  };
  const cancelAutoSearch = () => {
    if (autoSearchTimer !== undefined) timers.clearTimeout(autoSearchTimer);
    autoSearchTimer = undefined;
  };

  const resetSearch = () => {
    // Voids any search still running, so its answer cannot bring results back to an empty box.
    searchRequest++;
    dispatch({ type: 'reset' });
  };

  const loadHistory = () => {
    const request = ++historyRequest;
    return backend.getSearchHistory(HISTORY_LIMIT).then(
      (list) => {
        if (request === historyRequest) patch({ history: asArray<SearchHistoryItem>(list) });
      },
      (error: unknown) => logError('Failed to load search history:', error),
    );
  };

  const fetchSuggestions = (text: string) => {
    const request = ++suggestionRequest;
    backend.getSearchSuggestions(text).then(
      (answer) => {
        // An answer for text the box no longer holds is dropped.
        if (request !== suggestionRequest) return;
        const suggestions = asArray<string>(answer);
        patch({ suggestions, showSuggestions: suggestions.length > 0 && !searched });
      },
      (error: unknown) => logError('Failed to fetch TMDB suggestions:', error),
    );
  };

  // The query, the providers or the types changed: the pending automatic search starts over.
  const searchInputsChanged = () => {
    cancelAutoSearch();
    const text = state.searchQuery.trim();
    if (text.length === 0) {
      resetSearch();
    } else if (text.length > 1) {
      autoSearchTimer = timers.setTimeout(() => {
        autoSearchTimer = undefined;
        void executeSearch(text, false);
      }, AUTO_SEARCH_DELAY_MS);
    }
  };

  const queryChanged = () => {
    searched = false;
    cancelSuggestionTimer();
    suggestionRequest++;
    const text = state.searchQuery.trim();
    if (text.length < 2) {
      patch({ suggestions: [], showSuggestions: false });
    } else {
      suggestionTimer = timers.setTimeout(() => {
        suggestionTimer = undefined;
        fetchSuggestions(text);
      }, SUGGESTION_DELAY_MS);
    }
    searchInputsChanged();
  };

  const executeSearch = async (query?: string, record = true): Promise<void> => {
    searched = true;
    patch({ showSuggestions: false });
    cancelAutoSearch();

    const q = (query ?? state.searchQuery).trim();
    if (q.length <= 1) {
      resetSearch();
      return;
    }

    const providers = [...state.selectedProviders];
    const key = cacheKey(q, providers);
    const request = ++searchRequest;
    const cached = cacheLookup(cache, key, now());
    if (cached) {
      dispatch({ type: 'cached', query: q, entry: cached });
      return;
    }

    dispatch({ type: 'started', query: q });

    if (record) {
      const item: SearchHistoryItemInput = {
        search_text: q,
        searched_at: now(),
        types: [...state.selectedTvTypes],
        key: historyKey(q),
      };
      backend.addSearchHistory(item).then(
        () => loadHistory(),
        (error: unknown) => logError('Failed to save search history:', error),
      );
    }

    try {
      const answer = await backend.searchMediaStream(q, providers.length > 0 ? providers : null);
      if (request !== searchRequest) return;
      const grouped = asArray<ProviderSearchGroup>(answer?.grouped);
      const bundled = asArray<SearchResponse>(answer?.bundled);
      dispatch({ type: 'answered', grouped, bundled });
      reportSearch(q, bundled.length, providers);
      cacheStore(cache, key, { grouped, bundled, timestamp: now() });
    } catch (error) {
      logError('Search execution error:', error);
    } finally {
      if (request === searchRequest) dispatch({ type: 'finished' });
    }
  };

  const subscribeEvents = (current: number) => {
    const keep = (unlisten: Unlisten) => {
      if (current === generation) unlistens.push(unlisten);
      else unlisten();
    };
    const failed = (name: string) => (error: unknown) => logError(`Failed to listen to ${name}:`, error);
    backend.onChunk((payload) => dispatch({ type: 'chunk', payload })).then(keep, failed('search://chunk'));
    backend.onComplete((payload) => dispatch({ type: 'complete', payload })).then(keep, failed('search://complete'));
  };

  return {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    start() {
      const current = ++generation;
      void loadHistory();
      subscribeEvents(current);
    },
    stop() {
      generation++;
      cancelSuggestionTimer();
      cancelAutoSearch();
      const ended = unlistens;
      unlistens = [];
      for (const unlisten of ended) unlisten();
    },
    setSearchQuery(value) {
      const next = typeof value === 'function' ? value(state.searchQuery) : value;
      if (next === state.searchQuery) return;
      patch({ searchQuery: next });
      queryChanged();
    },
    setShowSuggestions(value) {
      patch({ showSuggestions: value });
    },
    toggleTvType(type) {
      const selected = state.selectedTvTypes;
      patch({ selectedTvTypes: selected.includes(type) ? selected.filter((t) => t !== type) : [...selected, type] });
      searchInputsChanged();
    },
    setSelectedTvTypes(types) {
      if (sameList(types, state.selectedTvTypes)) return;
      patch({ selectedTvTypes: [...types] });
      searchInputsChanged();
    },
    setSelectedProviders(providers) {
      if (sameList(providers, state.selectedProviders)) return;
      patch({ selectedProviders: [...providers] });
      searchInputsChanged();
    },
    setViewMode(mode) {
      patch({ viewMode: mode });
    },
    executeSearch,
    async clearAllHistory() {
      try {
        await backend.clearSearchHistory();
        historyRequest++;
        patch({ history: [] });
      } catch (error) {
        logError('Failed to clear search history:', error);
      }
    },
  };
}
