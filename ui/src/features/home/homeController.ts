// The home view model without React: the shelves of the selected provider, their loading flags,
// the pre-loaded details of the featured titles and shelf expansion. Loads are numbered; only
// the newest may change the shelves or clear the loading flags, so an answer that arrives after
// a newer request is dropped whole.

import type { HomePageList, LoadResponse, SearchResponse, ShelfPage } from '../../lib/records';
import {
  catalogToShelfPages,
  featuredItems,
  initialShelves,
  isNoProvider,
  mergeShelfPage,
  providerArg,
  readHomeCache,
  writeHomeCache,
  type KeyValueStorage,
} from './homeModel';

/** The back-end calls the view model makes. */
export interface HomeApi {
  getHomeShelves(provider: string | null): Promise<ShelfPage[]>;
  getHomeCatalog(provider: string | null, page: number): Promise<HomePageList[]>;
  expandShelf(provider: string | null, shelfName: string, page: number): Promise<ShelfPage>;
  loadMedia(provider: string, url: string): Promise<LoadResponse | null>;
}

export interface HomeState {
  shelves: ShelfPage[];
  loadingShelves: boolean;
  isSwitchingProvider: boolean;
  switchingProviderName: string | null;
  isRefreshing: boolean;
  /** Pre-loaded details by item url. */
  heroDetails: Record<string, LoadResponse>;
  expandingShelfName: string | null;
}

export interface HomeControllerOptions {
  api: HomeApi;
  storage?: KeyValueStorage | undefined;
  selectedProvider: string;
  setTimeout?: (fn: () => void, ms: number) => unknown;
  logError?: (...args: unknown[]) => void;
}

export const FEATURED_CANDIDATES = 8;
export const PRELOADED_DETAILS = 6;
export const PRELOAD_STAGGER_MS = 400;

export interface HomeController {
  getState(): HomeState;
  subscribe(listener: () => void): () => void;
  setSelectedProvider(name: string): void;
  setIsRefreshing(value: boolean): void;
  /** Loads the board for a name, or for the selected provider when none is given. */
  loadHome(provider?: string): Promise<void>;
  /** Fetches and appends the next page of a shelf; one expansion at a time. */
  expandShelf(shelfName: string): Promise<void>;
}

export function createHomeController(options: HomeControllerOptions): HomeController {
  const { api, storage } = options;
  const schedule = options.setTimeout ?? ((fn: () => void, ms: number) => setTimeout(fn, ms));
  const logError = options.logError ?? ((...args: unknown[]) => console.error(...args));
  let selectedProvider = options.selectedProvider;
  let requestCounter = 0;
  // Bumped whenever the board changes provider: an expansion started before a switch answers
  // for shelves that are no longer shown, even when the new provider has one of the same name.
  let boardGeneration = 0;
  let expansionCounter = 0;
  const preloading = new Set<string>();
  const listeners = new Set<() => void>();

  const shelves = initialShelves(storage, selectedProvider);
  let state: HomeState = {
    shelves,
    loadingShelves: shelves.length === 0,
    isSwitchingProvider: false,
    switchingProviderName: null,
    isRefreshing: false,
    heroDetails: {},
    expandingShelfName: null,
  };

  const set = (patch: Partial<HomeState>) => {
    state = { ...state, ...patch };
    for (const listener of [...listeners]) listener();
  };

  const preload = (item: SearchResponse) => {
    if (!item.url || !item.api_name) return;
    if (state.heroDetails[item.url] || preloading.has(item.url)) return;
    preloading.add(item.url);
    api.loadMedia(item.api_name, item.url).then(
      (details) => {
        preloading.delete(item.url);
        if (details && typeof details === 'object' && Object.keys(details).length > 0) {
          set({ heroDetails: { ...state.heroDetails, [item.url]: details } });
        }
      },
      (error: unknown) => {
        preloading.delete(item.url);
        logError('[useHomeViewModel] prefetch error for item:', item.name, error);
      },
    );
  };

  const fetchShelves = async (provider: string | null): Promise<ShelfPage[]> => {
    try {
      const answer = await api.getHomeShelves(provider);
      if (!Array.isArray(answer)) throw new Error('get_home_shelves answered no list');
      return answer;
    } catch {
      const lists = await api.getHomeCatalog(provider, 1);
      if (!Array.isArray(lists)) throw new Error('get_home_catalog answered no list');
      return catalogToShelfPages(lists);
    }
  };

  const loadHome = async (provider?: string): Promise<void> => {
    const token = ++requestCounter;
    const p = provider ?? selectedProvider;
    if (isNoProvider(p)) {
      set({ shelves: [], loadingShelves: false, isSwitchingProvider: false, switchingProviderName: null });
      return;
    }
    const isSwitch = provider !== undefined && provider !== selectedProvider;
    const patch: Partial<HomeState> = { loadingShelves: true };
    if (isSwitch) {
      patch.isSwitchingProvider = true;
      patch.switchingProviderName = p;
      leaveProvider();
      patch.expandingShelfName = null;
    }
    const cached = readHomeCache(storage, p);
    if (cached) patch.shelves = cached;
    else if (isSwitch) patch.shelves = [];
    set(patch);

    try {
      const answer = await fetchShelves(providerArg(p));
      if (token !== requestCounter) return;
      if (answer.length > 0) {
        set({ shelves: answer });
        writeHomeCache(storage, p, answer);
      }
      featuredItems(answer, FEATURED_CANDIDATES)
        .slice(0, PRELOADED_DETAILS)
        .forEach((item, i) => {
          if (i === 0) preload(item);
          else schedule(() => preload(item), i * PRELOAD_STAGGER_MS);
        });
    } catch (error) {
      logError('[useHomeViewModel] Failed to load home shelves:', error);
    }
    if (token === requestCounter) {
      set({ loadingShelves: false, isSwitchingProvider: false, switchingProviderName: null });
    }
  };

  /** Voids the running expansion: its answer is dropped and its end no longer clears the flag. */
  const leaveProvider = () => {
    boardGeneration += 1;
    expansionCounter += 1;
  };

  const expandShelf = async (shelfName: string): Promise<void> => {
    const shelf = state.shelves.find((s) => s.list.name === shelfName);
    if (!shelf || !shelf.has_next || state.expandingShelfName !== null) return;
    const token = ++expansionCounter;
    const generation = boardGeneration;
    set({ expandingShelfName: shelfName });
    const page = shelf.current_page + 1;
    try {
      const answer = await api.expandShelf(providerArg(selectedProvider), shelfName, page);
      if (generation !== boardGeneration) return;
      set({
        shelves: state.shelves.map((s) => (s.list.name === shelfName ? mergeShelfPage(s, answer, page) : s)),
      });
    } catch (error) {
      logError(`[useHomeViewModel] Failed to expand shelf '${shelfName}':`, error);
    } finally {
      if (token === expansionCounter) set({ expandingShelfName: null });
    }
  };

  return {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    setSelectedProvider(name) {
      if (name === selectedProvider) return;
      selectedProvider = name;
      leaveProvider();
      if (state.expandingShelfName !== null) set({ expandingShelfName: null });
    },
    setIsRefreshing(value) {
      if (state.isRefreshing !== value) set({ isRefreshing: value });
    },
    loadHome,
    expandShelf,
  };
}
