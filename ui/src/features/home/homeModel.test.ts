import { describe, expect, it } from 'vitest';
import type { EngineStatus } from '../../lib/records';
import {
  availableCategories,
  boardState,
  catalogToShelfPages,
  chooseEpisode,
  continueWatchingItems,
  continueWatchingProgress,
  discoverItems,
  engineCardText,
  featuredItems,
  findHistoryEntry,
  heroRating,
  heroText,
  homeCacheKey,
  initialShelves,
  isNoProvider,
  libraryHistoryTitles,
  libraryItems,
  libraryShelfTitle,
  libraryStatusChips,
  matchesCategory,
  mergeShelfPage,
  providerArg,
  readHomeCache,
  resumePoint,
  shelfMatchesCategory,
  visibleProviderShelves,
  watchlistChange,
  writeHomeCache,
} from './homeModel';
import { episode, history, item, items, list, MemoryStorage, shelf, watch } from './testFixtures';

describe('provider names', () => {
  it.each([
    ['all', null],
    ['All Extensions', null],
    ['random', 'random'],
    ['Random Aggregator', 'random'],
    ['CineplexBD', 'CineplexBD'],
  ])('%s is sent as %s', (name, sent) => expect(providerArg(name)).toBe(sent));

  it('treats empty and the none names as no provider', () => {
    for (const name of ['', 'none', 'None', 'None (Offline Mode)']) expect(isNoProvider(name)).toBe(true);
    expect(isNoProvider('NONE')).toBe(false);
  });
});

describe('home cache', () => {
  it('keys by the trimmed, lower-cased name and keeps the first 10 shelves', () => {
    const storage = new MemoryStorage();
    const shelves = Array.from({ length: 12 }, (_, i) => shelf(`S${i}`, [item(`u${i}`)]));
    writeHomeCache(storage, '  MyProv ', shelves);
    expect([...storage.values.keys()]).toEqual(['reelharbour_cached_home_myprov']);
    expect(homeCacheKey('  MyProv ')).toBe('reelharbour_cached_home_myprov');
    expect(readHomeCache(storage, 'myprov')?.map((s) => s.list.name)).toEqual(shelves.slice(0, 10).map((s) => s.list.name));
  });

  it('ignores corrupt, empty and malformed cache text and a full storage', () => {
    const storage = new MemoryStorage();
    for (const text of ['{not json', '[]', '{"list":1}', '[{"list":{"name":"x"}}]', '"text"']) {
      storage.values.set(homeCacheKey('p'), text);
      expect(readHomeCache(storage, 'p')).toBeNull();
    }
    storage.failWrites = true;
    expect(() => writeHomeCache(storage, 'p', [shelf('A', [item('a')])])).not.toThrow();
  });

  it('starts from the stored selection when none is given, and empty for no provider', () => {
    const storage = new MemoryStorage();
    writeHomeCache(storage, 'Stored', [shelf('A', [item('a')])]);
    expect(initialShelves(storage, '')).toEqual([]);
    storage.values.set('reelharbour_selected_extension', 'Stored');
    expect(initialShelves(storage, '').map((s) => s.list.name)).toEqual(['A']);
    expect(initialShelves(storage, 'Other')).toEqual([]);
    expect(initialShelves(storage, 'none')).toEqual([]);
  });
});

describe('shelf answers', () => {
  it('gives catalogue lists of 10 or more a next page', () => {
    const pages = catalogToShelfPages([list('Ten', items('t', 10)), list('Nine', items('n', 9))]);
    expect(pages.map((p) => [p.current_page, p.has_next])).toEqual([
      [1, true],
      [1, false],
    ]);
  });

  it('appends only new items and keeps a next page only when something was added', () => {
    const start = shelf('S', [item('a'), item('b')], true);
    const grown = mergeShelfPage(start, shelf('S', [item('b'), item('c')], true, 2), 2);
    expect(grown.list.list.map((i) => i.url)).toEqual(['a', 'b', 'c']);
    expect([grown.current_page, grown.has_next]).toEqual([2, true]);
    const stale = mergeShelfPage(grown, shelf('S', [item('a'), item('c')], true, 3), 3);
    expect([stale.list.list.length, stale.current_page, stale.has_next]).toEqual([3, 3, false]);
    expect(mergeShelfPage(start, shelf('S', [item('z')], false), 2).has_next).toBe(false);
  });

  it('features the first 8 distinct items with posters across shelves', () => {
    const shelves = [
      shelf('Continue Watching', [item('cw'), item('noposter', { poster_url: null })]),
      shelf('A', [item('cw'), ...items('a', 10)]),
    ];
    expect(featuredItems(shelves).map((i) => i.url)).toEqual(['cw', 'a0', 'a1', 'a2', 'a3', 'a4', 'a5', 'a6']);
  });
});

describe('categories', () => {
  it.each([
    ['Movies', 'AnimeMovie', true],
    ['Movies', 'TvSeries', false],
    ['Anime', 'AnimeMovie', true],
    ['Anime', 'OVA', true],
    ['Livestreams', 'Live', true],
    ['Others', 'Others', true],
    ['Asian Dramas', 'Anime', false],
    ['All', 'Torrent', true],
    ['Unknown id', 'Movie', true],
  ])('%s matches an item of type %s: %s', (category, type, expected) => {
    expect(matchesCategory({ tv_type: type as never }, category)).toBe(expected);
  });

  it('an item without a type matches only All', () => {
    expect(matchesCategory({}, 'Movies')).toBe(false);
    expect(matchesCategory({}, 'All')).toBe(true);
  });

  it('matches a shelf by a keyword of its name, else by its items', () => {
    expect(shelfMatchesCategory(shelf('Popular K-Drama', [item('a', { tv_type: 'Movie' })]), 'Asian Dramas')).toBe(true);
    expect(shelfMatchesCategory(shelf('Trending', [item('a', { tv_type: 'Movie' })]), 'Asian Dramas')).toBe(false);
    expect(shelfMatchesCategory(shelf('Trending', [item('a', { tv_type: 'AsianDrama' })]), 'Asian Dramas')).toBe(true);
    expect(shelfMatchesCategory(shelf('18+ Picks', []), 'NSFW')).toBe(true);
  });

  it('offers every category when no type is known', () => {
    expect(availableCategories('Prov', [], [])).toHaveLength(11);
  });

  it('offers All and the categories of the types and shelf names present', () => {
    const ext = { id: 'p', name: 'Prov', supported_types: ['Movie'] } as never;
    const other = { id: 'o', name: 'Other', supported_types: ['Anime'] } as never;
    const shelves = [shelf('Live TV', [item('a', { tv_type: 'Movie' })])];
    expect(availableCategories('Prov', [ext, other], shelves).map((c) => c.id)).toEqual(['All', 'Movies', 'Livestreams']);
    // "all" collects every extension's types.
    expect(availableCategories('all', [ext, other], []).map((c) => c.id)).toEqual(['All', 'Movies', 'Anime']);
    // Only movies known: the bar would show All and Movies; a provider without anime drops Anime.
    expect(availableCategories('Prov', [ext], []).some((c) => c.id === 'Anime')).toBe(false);
  });

  it('draws provider shelves without Continue Watching and empty lists, narrowed to the category', () => {
    const shelves = [
      shelf('Continue Watching', [item('cw')]),
      shelf('Mixed', [item('m', { tv_type: 'Movie' }), item('s', { tv_type: 'TvSeries' })]),
      shelf('Empty', []),
      shelf('Movie Night', [item('x', { tv_type: 'TvSeries' })]),
    ];
    expect(visibleProviderShelves(shelves, 'All').map((s) => s.shelf.list.name)).toEqual(['Mixed', 'Movie Night']);
    const movies = visibleProviderShelves(shelves, 'Movies');
    expect(movies.map((s) => [s.shelf.list.name, s.items.map((i) => i.url)])).toEqual([
      ['Mixed', ['m']],
      // Matched by its name; none of its items matches, so all of them show.
      ['Movie Night', ['x']],
    ]);
  });
});

describe('Continue Watching', () => {
  it('continues entries past 10 seconds that are not completed, one per title', () => {
    const rows = [
      history({ media_id: 'a', title: 'A', position_ms: 10000 }),
      history({ media_id: 'b', title: 'B', position_ms: 10001, episode_num: 3, season_num: 2 }),
      history({ media_id: 'c', title: 'C', is_completed: true }),
      history({ media_id: 'b2', title: ' b ' }),
      history({ media_id: ' B', title: 'Other' }),
      history({ media_id: '', title: '' }),
      history({ media_id: 'd', title: 'D' }),
    ];
    const out = continueWatchingItems(rows);
    expect(out.map((i) => i.url)).toEqual(['b', 'd']);
    expect(out[0]).toMatchObject({ name: 'B', api_name: 'Prov', tv_type: 'TvSeries', season: 2, episode: 3, latest_episode: 3 });
    expect(out[1].tv_type).toBe('Movie');
  });

  it('takes progress from the newest entry of each media id', () => {
    const map = continueWatchingProgress([
      history({ media_id: 'a', position_ms: 30, duration_ms: 120 }),
      history({ media_id: 'a', position_ms: 60, duration_ms: 120 }),
      history({ media_id: 'z', position_ms: 30, duration_ms: 0 }),
      history({ media_id: 'z', position_ms: 30, duration_ms: 60 }),
    ]);
    expect(map).toEqual({ a: 25 });
  });

  it('the library history keeps completed and barely started titles', () => {
    const rows = [history({ media_id: 'a', title: 'A', is_completed: true }), history({ media_id: 'b', title: 'B', position_ms: 0 })];
    expect(libraryHistoryTitles(rows).map((r) => r.media_id)).toEqual(['a', 'b']);
    expect(continueWatchingItems(rows)).toEqual([]);
  });
});

describe('My Library', () => {
  const watchlist = [
    watch({ media_id: 'a', status: 'completed', tv_type: '' }),
    watch({ media_id: 'b', status: 'watching' }),
    watch({ media_id: 'c', status: 'completed' }),
  ];

  it('filters by status and maps entries to items', () => {
    expect(libraryItems(watchlist, 'completed').map((i) => [i.url, i.tv_type])).toEqual([
      ['a', 'Movie'],
      ['c', 'Movie'],
    ]);
    expect(libraryItems(watchlist, 'all')).toHaveLength(3);
  });

  it('offers All and the statuses in use, in table order', () => {
    expect(libraryStatusChips(watchlist).map((c) => c.label)).toEqual(['All (3)', 'Watching (1)', 'Completed (2)']);
    expect(libraryShelfTitle('all')).toBe('My Library (All)');
    expect(libraryShelfTitle('plan_to_watch')).toBe('My Library (plan to watch)');
  });

  it('choosing the status an entry already has, or none, removes it', () => {
    const it1 = { url: 'a', name: 'A', api_name: 'P', tv_type: 'Anime' as const, score: 7 };
    expect(watchlistChange(it1, 'completed', watchlist, 5)).toEqual({ kind: 'remove', mediaId: 'a' });
    expect(watchlistChange(it1, null, watchlist, 5)).toEqual({ kind: 'remove', mediaId: 'a' });
    expect(watchlistChange(it1, 'dropped', watchlist, 5)).toEqual({
      kind: 'set',
      item: { media_id: 'a', provider_id: 'P', title: 'A', poster_url: null, tv_type: 'Anime', status: 'dropped', score: 7, added_at: 5 },
    });
  });
});

describe('quick play', () => {
  const eps = [episode(1, 1), episode(1, 3), episode(2, 1), episode(2, 3), episode(2, 4)];

  it('finds the history entry by media id or by title', () => {
    const rows = [history({ media_id: 'x', title: ' The Show ' }), history({ media_id: 'u', title: 'Else' })];
    expect(findHistoryEntry(rows, { url: 'u', name: 'nothing' })?.media_id).toBe('u');
    expect(findHistoryEntry(rows, { url: 'other', name: 'the show' })?.media_id).toBe('x');
    expect(findHistoryEntry([history({ media_id: 'x', title: '' })], { url: 'y', name: '' })).toBeUndefined();
  });

  it('moves past a completed episode when the next one exists, else replays it, else starts at the first', () => {
    const done = history({ season_num: 2, episode_num: 3, is_completed: true });
    expect(chooseEpisode(done, eps)?.data).toBe('data-2-4');
    expect(chooseEpisode(done, eps.slice(0, 4))?.data).toBe('data-2-3');
    expect(chooseEpisode(done, [episode(1, 1), episode(1, 2)])?.data).toBe('data-1-1');
    expect(chooseEpisode(undefined, eps)?.data).toBe('data-1-1');
    expect(chooseEpisode(done, [])).toBeUndefined();
  });

  it('resumes an unfinished episode in its own season only', () => {
    const entry = history({ season_num: 2, episode_num: 3, position_ms: 50000, duration_ms: 100000 });
    const chosen = chooseEpisode(entry, eps)!;
    expect(chosen.data).toBe('data-2-3');
    expect(resumePoint(entry, chosen)).toBe(50);
    expect(resumePoint(entry, episode(1, 3))).toBeUndefined();
  });

  it.each([
    ['at 3 s', { position_ms: 3000 }, undefined],
    ['past 95 %', { position_ms: 96000 }, undefined],
    ['unknown duration', { position_ms: 96000, duration_ms: 0 }, 96],
    ['completed', { is_completed: true }, undefined],
  ])('resume point %s', (_label, fields, expected) => {
    const entry = history({ episode_num: 1, season_num: null, position_ms: 50000, duration_ms: 100000, ...fields });
    expect(resumePoint(entry, episode(null, 1))).toBe(expected);
  });
});

describe('hero', () => {
  it('rates an unscored title 8.4 in amber', () => {
    expect(heroRating(null)).toEqual({ text: '8.4', color: '#eda009', background: '#eda00925', border: '#eda00980' });
    expect(heroRating(0).text).toBe('8.4');
    expect(heroRating(4.9).color).toBe('#eb2f2f');
    expect(heroRating(8.4).color).toBe('#3bb33b');
  });

  it('falls back to the slide for backdrop, text and chips', () => {
    const slide = item('a', { name: 'Alpha', tv_type: 'AsianDrama', year: 2020, api_name: 'Prov' });
    expect(heroText(slide, undefined)).toEqual({
      backdrop: 'https://img/a.jpg',
      plot: 'Experience Alpha in ultra-crisp resolution. Stream instantly with hardware-accelerated Reelharbour playback (libmpv with VA-API, VDPAU or NVDEC decoding).',
      before: ['2020', 'Asian Drama', '4K UHD'],
      after: ['Prov'],
    });
    const details = { year: 2021, plot: 'P', background_poster_url: 'bg', duration_minutes: 95, tags: ['a', 'b', 'c', 'd'] } as never;
    expect(heroText({ ...slide, quality: 'HD' }, details)).toEqual({
      backdrop: 'bg',
      plot: 'P',
      before: ['2021', 'Asian Drama', '95m', 'HD'],
      after: ['a', 'b', 'c', 'Prov'],
    });
  });
});

describe('board states', () => {
  const base = {
    extensionsLoading: false,
    extensionCount: 2,
    shelfCount: 0,
    loadingShelves: false,
    continueWatchingCount: 0,
    watchlistCount: 0,
    engineStatus: null,
  };
  const unhealthy = { is_healthy: false, engine_jar_found: true, java_found: true, error: null } as EngineStatus;

  it('shows the first state that applies', () => {
    expect(boardState({ ...base, extensionsLoading: true, extensionCount: 0 })).toBe('initializing');
    expect(boardState({ ...base, extensionCount: 0 })).toBe('no-extensions');
    expect(boardState({ ...base, loadingShelves: true })).toBe('skeleton');
    expect(boardState({ ...base, engineStatus: unhealthy })).toBe('engine');
    expect(boardState({ ...base, engineStatus: { ...unhealthy, is_healthy: true } })).toBe('no-media');
    expect(boardState({ ...base, watchlistCount: 1, engineStatus: unhealthy })).toBe('board');
  });

  it('explains the engine by what is missing', () => {
    expect(engineCardText({ ...unhealthy, engine_jar_found: false }).heading).toBe('Engine Component Missing (engine.jar)');
    expect(engineCardText({ ...unhealthy, java_found: false })).toMatchObject({ heading: 'Java 17+ Runtime Required', offerJava: true });
    expect(engineCardText({ ...unhealthy, error: 'boom' })).toMatchObject({ heading: 'Extension Engine Offline', text: 'boom' });
  });
});

describe('discover', () => {
  it('lists each url once at its first shelf and filters by the exact type', () => {
    const shelves = [
      shelf('A', [item('x', { tv_type: 'Movie' }), item('y', { tv_type: 'AnimeMovie' })]),
      shelf('B', [item('z', { tv_type: 'Movie' }), item('x', { tv_type: 'Movie' })]),
    ];
    expect(discoverItems(shelves, 'All').map((i) => i.url)).toEqual(['x', 'y', 'z']);
    expect(discoverItems(shelves, 'Movie').map((i) => i.url)).toEqual(['x', 'z']);
  });
});
