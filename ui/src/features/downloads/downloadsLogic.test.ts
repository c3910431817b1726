import { describe, expect, it } from 'vitest';
import {
  applyProgress,
  activeCount,
  buildUrlRequest,
  emptyUrlForm,
  episodeLabel,
  episodesDownloaded,
  escapeAction,
  groupDownloads,
  historyEntryFor,
  isCardSelected,
  itemsBadge,
  mainButtonLabel,
  nextDownload,
  parentIdFromTitle,
  parseEpisodeNumber,
  parseHeaders,
  queueEpisodeLine,
  queueSizeLine,
  rowPlayTitle,
  rowStatusLine,
  rowText,
  selectedBytes,
  sortEpisodes,
  storageSegments,
  toggleCardSelection,
  visibleGroups,
  watchStateOf,
  watchedToggleItem,
} from './downloadsLogic';
import { download, historyItem } from './testFixtures';

describe('groupDownloads', () => {
  it('groups by parent id in list order, taking title, poster and type from the first (newest) download', () => {
    const list = [
      download({ id: 'b', parent_id: 'p', media_title: 'New Name', poster_url: 'new.jpg', tv_type: 'Anime', downloaded_bytes: 300, created_at: 20 }),
      download({ id: 'x', parent_id: '', media_title: 'Loose', downloaded_bytes: 5, created_at: 15, status: 'failed' }),
      download({ id: 'a', parent_id: 'p', media_title: 'Old Name', poster_url: 'old.jpg', tv_type: 'TvSeries', downloaded_bytes: 700, created_at: 30, status: 'paused' }),
    ];
    const groups = groupDownloads(list);
    expect(groups.map((g) => g.parentId)).toEqual(['p', 'x']);
    const [p, x] = groups;
    expect(p).toMatchObject({
      mediaTitle: 'New Name',
      posterUrl: 'new.jpg',
      tvType: 'Anime',
      totalBytes: 1000,
      completedEpisodesCount: 1,
      totalEpisodesCount: 2,
      latestCreatedAt: 30,
    });
    expect(p.episodes.map((d) => d.id)).toEqual(['b', 'a']);
    expect(x).toMatchObject({ mediaTitle: 'Loose', completedEpisodesCount: 0, totalEpisodesCount: 1 });
  });
});

describe('visibleGroups', () => {
  const groups = groupDownloads([
    download({ id: '1', parent_id: 'am', media_title: 'Spirited Away', tv_type: 'AnimeMovie', downloaded_bytes: 50, created_at: 1 }),
    download({ id: '2', parent_id: 'dr', media_title: 'crash landing', tv_type: 'AsianDrama', downloaded_bytes: 500, created_at: 3 }),
    download({ id: '3', parent_id: 'mv', media_title: 'Big Buck Bunny', tv_type: 'Movie', downloaded_bytes: 200, created_at: 2 }),
    download({ id: '4', parent_id: 'an', media_title: 'Attack on Titan', tv_type: 'Anime', downloaded_bytes: 10, created_at: 4 }),
  ]);
  const ids = (filter: Parameters<typeof visibleGroups>[1], search = '', sort: Parameters<typeof visibleGroups>[3] = 'date') =>
    visibleGroups(groups, filter, search, sort).map((g) => g.parentId);

  it('filters by type: an anime movie is both a movie and anime, a drama is a series', () => {
    expect(ids('movies')).toEqual(['mv', 'am']);
    expect(ids('anime')).toEqual(['an', 'am']);
    expect(ids('series')).toEqual(['dr']);
    expect(ids('all')).toHaveLength(4);
  });

  it('searches titles ignoring case, and orders by date, name or size', () => {
    expect(ids('all', 'BUNNY')).toEqual(['mv']);
    expect(ids('all', '   ')).toHaveLength(4);
    expect(ids('all', '', 'date')).toEqual(['an', 'dr', 'mv', 'am']);
    expect(ids('all', '', 'name')).toEqual(['an', 'mv', 'dr', 'am']);
    expect(ids('all', '', 'size')).toEqual(['dr', 'mv', 'am', 'an']);
  });
});

describe('applyProgress', () => {
  const list = [download({ id: 'a', status: 'pending', total_bytes: 900, downloaded_bytes: 0 }), download({ id: 'b' })];
  const progress = {
    id: 'a',
    downloaded_bytes: 300,
    total_bytes: 0,
    speed_bytes_per_sec: 1536,
    formatted_speed: '1.5 KB/s',
    eta_seconds: 4,
    progress_pct: 33.3,
    status: 'downloading' as const,
  };

  it('patches the matching download and keeps a known total when the event has none', () => {
    const next = applyProgress(list, progress);
    expect(next[0]).toMatchObject({ downloaded_bytes: 300, total_bytes: 900, formatted_speed: '1.5 KB/s', eta_seconds: 4, status: 'downloading' });
    expect(next[1]).toBe(list[1]);
    expect(applyProgress(list, { ...progress, total_bytes: 1200 })[0].total_bytes).toBe(1200);
    expect(list[0].status).toBe('pending');
  });

  it('returns the same list for an unknown id', () => {
    expect(applyProgress(list, { ...progress, id: 'zzz' })).toBe(list);
  });

  it('counts pending and downloading downloads for the queue badge', () => {
    expect(activeCount([download({ status: 'pending' }), download({ status: 'downloading' }), download({ status: 'paused' })])).toBe(2);
    expect([itemsBadge(1), itemsBadge(3)]).toEqual(['1 item', '3 items']);
  });
});

describe('storageSegments', () => {
  it.each([
    { bytes: 2, used: 600, total: 1000, want: { downloadsPct: 1, usedPct: 60 } },
    { bytes: 500, used: 1500, total: 1000, want: { downloadsPct: 50, usedPct: 100 } },
    { bytes: 5000, used: 0, total: 1000, want: { downloadsPct: 100, usedPct: 0 } },
    { bytes: 5, used: 5, total: 0, want: { downloadsPct: 1, usedPct: 0 } },
  ])('downloads $bytes / used $used of $total', ({ bytes, used, total, want }) => {
    expect(storageSegments({ reelharbour_download_bytes: bytes, used_space_bytes: used, total_space_bytes: total })).toEqual(want);
  });
});

describe('watch state', () => {
  const ep = download({ id: 'e', parent_id: 'show-1', season_num: 2, episode_num: 3, media_title: 'Sample Show' });

  it('finds the entry of the title and episode, counting missing numbers as 1', () => {
    const other = historyItem({ season_num: 2, episode_num: 4, duration_ms: 10 });
    const match = historyItem({ id: 2, season_num: 2, episode_num: 3, duration_ms: 10 });
    expect(historyEntryFor(ep, [other, match])).toBe(match);
    const firstEp = download({ season_num: 1, episode_num: 1 });
    const noNumbers = historyItem({ id: 3 });
    expect(historyEntryFor(firstEp, [noNumbers])).toBe(noNumbers);
  });

  it('matches the title by media id, file path or by titles containing each other', () => {
    const movie = download({ parent_id: 'p', file_path: '/f.mp4', media_title: 'Big Buck Bunny' });
    expect(historyEntryFor(movie, [historyItem({ media_id: '/f.mp4', title: '' })])).toBeDefined();
    expect(historyEntryFor(movie, [historyItem({ media_id: 'zz', title: '  big buck bunny ' })])).toBeDefined();
    expect(historyEntryFor(movie, [historyItem({ media_id: 'zz', title: 'Big Buck Bunny (2008)' })])).toBeDefined();
    expect(historyEntryFor(movie, [historyItem({ media_id: 'zz', title: 'Other' })])).toBeUndefined();
    expect(historyEntryFor(download({ media_title: '' , parent_id: 'q'}), [historyItem({ media_id: 'zz', title: '' })])).toBeUndefined();
  });

  it.each([
    { name: 'no entry, no mark', entry: null, mark: undefined, want: { watched: false, percent: 0, minutesLeft: 0 } },
    { name: 'no entry, marked', entry: null, mark: true, want: { watched: true, percent: 100, minutesLeft: 0 } },
    { name: 'no entry, unmarked', entry: null, mark: false, want: { watched: false, percent: 0, minutesLeft: 0 } },
    { name: 'zero duration, marked', entry: { position_ms: 0, duration_ms: 0 }, mark: true, want: { watched: true, percent: 100, minutesLeft: 0 } },
    { name: 'half way', entry: { position_ms: 600_000, duration_ms: 1_200_000 }, mark: undefined, want: { watched: false, percent: 50, minutesLeft: 10 } },
    { name: 'just started', entry: { position_ms: 1_000, duration_ms: 1_200_000 }, mark: undefined, want: { watched: false, percent: 1, minutesLeft: 20 } },
    { name: '95 % is watched', entry: { position_ms: 57_000, duration_ms: 60_000 }, mark: undefined, want: { watched: true, percent: 100, minutesLeft: 1 } },
    { name: 'completed flag', entry: { position_ms: 10, duration_ms: 1000, is_completed: true }, mark: undefined, want: { watched: true, percent: 100, minutesLeft: 1 } },
    { name: 'a true mark wins', entry: { position_ms: 10, duration_ms: 100_000 }, mark: true, want: { watched: true, percent: 100, minutesLeft: 0 } },
    { name: 'a false mark keeps the history', entry: { position_ms: 30_000, duration_ms: 100_000 }, mark: false, want: { watched: false, percent: 30, minutesLeft: 2 } },
    { name: 'position past the end', entry: { position_ms: 5_000, duration_ms: 4_000 }, mark: undefined, want: { watched: true, percent: 100, minutesLeft: 0 } },
  ])('$name', ({ entry, mark, want }) => {
    const history = entry ? [historyItem({ season_num: 2, episode_num: 3, ...entry })] : [];
    const marks = mark === undefined ? {} : { e: mark };
    expect(watchStateOf(ep, history, marks)).toEqual(want);
  });

  it('builds the history row of a watched toggle with defaults', () => {
    const loose = download({ id: 'x', parent_id: '', source_api: '', tv_type: '', episode_num: null, season_num: null, episode_title: 'Pilot' });
    expect(watchedToggleItem(loose, true, 42)).toEqual({
      media_id: 'x',
      provider_id: 'Offline',
      title: 'Sample Show',
      poster_url: null,
      tv_type: 'TvSeries',
      episode_num: 1,
      season_num: 1,
      episode_name: 'Pilot',
      position_ms: 100000,
      duration_ms: 100000,
      last_watched_at: 42,
      is_completed: true,
    });
    expect(watchedToggleItem(ep, false, 1)).toMatchObject({ media_id: 'show-1', position_ms: 0, duration_ms: 0, is_completed: false, season_num: 2 });
  });
});

describe('title view', () => {
  const e = (id: string, season: number | null, episode: number | null, extra = {}) =>
    download({ id, season_num: season, episode_num: episode, ...extra });

  it('sorts by season then episode with missing numbers as 1', () => {
    const rows = sortEpisodes([e('c', 2, 1), e('a', null, 3), e('b', 1, 2), e('d', 1, null)]);
    expect(rows.map((d) => d.id)).toEqual(['d', 'b', 'a', 'c']);
  });

  it('picks the first unwatched finished episode as next, else the first finished one', () => {
    const rows = [e('1', 1, 1), e('2', 1, 2, { status: 'downloading' }), e('3', 1, 3)];
    const watched = new Set(['1']);
    const watchOf = (d: { id: string }) => ({ watched: watched.has(d.id), percent: 0, minutesLeft: 0 });
    expect(nextDownload(rows, watchOf)?.id).toBe('3');
    watched.add('3');
    expect(nextDownload(rows, watchOf)?.id).toBe('1');
    expect(nextDownload([e('2', 1, 2, { status: 'failed' })], watchOf)).toBeUndefined();
  });

  it('labels the main button', () => {
    const d = e('1', null, 4, { episode_title: 'The Return' });
    expect(mainButtonLabel(d, { watched: false, percent: 40, minutesLeft: 12 })).toBe('Resume S1:E4 (12m left)');
    expect(mainButtonLabel(d, { watched: false, percent: 99, minutesLeft: 0 })).toBe('Resume S1:E4');
    expect(mainButtonLabel(d, { watched: true, percent: 100, minutesLeft: 0 })).toBe('Play Next: S1:E4 — The Return');
    expect(mainButtonLabel(e('2', 2, 1), { watched: false, percent: 0, minutesLeft: 0 })).toBe('Play Next: S2:E1');
  });

  it('labels rows and the title handed to the player', () => {
    expect(episodeLabel(e('1', 2, 5))).toBe('S2:E5');
    expect(episodeLabel(e('1', 2, null))).toBe('S2:E1');
    expect(episodeLabel(e('1', null, null))).toBe('Episode 1');
    expect(rowText(e('1', 1, 2, { episode_title: 'Two' }))).toBe('S1:E2 Two');
    expect(rowText(e('1', null, 7))).toBe('Episode 7');
    expect(rowPlayTitle('Show', e('1', 1, 2, { episode_title: 'Two' }))).toBe('Show - S1:E2: Two');
    expect(rowPlayTitle('Show', e('1', null, 7))).toBe('Show - Episode 7: ');
  });

  it('calls a movie a movie, even one stored with a season and an episode', () => {
    const old = e('1', 1, 1, { episode_title: 'Film' });
    expect(mainButtonLabel(old, { watched: false, percent: 40, minutesLeft: 12 }, true)).toBe('Resume Movie (12m left)');
    expect(mainButtonLabel(old, { watched: true, percent: 100, minutesLeft: 0 }, true)).toBe('Play Movie');
    expect([episodeLabel(old, true), rowText(old, true), rowPlayTitle('Film', old, true)]).toEqual(['Movie', 'Movie', 'Film']);
    expect([episodesDownloaded(1, true), episodesDownloaded(2, true), episodesDownloaded(1)]).toEqual([
      'Movie Downloaded',
      '2 Files Downloaded',
      '1 Episode Downloaded',
    ]);
  });

  it.each([
    { status: 'completed', total: 2048, got: 100, want: '2.0 KB', failed: false },
    { status: 'completed', total: 0, got: 100, want: '100 B', failed: false },
    { status: 'downloading', total: 2048, got: 1024, speed: '1.5 KB/s', eta: 9, want: '1.0 KB / 2.0 KB • 1.5 KB/s • ETA 9s', failed: false },
    { status: 'downloading', total: 2048, got: 1024, want: '1.0 KB / 2.0 KB', failed: false },
    { status: 'paused', total: 2048, got: 1024, want: 'Paused • 1.0 KB / 2.0 KB', failed: false },
    { status: 'failed', total: 2048, got: 0, want: 'Failed • 0 B / 2.0 KB', failed: true },
    { status: 'pending', total: 2048, got: 0, want: 'Queued • 2.0 KB', failed: false },
  ] as const)('status line of a $status row', ({ status, total, got, want, failed, ...rest }) => {
    const r = rest as { speed?: string; eta?: number };
    const d = download({ status, total_bytes: total, downloaded_bytes: got, formatted_speed: r.speed ?? '', eta_seconds: r.eta ?? 0 });
    expect(rowStatusLine(d)).toEqual({ text: want, failed });
  });

  it('writes the queue lines', () => {
    expect(queueEpisodeLine(download({ episode_title: 'Pilot', season_num: null, episode_num: 3 }))).toBe('S1:E3 • Pilot');
    expect(queueEpisodeLine(download({ episode_title: null }))).toBeNull();
    expect(queueSizeLine(download({ downloaded_bytes: 512, total_bytes: 2048, progress_pct: 25 }))).toBe('512 B / 2.0 KB (25.0%)');
  });
});

describe('selection', () => {
  const [movie, series] = groupDownloads([
    download({ id: 'm1', parent_id: 'm', tv_type: 'Movie', downloaded_bytes: 10 }),
    download({ id: 's1', parent_id: 's', downloaded_bytes: 20 }),
    download({ id: 's2', parent_id: 's', downloaded_bytes: 30 }),
  ]);

  it('toggles a movie card by its download and a series card by all of its downloads', () => {
    let sel = toggleCardSelection(movie, new Set());
    expect([...sel]).toEqual(['m1']);
    expect(isCardSelected(movie, sel)).toBe(true);
    sel = toggleCardSelection(series, new Set(['s1']));
    expect(isCardSelected(series, sel)).toBe(true);
    expect([...sel].sort()).toEqual(['s1', 's2']);
    sel = toggleCardSelection(series, sel);
    expect(sel.size).toBe(0);
    expect(isCardSelected(series, new Set(['s1']))).toBe(false);
  });

  it('sums the downloaded bytes of the selection', () => {
    expect(selectedBytes([...movie.episodes, ...series.episodes], new Set(['m1', 's2']))).toBe(40);
  });
});

describe('URL dialog', () => {
  it('reads headers as a JSON object, else as Name: value lines', () => {
    expect(parseHeaders('')).toBeUndefined();
    expect(parseHeaders('  \n ')).toBeUndefined();
    expect(parseHeaders('{"Referer":"https://a/","X-Token":"t"}')).toEqual({ Referer: 'https://a/', 'X-Token': 't' });
    expect(parseHeaders('Referer: y\nno colon here')).toEqual({ Referer: 'y' });
    expect(parseHeaders('Referer:  https://site.example/path \r\n: nameless\nUser-Agent: UA/1.0')).toEqual({
      Referer: 'https://site.example/path',
      'User-Agent': 'UA/1.0',
    });
    expect(parseHeaders('[1,2]')).toEqual({});
  });

  it('turns JSON header values that are not text into text', () => {
    expect(parseHeaders('{"X-Retry": 3, "X-Debug": true, "X-None": null, "X-List": [1, "a"], "Referer": "r"}')).toEqual({
      'X-Retry': '3',
      'X-Debug': 'true',
      'X-List': '[1,"a"]',
      Referer: 'r',
    });
  });

  it('derives the parent id and the numbers', () => {
    expect(parentIdFromTitle('  Big  Buck Bunny ')).toBe('big-buck-bunny');
    expect(['3', '0', 'abc', '', '-2'].map(parseEpisodeNumber)).toEqual([3, 1, 1, 1, 1]);
  });

  it('builds the start request, leaving out what the form does not give', () => {
    const form = { ...emptyUrlForm(), url: ' https://v.example/a.m3u8 ', title: ' Big  Buck Bunny ' };
    expect(buildUrlRequest(form)).toEqual({
      parent_id: 'big-buck-bunny',
      url: 'https://v.example/a.m3u8',
      source_api: 'DirectStream',
      media_title: 'Big  Buck Bunny',
      tv_type: 'Movie',
    });
    expect(buildUrlRequest({ ...form, type: 'Anime', season: '0', episode: '12', episodeName: ' Finale ', headers: 'Referer: r' })).toEqual({
      parent_id: 'big-buck-bunny',
      url: 'https://v.example/a.m3u8',
      source_api: 'DirectStream',
      media_title: 'Big  Buck Bunny',
      tv_type: 'Anime',
      episode_title: 'Finale',
      season_num: 1,
      episode_num: 12,
      headers: { Referer: 'r' },
    });
    expect(buildUrlRequest({ ...form, url: '   ' })).toBeNull();
    expect(buildUrlRequest({ ...form, title: '' })).toBeNull();
  });
});

describe('escapeAction', () => {
  it.each([
    [{ groupOpen: true, groupSelectMode: true, queueOpen: true, urlDialogOpen: true }, 'leaveGroupSelect'],
    [{ groupOpen: true, groupSelectMode: false, queueOpen: true, urlDialogOpen: true }, 'closeGroup'],
    [{ groupOpen: false, groupSelectMode: true, queueOpen: true, urlDialogOpen: true }, 'closeQueue'],
    [{ groupOpen: false, groupSelectMode: false, queueOpen: false, urlDialogOpen: true }, 'closeUrlDialog'],
    [{ groupOpen: false, groupSelectMode: false, queueOpen: false, urlDialogOpen: false }, null],
  ] as const)('%o → %s', (state, want) => {
    expect(escapeAction(state)).toBe(want);
  });
});
