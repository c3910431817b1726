import { describe, expect, it } from 'vitest';
import type { Episode, ExtractorLink, LoadResponse, MediaItem, WatchlistItemInput } from '../../lib/records';
import { createBoardActions, type BoardApi, type LibraryData, type PlaySession } from './boardActions';
import { episode, history, watch } from './testFixtures';

const link: ExtractorLink = { source: 's', name: 'n', url: 'u', referer: '', quality: 'Quality1080p', is_m3u8: true, is_dash: false };

function setup(options: { episodes?: Episode[]; links?: ExtractorLink[]; loadFails?: boolean; library?: Partial<LibraryData> } = {}) {
  const calls: [string, unknown][] = [];
  const opened: { details: MediaItem[]; player: PlaySession[] } = { details: [], player: [] };
  const errors: unknown[][] = [];
  const events: string[] = [];
  const library: LibraryData = { watchlist: [], history: [], ...options.library };
  const details = { name: 'T', episodes: options.episodes ?? [] } as unknown as LoadResponse;
  const api: BoardApi = {
    loadMedia: async (provider, url) => {
      calls.push(['load_media', { provider, url }]);
      if (options.loadFails) throw 'engine down';
      return details;
    },
    loadLinks: async (provider, data) => {
      calls.push(['load_links', { provider, data }]);
      return options.links ?? [];
    },
    setWatchlistItem: async (item: WatchlistItemInput) => void calls.push(['set_watchlist_item', item]),
    removeWatchlistItem: async (mediaId) => void calls.push(['remove_watchlist_item', mediaId]),
    removeWatchHistoryItem: async (mediaId) => void calls.push(['remove_watch_history_item', mediaId]),
    clearWatchHistory: async () => void calls.push(['clear_watch_history', null]),
  };
  const actions = createBoardActions({
    api,
    getLibrary: () => library,
    loadLibraryData: () => void calls.push(['loadLibraryData', null]),
    loadHome: () => void calls.push(['loadHome', null]),
    openDetails: (item) => opened.details.push(item),
    openPlayer: (session) => opened.player.push(session),
    events: {
      videoPlay: (item) => events.push(`play ${item.name}`),
      watchlistToggle: (item, status) => events.push(`toggle ${item.name} ${status ?? 'removed'}`),
      historyRemove: (item) => events.push(`remove ${item.name}`),
      clearHistory: () => events.push('clear'),
    },
    logError: (...args) => errors.push(args),
    now: () => 42,
  });
  return { actions, calls, opened, errors, events, details };
}

const show: MediaItem = { name: 'Show', url: 'show-url', api_name: 'Prov', tv_type: 'TvSeries' };

describe('quickPlay', () => {
  it('resumes the entry of the title in the player', async () => {
    const entry = history({ media_id: 'show-url', season_num: 2, episode_num: 3, position_ms: 50000, duration_ms: 100000 });
    const eps = [episode(1, 3), episode(2, 3)];
    const { actions, calls, opened, events, details } = setup({ episodes: eps, links: [link], library: { history: [entry] } });
    await actions.quickPlay(show);
    expect(events).toEqual(['play Show']);
    expect(calls).toEqual([
      ['load_media', { provider: 'Prov', url: 'show-url' }],
      ['load_links', { provider: 'Prov', data: 'data-2-3' }],
    ]);
    expect(opened.player).toEqual([{ item: show, episode: eps[1], links: [link], allEpisodes: eps, mediaDetails: details, startTime: 50 }]);
    expect(opened.details).toEqual([]);
  });

  it('opens the details when there is no episode, no link, or a failure', async () => {
    for (const options of [{ episodes: [] }, { episodes: [episode(1, 1)], links: [] }, { loadFails: true }]) {
      const { actions, opened, errors } = setup(options);
      await actions.quickPlay(show);
      expect(opened.player).toEqual([]);
      expect(opened.details).toEqual([show]);
      expect(errors.length).toBe(options.loadFails ? 1 : 0);
    }
  });
});

describe('watchlist and history', () => {
  it('removes an entry chosen with its own status and sets a new one, then reads the library again', async () => {
    const { actions, calls, events } = setup({ library: { watchlist: [watch({ media_id: 'show-url', status: 'completed' })] } });
    await actions.toggleWatchlistStatus(show, 'completed');
    await actions.toggleWatchlistStatus(show, 'watching');
    expect(calls).toEqual([
      ['remove_watchlist_item', 'show-url'],
      ['loadLibraryData', null],
      [
        'set_watchlist_item',
        { media_id: 'show-url', provider_id: 'Prov', title: 'Show', poster_url: null, tv_type: 'TvSeries', status: 'watching', score: null, added_at: 42 },
      ],
      ['loadLibraryData', null],
    ]);
    expect(events).toEqual(['toggle Show completed', 'toggle Show watching']);
  });

  it('removes a title from the history and clears it all', async () => {
    const { actions, calls, events } = setup();
    await actions.removeFromHistory(show);
    await actions.clearHistory();
    expect(calls).toEqual([
      ['remove_watch_history_item', 'show-url'],
      ['loadLibraryData', null],
      ['clear_watch_history', null],
      ['loadLibraryData', null],
      ['loadHome', null],
    ]);
    expect(events).toEqual(['remove Show', 'clear']);
  });
});
