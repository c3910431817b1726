// `useSearchEngine`: the search state shared by the header's search box and the search tab.
// The frame calls it once and passes its object to `SearchScreen` as `searchEngine`.

import { useEffect, useMemo, useState, useSyncExternalStore } from 'react';
import { call, on } from '../../lib/commands';
import { usageEvents } from '../../lib/analytics';
import type { ProviderSearchGroup, SearchResponse } from '../../lib/records';
import { createSearchStore, type SearchActions, type SearchBackend, type SearchEngineDeps, type SearchState } from './searchEngine';
import { PINNED_PROVIDERS_KEY, parsePinnedProviders, visibleResults } from './searchLogic';

/** The object `useSearchEngine` returns. */
export interface SearchEngine extends SearchActions {
  searchQuery: string;
  lastSearchedQuery: string;
  searching: boolean;
  searchProgress: SearchState['searchProgress'];
  suggestions: string[];
  showSuggestions: boolean;
  history: SearchState['history'];
  selectedTvTypes: SearchState['selectedTvTypes'];
  selectedProviders: string[];
  viewMode: SearchState['viewMode'];
  /** Groups after the type filter, empty ones dropped, pinned providers first. */
  groupedResults: ProviderSearchGroup[];
  /** The interleaved results after the type filter. */
  bundledResults: SearchResponse[];
}

/** The back end reached through the page's bridge. */
export const pageSearchBackend: SearchBackend = {
  getSearchSuggestions: (query) => call('get_search_suggestions', { query }),
  searchMediaStream: (query, providers) => call('search_media_stream', { query, providers }),
  getSearchHistory: (limit) => call('get_search_history', { limit }),
  addSearchHistory: (item) => call('add_search_history', { item }),
  clearSearchHistory: () => call('clear_search_history', {}),
  onChunk: (handler) => on('search://chunk', handler),
  onComplete: (handler) => on('search://complete', handler),
};

/** Reads one key of the page's local storage; null where it is missing or unreachable. */
export type ReadStorage = (key: string) => string | null;

const readPageStorage: ReadStorage = (key) => {
  try {
    return typeof window === 'undefined' ? null : window.localStorage.getItem(key);
  } catch {
    return null;
  }
};

export interface UseSearchEngineOptions extends Partial<SearchEngineDeps> {
  readStorage?: ReadStorage;
}

export function useSearchEngine(options: UseSearchEngineOptions = {}): SearchEngine {
  const [store] = useState(() =>
    createSearchStore({
      backend: pageSearchBackend,
      reportSearch: (query, count, providers) => usageEvents.searchQuery(query, count, providers),
      ...options,
    }),
  );
  useEffect(() => {
    store.start();
    return () => store.stop();
  }, [store]);

  const state = useSyncExternalStore(store.subscribe, store.getState, store.getState);
  // The pin list is read anew each time the results are formed.
  const pinsText = (options.readStorage ?? readPageStorage)(PINNED_PROVIDERS_KEY);
  const visible = useMemo(
    () => visibleResults(state.grouped, state.bundled, state.selectedTvTypes, parsePinnedProviders(pinsText)),
    [state.grouped, state.bundled, state.selectedTvTypes, pinsText],
  );

  return useMemo<SearchEngine>(
    () => ({
      searchQuery: state.searchQuery,
      setSearchQuery: store.setSearchQuery,
      lastSearchedQuery: state.lastSearchedQuery,
      searching: state.searching,
      searchProgress: state.searchProgress,
      suggestions: state.suggestions,
      showSuggestions: state.showSuggestions,
      setShowSuggestions: store.setShowSuggestions,
      history: state.history,
      selectedTvTypes: state.selectedTvTypes,
      toggleTvType: store.toggleTvType,
      setSelectedTvTypes: store.setSelectedTvTypes,
      selectedProviders: state.selectedProviders,
      setSelectedProviders: store.setSelectedProviders,
      viewMode: state.viewMode,
      setViewMode: store.setViewMode,
      groupedResults: visible.groupedResults,
      bundledResults: visible.bundledResults,
      executeSearch: store.executeSearch,
      clearAllHistory: store.clearAllHistory,
    }),
    [state, visible, store],
  );
}
