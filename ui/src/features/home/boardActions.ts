// The board's actions that the frame hosts: quick play, the watchlist status, removing a title
// from the watch history and clearing it. They read the frame's library data and call back
// into the frame to open details or the player and to read the library again.

import { usageEvents, type EventCatalogue } from '../../lib/analytics';
import { call } from '../../lib/commands';
import type {
  Episode,
  ExtractorLink,
  LoadResponse,
  MediaItem,
  WatchHistoryItem,
  WatchlistItem,
  WatchlistItemInput,
  WatchlistStatus,
} from '../../lib/records';
import { chooseEpisode, findHistoryEntry, resumePoint, watchlistChange } from './homeModel';

/** The frame's library data: the watchlist and the 40 most recent watch-history rows. */
export interface LibraryData {
  watchlist: WatchlistItem[];
  history: WatchHistoryItem[];
}

/** What quick play hands to the frame's player. */
export interface PlaySession {
  item: MediaItem;
  episode: Episode;
  links: ExtractorLink[];
  allEpisodes: Episode[];
  mediaDetails: LoadResponse;
  startTime?: number;
}

export interface BoardApi {
  loadMedia(provider: string, url: string): Promise<LoadResponse>;
  loadLinks(provider: string, data: string): Promise<ExtractorLink[]>;
  setWatchlistItem(item: WatchlistItemInput): Promise<unknown>;
  removeWatchlistItem(mediaId: string): Promise<unknown>;
  removeWatchHistoryItem(mediaId: string): Promise<unknown>;
  clearWatchHistory(): Promise<unknown>;
}

export const bridgeBoardApi: BoardApi = {
  loadMedia: (provider, url) => call('load_media', { provider, url }),
  loadLinks: (provider, data) => call('load_links', { provider, data }),
  setWatchlistItem: (item) => call('set_watchlist_item', { item }),
  removeWatchlistItem: (mediaId) => call('remove_watchlist_item', { mediaId }),
  removeWatchHistoryItem: (mediaId) => call('remove_watch_history_item', { mediaId }),
  clearWatchHistory: () => call('clear_watch_history', {}),
};

export interface BoardActionHost {
  /** The frame's current library data. */
  getLibrary(): LibraryData;
  /** The frame's loadLibraryData. */
  loadLibraryData(): unknown;
  /** The view model's loadHome with no argument. */
  loadHome(): unknown;
  openDetails(item: MediaItem): void;
  openPlayer(session: PlaySession): void;
  api?: BoardApi;
  events?: Pick<EventCatalogue, 'videoPlay' | 'watchlistToggle' | 'historyRemove' | 'clearHistory'>;
  logError?: (...args: unknown[]) => void;
  now?: () => number;
}

export interface BoardActions {
  quickPlay(item: MediaItem): Promise<void>;
  toggleWatchlistStatus(item: MediaItem, status?: WatchlistStatus | null): Promise<void>;
  removeFromHistory(item: MediaItem): Promise<void>;
  clearHistory(): Promise<void>;
}

export function createBoardActions(host: BoardActionHost): BoardActions {
  const api = host.api ?? bridgeBoardApi;
  const events = host.events ?? usageEvents;
  const logError = host.logError ?? ((...args: unknown[]) => console.error(...args));
  const now = host.now ?? Date.now;

  return {
    async quickPlay(item) {
      events.videoPlay(item);
      try {
        const provider = item.api_name ?? '';
        const details = await api.loadMedia(provider, item.url ?? '');
        const episodes = details?.episodes ?? [];
        const entry = findHistoryEntry(host.getLibrary().history, item);
        const episode = chooseEpisode(entry, episodes);
        if (episode) {
          const links = await api.loadLinks(provider, episode.data);
          if (Array.isArray(links) && links.length > 0) {
            host.openPlayer({
              item,
              episode,
              links,
              allEpisodes: episodes,
              mediaDetails: details,
              startTime: resumePoint(entry, episode),
            });
            return;
          }
        }
        host.openDetails(item);
      } catch (error) {
        logError('Quick play fallback to details modal:', error);
        host.openDetails(item);
      }
    },

    async toggleWatchlistStatus(item, status) {
      events.watchlistToggle(item, status ?? null);
      try {
        const change = watchlistChange(item, status, host.getLibrary().watchlist, now());
        if (change.kind === 'remove') await api.removeWatchlistItem(change.mediaId);
        else await api.setWatchlistItem(change.item);
        await host.loadLibraryData();
      } catch (error) {
        logError('Watchlist status error:', error);
      }
    },

    async removeFromHistory(item) {
      events.historyRemove(item);
      try {
        await api.removeWatchHistoryItem(item.url ?? '');
        await host.loadLibraryData();
      } catch (error) {
        logError('Failed to remove history item:', error);
      }
    },

    async clearHistory() {
      events.clearHistory();
      try {
        await api.clearWatchHistory();
        await host.loadLibraryData();
        await host.loadHome();
      } catch (error) {
        logError('Failed to clear history:', error);
      }
    },
  };
}
