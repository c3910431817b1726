// The frame's loading routines, written against small injected effects so their rules can be
// tested without a page: the extension list with the start-up selection, the library data, and
// the engine restart.

import type { EngineStatus, ExtensionInfo, WatchHistoryItem, WatchlistItem } from '../lib/records';
import type { LibraryData } from '../features/home/boardActions';
import { defaultSelection, withoutReserved } from './extensions';
import { CACHED_EXTENSIONS_KEY, SELECTED_EXTENSION_KEY, readText, writeJson, writeText, type KeyValueStorage } from './storage';

export interface LoadExtensionsEffects {
  fetchExtensions: () => Promise<ExtensionInfo[]>;
  storage: KeyValueStorage | null;
  setExtensions: (list: ExtensionInfo[]) => void;
  setSelectedExtension: (name: string) => void;
  loadHome: (name: string) => unknown;
  setExtensionsLoading: (loading: boolean) => void;
  logError?: (...args: unknown[]) => void;
  /**
   * The load follows a change the user made to the packages (an install or a removal): its
   * answer is the truth even when empty, so removed providers leave the list and its cache.
   */
  afterPackageChange?: boolean;
}

/**
 * Reads the available extensions. A non-empty answer replaces the list and its cache; an empty
 * one leaves both (the cached list stays on screen while the engine starts), except after a
 * package change, when it empties them. With extensions known, a stored selection that is
 * empty, unknown or a pseudo-provider gives way to the first extension, whose board is then
 * loaded.
 */
export async function loadExtensions(fx: LoadExtensionsEffects): Promise<void> {
  const logError = fx.logError ?? console.error;
  try {
    const list = withoutReserved((await fx.fetchExtensions()) ?? []);
    if (list.length > 0 || fx.afterPackageChange) {
      fx.setExtensions(list);
      try {
        writeJson(fx.storage, CACHED_EXTENSIONS_KEY, list);
      } catch {
        // The cache only speeds up the next start.
      }
    }
    const replacement = defaultSelection(list, readText(fx.storage, SELECTED_EXTENSION_KEY));
    if (replacement !== null) {
      fx.setSelectedExtension(replacement);
      try {
        writeText(fx.storage, SELECTED_EXTENSION_KEY, replacement);
      } catch (e) {
        logError('Failed to store selected extension:', e);
      }
      fx.loadHome(replacement);
    }
  } catch (e) {
    logError('Failed to load extensions:', e);
  } finally {
    fx.setExtensionsLoading(false);
  }
}

export type { LibraryData };

export const LIBRARY_HISTORY_LIMIT = 40;

/**
 * Reads the watchlist and the recent watch history together. Each half is replaced by its own
 * answer and a failed half keeps its old data, so a broken history still shows the watchlist.
 */
export async function loadLibraryData(
  fetchWatchlist: () => Promise<WatchlistItem[]>,
  fetchHistory: (limit: number) => Promise<WatchHistoryItem[]>,
  setLibraryData: (update: (old: LibraryData) => LibraryData) => void,
  logError: (...args: unknown[]) => void = console.error,
): Promise<void> {
  // Each fetch is started inside the settled wrapper, so one that throws at once fails alone.
  const [watchlist, history] = await Promise.allSettled([
    (async () => fetchWatchlist())(),
    (async () => fetchHistory(LIBRARY_HISTORY_LIMIT))(),
  ]);
  if (watchlist.status === 'rejected') logError('Failed to load library data:', watchlist.reason);
  if (history.status === 'rejected') logError('Failed to load library data:', history.reason);
  if (watchlist.status === 'rejected' && history.status === 'rejected') return;
  setLibraryData((old) => ({
    watchlist: watchlist.status === 'fulfilled' ? (watchlist.value ?? []) : old.watchlist,
    history: history.status === 'fulfilled' ? (history.value ?? []) : old.history,
  }));
}

export interface RestartEngineEffects {
  restart: () => Promise<EngineStatus>;
  setEngineStatus: (status: EngineStatus) => void;
  setEngineRestarting: (restarting: boolean) => void;
  /** Reloads the extensions and, with a selection, its board. */
  reload: () => unknown;
  logError?: (...args: unknown[]) => void;
}

export async function restartEngine(fx: RestartEngineEffects): Promise<void> {
  fx.setEngineRestarting(true);
  try {
    const status = await fx.restart();
    fx.setEngineStatus(status);
    if (status?.is_healthy) await fx.reload();
  } catch (e) {
    (fx.logError ?? console.error)('[App] Failed to restart engine:', e);
  } finally {
    fx.setEngineRestarting(false);
  }
}
