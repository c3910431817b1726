// The board's view model as a React hook over the home controller. The frame creates it once
// with the selected extension name; `loadHome` and `expandShelf` are stable functions.

import { useEffect, useMemo, useState, useSyncExternalStore } from 'react';
import { call } from '../../lib/commands';
import { createHomeController, type HomeApi, type HomeController, type HomeState } from './homeController';
import { pageStorage, type KeyValueStorage } from './homeModel';

/** The home calls through the typed bridge. */
export const bridgeHomeApi: HomeApi = {
  getHomeShelves: (provider) => call('get_home_shelves', { provider }),
  getHomeCatalog: (provider, page) => call('get_home_catalog', { provider, page }),
  expandShelf: (provider, shelfName, page) => call('expand_shelf', { provider, shelfName, page }),
  loadMedia: (provider, url) => call('load_media', { provider, url }),
};

export interface HomeViewModel extends HomeState {
  setIsRefreshing(value: boolean): void;
  /** Loads the board for a name, or for the selected extension when none is given. */
  loadHome(provider?: string): Promise<void>;
  /** Fetches and appends the next page of the named shelf. */
  expandShelf(shelfName: string): Promise<void>;
}

export interface HomeViewModelOptions {
  api?: HomeApi;
  storage?: KeyValueStorage;
}

export function useHomeViewModel(selectedProvider: string, options: HomeViewModelOptions = {}): HomeViewModel {
  const [controller] = useState<HomeController>(() =>
    createHomeController({
      api: options.api ?? bridgeHomeApi,
      storage: options.storage ?? pageStorage(),
      selectedProvider,
    }),
  );
  // The selection seen by `loadHome` changes after the render that shows it, so a load started
  // together with a selection (the frame's selectExtension) still counts as a switch.
  useEffect(() => controller.setSelectedProvider(selectedProvider), [controller, selectedProvider]);
  const state = useSyncExternalStore(controller.subscribe, controller.getState, controller.getState);
  return useMemo(
    () => ({
      ...state,
      setIsRefreshing: controller.setIsRefreshing,
      loadHome: controller.loadHome,
      expandShelf: controller.expandShelf,
    }),
    [state, controller],
  );
}
