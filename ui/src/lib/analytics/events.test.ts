import { describe, expect, it } from 'vitest';
import { createAnalytics } from './analyticsQueue';
import { createEventCatalogue, type EventCatalogue } from './events';
import { eventsOf, manualTimers, recordingBeacon, testEnvironment } from './testSupport';

const FIXED = ['app', 'platform', 'os', 'browser', 'country', 'timestamp'];

/** Runs `fire` against a fresh catalogue and answers the events it reported, fixed properties left out. */
async function reported(fire: (events: EventCatalogue) => void) {
  const { beacon, sent } = recordingBeacon(true);
  const analytics = createAnalytics({
    config: { serviceUrl: 'https://ingest.invalid', writeKey: 'k' },
    environment: testEnvironment(),
    timers: manualTimers().timers,
    beacon,
  });
  fire(createEventCatalogue(() => analytics));
  await analytics.flush();
  return sent.flatMap((s) => eventsOf(s.body)).map((e) => ({
    event: e.event,
    properties: Object.fromEntries(Object.entries(e.properties).filter(([k]) => !FIXED.includes(k))),
  }));
}

const dune = { name: 'Dune', api_name: 'SampleProvider', tv_type: 'Movie', url: 'https://x/dune' };

describe('event catalogue', () => {
  it.each<[string, (e: EventCatalogue) => void, { event: string; properties: Record<string, unknown> }[]]>([
    ['tab change', (e) => e.tabView('home'), [{ event: '$screen_view', properties: { path: '/home', screen: '/home', tab: 'home' } }]],
    ['details shown', (e) => e.detailsOpened(dune), [
      { event: '$screen_view', properties: { path: '/details', screen: '/details', title: 'Dune', provider: 'SampleProvider', tv_type: 'Movie' } },
      { event: 'details_open', properties: { path: '/details_open', title: 'Dune', provider: 'SampleProvider', tv_type: 'Movie' } },
    ]],
    ['player view with a named episode', (e) => e.playerView(dune, { name: 'Pilot', season: 1, episode: 3 }), [
      { event: '$screen_view', properties: { path: '/player', screen: '/player', title: 'Dune', provider: 'SampleProvider', season: 1, episode: 'Pilot', tv_type: 'Movie' } },
    ]],
    ['player view with an unnamed episode', (e) => e.playerView(dune, { season: 2, episode: 5 }), [
      { event: '$screen_view', properties: { path: '/player', screen: '/player', title: 'Dune', provider: 'SampleProvider', season: 2, episode: 5, tv_type: 'Movie' } },
    ]],
    ['extensions section', (e) => e.pluginsView('installed', 'all'), [{ event: '$screen_view', properties: { path: '/plugins', screen: '/plugins', section: 'installed', tab: 'all' } }]],
    ['downloads filter', (e) => e.downloadsView('completed'), [{ event: '$screen_view', properties: { path: '/downloads', screen: '/downloads', filter: 'completed' } }]],
    ['settings section', (e) => e.settingsView('player'), [{ event: '$screen_view', properties: { path: '/settings', screen: '/settings', section: 'player' } }]],
    ['quick play', (e) => e.videoPlay(dune), [{ event: 'video_play', properties: { path: '/player', title: 'Dune', provider: 'SampleProvider', tv_type: 'Movie' } }]],
    ['player error with a reason', (e) => e.videoError(dune, 'HTTP 403'), [{ event: 'video_error', properties: { path: '/player', title: 'Dune', provider: 'SampleProvider', error: 'HTTP 403' } }]],
    ['player error without a reason', (e) => e.videoError(dune, null), [{ event: 'video_error', properties: { path: '/player', title: 'Dune', provider: 'SampleProvider', error: 'Playback decoding error' } }]],
    ['playback ended', (e) => e.videoEnded(dune, 5399.9), [{ event: 'video_ended', properties: { path: '/player', title: 'Dune', provider: 'SampleProvider', durationSec: 5399 } }]],
    ['search over chosen providers', (e) => e.searchQuery('dune', 12, ['A', 'B']), [{ event: 'search_query', properties: { path: '/search', query: 'dune', results_count: 12, provider: 'A,B' } }]],
    ['search over all providers', (e) => e.searchQuery('dune', 0, []), [{ event: 'search_query', properties: { path: '/search', query: 'dune', results_count: 0, provider: 'all' } }]],
    ['provider chosen', (e) => e.providerSelected('SampleProvider'), [{ event: 'provider_selected', properties: { path: '/plugins', provider: 'SampleProvider' } }]],
    ['watchlist status set', (e) => e.watchlistToggle(dune, 'watching'), [{ event: 'watchlist_toggle', properties: { path: '/watchlist_toggle', title: 'Dune', status: 'watching', provider: 'SampleProvider' } }]],
    ['watchlist entry removed', (e) => e.watchlistToggle(dune, null), [{ event: 'watchlist_toggle', properties: { path: '/watchlist_toggle', title: 'Dune', status: 'removed', provider: 'SampleProvider' } }]],
    ['history item removed', (e) => e.historyRemove(dune), [{ event: 'history_remove', properties: { path: '/history_remove', title: 'Dune', provider: 'SampleProvider' } }]],
    ['history cleared', (e) => e.clearHistory(), [{ event: 'clear_history', properties: { path: '/clear_history' } }]],
    ['random pick', (e) => e.randomItemPick(dune), [{ event: 'random_item_pick', properties: { path: '/random_item_pick', title: 'Dune', provider: 'SampleProvider' } }]],
    ['home refresh', (e) => e.homeRefresh('SampleProvider'), [{ event: 'home_refresh', properties: { path: '/home_refresh', provider: 'SampleProvider' } }]],
    ['category pill', (e) => e.categoryFilter('anime'), [{ event: 'category_filter', properties: { path: '/category_filter', category: 'anime' } }]],
  ])('%s', async (_, fire, expected) => {
    expect(await reported(fire)).toEqual(expected);
  });

  it('leaves out what an item lacks and never throws to the screen', async () => {
    const events = await reported((e) => {
      e.videoPlay({});
      e.historyRemove(null as never);
    });
    expect(events).toEqual([{ event: 'video_play', properties: { path: '/player' } }]);
  });
});
