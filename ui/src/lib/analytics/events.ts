// The usage events the screens report, one function each, so every screen sends the same
// names and properties. In these events `title` is the item's `name` and `provider` its
// `api_name` unless a function says otherwise.

import { analytics, type Analytics } from './analyticsQueue';

export const AnalyticsEvents = {
  appOpen: 'app_open',
  screenView: '$screen_view',
  heartbeat: '$heartbeat',
  errorThrown: 'error_thrown',
  detailsOpen: 'details_open',
  videoPlay: 'video_play',
  videoError: 'video_error',
  videoEnded: 'video_ended',
  searchQuery: 'search_query',
  providerSelected: 'provider_selected',
  watchlistToggle: 'watchlist_toggle',
  historyRemove: 'history_remove',
  clearHistory: 'clear_history',
  randomItemPick: 'random_item_pick',
  homeRefresh: 'home_refresh',
  categoryFilter: 'category_filter',
} as const;

/** What the events read of a media item; every field may be missing. */
export interface TrackedItem {
  name?: string | null;
  api_name?: string | null;
  tv_type?: string | null;
}

/** What the player's screen view reads of the episode being played. */
export interface TrackedEpisode {
  name?: string | null;
  season?: number | null;
  episode?: number | null;
}

export const PLAYBACK_ERROR_FALLBACK = 'Playback decoding error';

export interface EventCatalogue {
  /** Frame: each tab change. */
  tabView(tabId: string): void;
  /** Details overlay: whenever the shown title changes; also reports "details_open". */
  detailsOpened(item: TrackedItem): void;
  /** Player overlay: whenever the title or the episode changes. */
  playerView(item: TrackedItem, episode?: TrackedEpisode | null): void;
  /** Extensions screen: each change of its section or tab. */
  pluginsView(section: string, tab: string): void;
  /** Downloads screen: each change of its filter. */
  downloadsView(filter: string): void;
  /** Settings screen: each change of the active section. */
  settingsView(section: string): void;
  /** Quick play from a card or the hero. */
  videoPlay(item: TrackedItem): void;
  /** Player overlay on "player://error"; `reason` is the event's reason. */
  videoError(item: TrackedItem, reason?: string | null): void;
  /** Player overlay on "player://ended"; `durationSeconds` is cut to whole seconds. */
  videoEnded(item: TrackedItem, durationSeconds: number): void;
  /** Search hook after `search_media_stream` answers. */
  searchQuery(query: string, bundledCount: number, providers?: readonly string[] | null): void;
  /** Extension selector. */
  providerSelected(provider: string): void;
  /** Watchlist status change; null status means the entry was removed. */
  watchlistToggle(item: TrackedItem, status: string | null | undefined): void;
  /** A title removed from the watch history. */
  historyRemove(item: TrackedItem): void;
  /** The watch history cleared. */
  clearHistory(): void;
  /** Header random pick. */
  randomItemPick(item: TrackedItem): void;
  /** Header refresh, with the selected extension. */
  homeRefresh(provider: string | null | undefined): void;
  /** Board category pill. */
  categoryFilter(categoryId: string): void;
}

function titleAndProvider(item: TrackedItem) {
  return { title: item.name ?? undefined, provider: item.api_name ?? undefined };
}

// Reporting never throws to a screen, whatever it passes.
function guarded<T extends object>(functions: T): T {
  const out: Record<string, unknown> = {};
  for (const [name, fn] of Object.entries(functions)) {
    out[name] = (...args: unknown[]) => {
      try {
        (fn as (...a: unknown[]) => void)(...args);
      } catch {
        // Dropped, like any event that cannot be built.
      }
    };
  }
  return out as T;
}

export function createEventCatalogue(target: () => Analytics): EventCatalogue {
  const describe = (item: TrackedItem) => ({ ...titleAndProvider(item), tv_type: item.tv_type ?? undefined });
  return guarded<EventCatalogue>({
    tabView: (tabId) => target().screenView('/' + tabId, { tab: tabId }),
    detailsOpened: (item) => {
      target().screenView('/details', describe(item));
      target().track(AnalyticsEvents.detailsOpen, describe(item));
    },
    playerView: (item, episode) =>
      target().screenView('/player', {
        ...titleAndProvider(item),
        season: episode?.season ?? undefined,
        episode: episode?.name || (episode?.episode ?? undefined),
        tv_type: item.tv_type ?? undefined,
      }),
    pluginsView: (section, tab) => target().screenView('/plugins', { section, tab }),
    downloadsView: (filter) => target().screenView('/downloads', { filter }),
    settingsView: (section) => target().screenView('/settings', { section }),
    videoPlay: (item) => target().videoEvent('play', describe(item)),
    videoError: (item, reason) =>
      target().videoEvent('error', { ...titleAndProvider(item), error: reason || PLAYBACK_ERROR_FALLBACK }),
    videoEnded: (item, durationSeconds) =>
      target().videoEvent('ended', { ...titleAndProvider(item), durationSec: Math.trunc(durationSeconds) }),
    searchQuery: (query, bundledCount, providers) =>
      target().searchEvent(query, bundledCount, providers && providers.length > 0 ? providers.join(',') : 'all'),
    providerSelected: (provider) => target().providerEvent('selected', provider),
    watchlistToggle: (item, status) =>
      target().track(AnalyticsEvents.watchlistToggle, {
        title: item.name ?? undefined,
        status: status || 'removed',
        provider: item.api_name ?? undefined,
      }),
    historyRemove: (item) => target().track(AnalyticsEvents.historyRemove, titleAndProvider(item)),
    clearHistory: () => target().track(AnalyticsEvents.clearHistory),
    randomItemPick: (item) => target().track(AnalyticsEvents.randomItemPick, titleAndProvider(item)),
    homeRefresh: (provider) => target().track(AnalyticsEvents.homeRefresh, { provider: provider ?? undefined }),
    categoryFilter: (categoryId) => target().track(AnalyticsEvents.categoryFilter, { category: categoryId }),
  });
}

/** The page's event catalogue, reporting through the page's queue. */
export const usageEvents: EventCatalogue = createEventCatalogue(analytics);
