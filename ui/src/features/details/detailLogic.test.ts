import { describe, expect, it } from 'vitest';
import type { DownloadInfo, Episode, ExtractorLink, LoadResponse, MediaItem, WatchHistoryItem } from '../../lib/records';
import { loadResponse } from './testFixtures';
import {
  alternativeTitle,
  bestLink,
  canDownload,
  displayScore,
  displayYear,
  downloadRequest,
  episodesForDub,
  episodeWatchState,
  findEpisodeDownload,
  formatDuration,
  initialDubStatus,
  dubStatuses,
  initialSeason,
  latestTitleEntry,
  layoutFor,
  namesMatch,
  nextAiringText,
  offlineLink,
  offlineSummary,
  primaryAction,
  seasonLabel,
  seasonList,
  startPosition,
  titleIdentity,
  trailerSource,
  typeLabel,
  visibleEpisodes,
  watchProgressItem,
  watchlistItem,
  applyDownloadProgress,
  playPlan,
  movieEpisode,
} from './detailLogic';

const item: MediaItem = { name: 'Show', url: 'https://p/show', api_name: 'Prov', tv_type: 'TvSeries', poster_url: 'p.jpg' };

function ep(season: number | null, episode: number, extra: Partial<Episode> = {}): Episode {
  return {
    name: null,
    season,
    episode,
    data: `d${season}_${episode}`,
    poster_url: null,
    rating: null,
    description: null,
    release_date: null,
    dub_status: null,
    ...extra,
  };
}

function details(extra: Partial<LoadResponse> = {}): LoadResponse {
  return loadResponse({ name: 'Show', url: 'https://p/show', api_name: 'Prov' }, { poster_url: 'd.jpg', ...extra });
}

function entry(extra: Partial<WatchHistoryItem>): WatchHistoryItem {
  return {
    id: 1,
    media_id: 'https://p/show',
    provider_id: 'Prov',
    title: 'Show',
    poster_url: null,
    episode_num: 1,
    season_num: 1,
    episode_name: null,
    position_ms: 0,
    duration_ms: 0,
    last_watched_at: 1,
    is_completed: false,
    ...extra,
  };
}

function dl(extra: Partial<DownloadInfo>): DownloadInfo {
  return {
    id: 'Prov_https://p/show_s1_e1',
    parent_id: 'https://p/show',
    url: 'https://cdn/x.mp4',
    source_api: 'Prov',
    media_title: 'Show',
    episode_title: null,
    season_num: 1,
    episode_num: 1,
    tv_type: 'TvSeries',
    poster_url: null,
    file_path: '/dl/x.mp4',
    total_bytes: 1000,
    downloaded_bytes: 1000,
    formatted_total: '',
    formatted_downloaded: '',
    status: 'completed',
    error_message: null,
    speed_bytes_per_sec: 0,
    formatted_speed: '',
    eta_seconds: 0,
    progress_pct: 100,
    created_at: 0,
    completed_at: null,
    ...extra,
  };
}

function link(quality: string, url = quality): ExtractorLink {
  return { source: 's', name: 'n', url, referer: 'r', quality: quality as ExtractorLink['quality'], is_m3u8: false, is_dash: false, headers: { A: '1' } };
}

const id = titleIdentity(item, details());

describe('display values', () => {
  it('chooses the layout and the type label by type', () => {
    for (const t of ['Movie', 'AnimeMovie', 'Torrent', 'LiveStream']) expect(layoutFor(t)).toBe('movie');
    for (const t of ['TvSeries', 'Anime', 'OVA', 'Other', undefined]) expect(layoutFor(t)).toBe('series');
    expect(typeLabel('LiveStream', 'movie')).toBe('Live Stream');
    expect(typeLabel('NSFW', 'movie')).toBe('Movie');
    expect(typeLabel('Other', 'series')).toBe('TV Series');
  });

  it('finds the year in the details, the item, the name or the first release date', () => {
    expect(displayYear({ year: 2001 }, details({ year: 1999 }))).toBe(1999);
    expect(displayYear({ year: 2001 }, details())).toBe(2001);
    expect(displayYear({}, details({ name: 'Dune (2021)' }))).toBe(2021);
    expect(displayYear({}, details({ name: 'Film 12021' }))).toBeUndefined();
    expect(displayYear({}, details({ episodes: [ep(1, 1, { release_date: '2019-04-01' })] }))).toBe(2019);
  });

  it('keeps a details score of 0 and falls back to the item', () => {
    expect(displayScore({ score: 7 }, details({ score: 0 }))).toBe(0);
    expect(displayScore({ score: 7 }, details())).toBe(7);
    expect(displayScore({}, details())).toBeUndefined();
  });

  it('writes durations, airing countdowns, season labels and alternative titles', () => {
    expect([formatDuration(135), formatDuration(120), formatDuration(45), formatDuration(0)]).toEqual(['2h 15m', '2h', '45m', undefined]);
    const now = 1_000_000_000_000;
    expect(nextAiringText(5, now / 1000 - 10, now)).toBe('Episode 5 releasing soon!');
    expect(nextAiringText(5, (now + 2 * 86400000 + 3 * 3600000 + 4 * 60000) / 1000, now)).toBe('Episode 5 airs in 2d 3h 4m');
    expect(nextAiringText(5, (now + 86400000 + 60000) / 1000, now)).toBe('Episode 5 airs in 1d 0h 1m');
    expect(nextAiringText(5, (now + 7 * 60000) / 1000, now)).toBe('Episode 5 airs in 7m');
    const names = details({
      season_names: [
        { season: 1, name: 'Arc', display_season: 1 },
        { season: 2, name: 'Finale', display_season: null },
        { season: 3, name: null, display_season: 7 },
      ],
    });
    expect([1, 2, 3, 4].map((s) => seasonLabel(s, names))).toEqual(['Season 1 - Arc', 'Finale', 'Season 7', 'Season 4']);
    expect(alternativeTitle(details({ jap_name: 'Shou', eng_name: 'Show' }))).toBe('Shou');
    expect(alternativeTitle(details({ jap_name: 'Shou', eng_name: 'The Show' }))).toBe('Shou • The Show');
    expect(alternativeTitle(details())).toBeUndefined();
  });
});

describe('seasons, dub statuses and the episode list', () => {
  it('starts on Sub and lists all episodes when none has the selected status', () => {
    const mixed = [ep(1, 1, { dub_status: 'Dubbed' }), ep(1, 2, { dub_status: 'Subbed' }), ep(2, 1)];
    expect(dubStatuses(mixed)).toEqual(['Dubbed', 'Subbed']);
    expect(initialDubStatus(dubStatuses(mixed))).toBe('Subbed');
    expect(episodesForDub(mixed, 'Subbed', true).map((e) => e.data)).toEqual(['d1_2', 'd2_1']);
    const dubbedOnly = [ep(1, 1, { dub_status: 'Dubbed' })];
    expect(initialDubStatus(dubStatuses(dubbedOnly))).toBe('Dubbed');
    expect(episodesForDub(dubbedOnly, 'Subbed', true)).toHaveLength(1);
    expect(seasonList([ep(3, 1), ep(null, 2), ep(3, 2)])).toEqual([1, 3]);
    expect(seasonList([])).toEqual([1]);
  });

  it('searches the selected season by number, "ep n" and name, sorted by number', () => {
    const season = [ep(1, 11), ep(1, 1, { name: 'Pilot' }), ep(1, 10), ep(1, 2, { name: 'Second' }), ep(2, 1)];
    expect(visibleEpisodes(season, 1, '').map((e) => e.episode)).toEqual([1, 2, 10, 11]);
    expect(visibleEpisodes(season, 1, ' 1 ').map((e) => e.episode)).toEqual([1, 10, 11]);
    expect(visibleEpisodes(season, 1, 'SECOND').map((e) => e.episode)).toEqual([2]);
    expect(visibleEpisodes(season, 1, 'episode 2').map((e) => e.episode)).toEqual([2]);
  });

  it('opens on the remembered season, else the latest watched season, else the first episode', () => {
    const eps = [ep(2, 1), ep(3, 1), ep(4, 1)];
    const seasons = seasonList(eps);
    const history = [entry({ season_num: 4, last_watched_at: 50 }), entry({ season_num: 3, last_watched_at: 10 })];
    expect(initialSeason(eps, seasons, '3', [], history, id)).toBe(3);
    expect(initialSeason(eps, seasons, null, [], history, id)).toBe(4);
    expect(initialSeason(eps, seasons, '9', [], history, id)).toBe(4);
    expect(initialSeason(eps, seasons, 'x', [], [], id)).toBe(2);
    // Only title equality counts here, not containment.
    const other = [entry({ media_id: 'elsewhere', title: 'Show Extra', season_num: 3, last_watched_at: 99 })];
    expect(initialSeason(eps, seasons, null, [], other, id)).toBe(2);
  });
});

describe('findEpisodeDownload', () => {
  it('matches by season and number, then by name among several, then by name alone', () => {
    const a = dl({ id: 'a', episode_title: 'The Start' });
    const b = dl({ id: 'b', episode_title: 'Other Cut' });
    expect(findEpisodeDownload(ep(null, 1), [a], id)?.id).toBe('a');
    expect(findEpisodeDownload(ep(1, 1, { name: 'other cut' }), [a, b], id)?.id).toBe('b');
    expect(findEpisodeDownload(ep(1, 1, { name: 'unrelated' }), [a, b], id)?.id).toBe('a');
    const byName = dl({ id: 'c', season_num: 5, episode_num: 9, episode_title: 'Finale Chapter 2' });
    expect(findEpisodeDownload(ep(1, 3, { name: 'Finale Chapter 2' }), [byName], id)?.id).toBe('c');
    expect(findEpisodeDownload(ep(1, 3), [byName], id)).toBeUndefined();
  });

  it('takes only downloads of the title, by parent, id or media title', () => {
    const foreign = dl({ id: 'x', parent_id: 'https://p/other', media_title: 'Other' });
    expect(findEpisodeDownload(ep(1, 1), [foreign], id)).toBeUndefined();
    const byTitle = dl({ id: 'x', parent_id: 'elsewhere', media_title: '  SHOW ' });
    expect(findEpisodeDownload(ep(1, 1), [byTitle], id)?.id).toBe('x');
    const byId = dl({ id: 'Prov_https://p/show_s1_e1', parent_id: 'elsewhere', media_title: 'Renamed' });
    expect(findEpisodeDownload(ep(1, 1), [byId], id)).toBe(byId);
    // A title without a url does not take every download through an empty id test.
    expect(findEpisodeDownload(ep(1, 1), [foreign], titleIdentity({ name: 'Nope' }))).toBeUndefined();
  });

  it('does not let an untitled download or "episode 1" match another episode by name', () => {
    expect(namesMatch('episode 1', 'episode 10')).toBe(false);
    expect(namesMatch('episode 1', 'episode 1 - pilot')).toBe(true);
    expect(namesMatch('', 'pilot')).toBe(false);
    const untitled = dl({ id: 'u', season_num: 2, episode_num: 7, episode_title: null });
    expect(findEpisodeDownload(ep(1, 1, { name: 'Pilot' }), [untitled], id)).toBeUndefined();
  });

  it('counts completed downloads once per episode and applies live progress', () => {
    const list = [
      dl({ id: 'a', total_bytes: 1000 }),
      dl({ id: 'a2', total_bytes: 5000 }),
      dl({ id: 'b', episode_num: 2, total_bytes: 0, downloaded_bytes: 300 }),
      dl({ id: 'c', episode_num: 3, status: 'downloading' }),
    ];
    expect(offlineSummary(list, id)).toEqual({ count: 2, bytes: 1300 });
    const updated = applyDownloadProgress(list, {
      id: 'c',
      downloaded_bytes: 40,
      total_bytes: 0,
      speed_bytes_per_sec: 0,
      formatted_speed: '',
      eta_seconds: 0,
      progress_pct: 4,
      status: 'downloading',
    });
    expect(updated[3]).toMatchObject({ downloaded_bytes: 40, total_bytes: 1000, progress_pct: 4 });
    expect(updated[0]).toBe(list[0]);
  });
});

describe('episodeWatchState and the start position', () => {
  const state = (e: Episode, history: WatchHistoryItem[], marks = {}, download?: DownloadInfo) =>
    episodeWatchState(e, [], history, id, marks, download);

  it('derives percent, completion and minutes left from the entry', () => {
    expect(state(ep(1, 1), [entry({ position_ms: 40 * 60000, duration_ms: 100 * 60000 })])).toEqual({
      isCompleted: false,
      percent: 40,
      remainingMinutes: 60,
      positionMs: 2400000,
      durationMs: 6000000,
    });
    expect(state(ep(1, 1), [entry({ position_ms: 95, duration_ms: 100 })]).isCompleted).toBe(true);
    expect(state(ep(1, 1), [entry({ position_ms: 1, duration_ms: 100000 })]).percent).toBe(1);
    expect(state(ep(1, 1), [entry({ position_ms: 30000, duration_ms: 100000, is_completed: true })]).percent).toBe(100);
    expect(state(ep(1, 1), [entry({ position_ms: 0, duration_ms: 61000 })]).remainingMinutes).toBe(2);
  });

  it('honours watched marks with and without an entry', () => {
    expect(state(ep(1, 2), [], { '1_2': true })).toMatchObject({ isCompleted: true, percent: 100, positionMs: 100000, durationMs: 100000 });
    expect(state(ep(1, 2), [], { '1_2': false }).isCompleted).toBe(false);
    const download = dl({ id: 'dl-7', episode_num: 2 });
    expect(state(ep(1, 2), [], { 'dl-7': true }, download).isCompleted).toBe(true);
    const partial = [entry({ episode_num: 2, position_ms: 10, duration_ms: 100 })];
    expect(state(ep(1, 2), partial, { '1_2': true })).toMatchObject({ isCompleted: true, percent: 100, remainingMinutes: 0, positionMs: 10 });
  });

  it('prefers a numbered entry over a name match and accepts entries under the download path', () => {
    const history = [
      entry({ episode_num: 5, episode_name: 'Pilot', position_ms: 90, duration_ms: 100 }),
      entry({ episode_num: 1, episode_name: 'Something', position_ms: 20, duration_ms: 100 }),
    ];
    expect(state(ep(1, 1, { name: 'Pilot' }), history).percent).toBe(20);
    expect(state(ep(1, 3, { name: 'Pilot' }), history).isCompleted).toBe(false);
    expect(state(ep(1, 3, { name: 'Pilot' }), history).percent).toBe(90);
    const offline = [entry({ media_id: '/dl/x.mp4', title: 'Unrelated', position_ms: 50, duration_ms: 100 })];
    expect(state(ep(1, 1), offline, {}, dl({})).percent).toBe(50);
    expect(state(ep(1, 1), offline).percent).toBe(0);
  });

  it('resumes only past 3 s, unfinished and before 95 %', () => {
    const at = (positionMs: number, durationMs: number, isCompleted = false) =>
      startPosition({ isCompleted, percent: 0, remainingMinutes: 0, positionMs, durationMs });
    expect(at(2400000, 6000000)).toBe(2400);
    expect(at(2000, 6000000)).toBeUndefined();
    expect(at(96000, 100000)).toBeUndefined();
    expect(at(5000, 0)).toBe(5);
    expect(at(5000, 100000, true)).toBeUndefined();
  });
});

describe('primaryAction', () => {
  const movie = details({ tv_type: 'Movie', name: 'Film', url: 'https://p/film', episodes: [] });
  const noDownload = () => undefined;

  it('resumes a movie, with the offline mark when its download is complete', () => {
    const latest = entry({ position_ms: 40 * 60000, duration_ms: 100 * 60000 });
    expect(primaryAction(movie, 'movie', latest, noDownload)).toMatchObject({
      label: 'Resume Movie (60m left)',
      progress: 40,
      offline: false,
      episode: { episode: 1, season: 1, data: 'https://p/film', name: 'Film' },
    });
    expect(primaryAction(movie, 'movie', latest, () => dl({}))?.label).toBe('Resume Movie (60m left • Offline)');
    expect(primaryAction(movie, 'movie', undefined, () => dl({}))?.label).toBe('Play Movie (Offline Ready)');
    expect(primaryAction(movie, 'movie', entry({ position_ms: 99990, duration_ms: 100000 }), noDownload)?.label).toBe(
      'Resume Movie (1m left)',
    );
    expect(primaryAction(movie, 'movie', undefined, () => dl({ status: 'downloading' }))?.label).toBe('Play Movie');
    expect(primaryAction(null, 'movie', undefined, noDownload)).toBeUndefined();
  });

  it('resumes or plays the latest series episode, else the first', () => {
    const show = details({ episodes: [ep(null, 1), ep(2, 4)] });
    expect(primaryAction(show, 'series', entry({ season_num: 2, episode_num: 4, position_ms: 60000, duration_ms: 600000 }), noDownload)).toMatchObject({
      label: 'Resume S2:E4 (9m left)',
      progress: 10,
    });
    expect(primaryAction(show, 'series', entry({ season_num: 2, episode_num: 4, is_completed: true }), () => dl({}))?.label).toBe(
      'Play S2:E4 (Offline Ready)',
    );
    expect(primaryAction(show, 'series', entry({ season_num: 9, episode_num: 9 }), noDownload)?.label).toBe('Play S1:E1');
    expect(primaryAction(details(), 'series', undefined, noDownload)).toBeUndefined();
  });

  it('finds the latest entry of the title by url or title', () => {
    const list = [
      entry({ media_id: 'x', title: 'Other', last_watched_at: 99 }),
      entry({ media_id: 'y', title: 'The Show Returns', last_watched_at: 50 }),
      entry({ last_watched_at: 10 }),
    ];
    expect(latestTitleEntry([], list, id)?.last_watched_at).toBe(50);
    expect(latestTitleEntry([], list, id, false)?.last_watched_at).toBe(10);
  });
});

describe('playing', () => {
  const movieItem: MediaItem = { name: 'Film', url: 'https://p/film', api_name: 'Prov', tv_type: 'Movie' };
  const movie = details({ tv_type: 'Movie', name: 'Film', url: 'https://p/film' });
  const movieId = titleIdentity(movieItem, movie);
  const history = [entry({ media_id: 'https://p/film', title: 'Film', position_ms: 40 * 60000, duration_ms: 100 * 60000 })];

  it('plays a movie watched to 40 % from its finished download at 40 minutes', () => {
    const episode = movieEpisode(movie);
    const download = findEpisodeDownload(episode, [dl({ id: 'm', parent_id: 'https://p/film', media_title: 'Film', file_path: '/dl/Film.mp4' })], movieId);
    const plan = playPlan(download, episodeWatchState(episode, history, [], movieId, {}, download));
    expect(plan).toEqual({ links: [offlineLink('/dl/Film.mp4')], start: 2400 });
  });

  it('finds a movie\'s download by the movie, however its one episode is numbered', () => {
    // Movies are downloaded without season and episode numbers.
    const saved = dl({ id: 'Prov_https://p/film_s1_e1', parent_id: 'https://p/film', media_title: 'Film', tv_type: 'Movie', season_num: null, episode_num: null, file_path: '/dl/Movies/Film/Film.mp4' });
    const numberings: Array<[number | null, number | null]> = [[1, 1], [0, 2023], [null, null], [2, 5]];
    for (const [season, number] of numberings) {
      const film = details({ tv_type: 'Movie', name: 'Film', url: 'https://p/film', episodes: [{ ...ep(season, 1), episode: number }] });
      const episode = movieEpisode(film);
      expect(findEpisodeDownload(episode, [saved], movieId, 'movie'), `S${season}E${number}`).toBe(saved);
      expect(primaryAction(film, 'movie', undefined, (e) => findEpisodeDownload(e, [saved], movieId, 'movie'))).toMatchObject({ label: 'Play Movie (Offline Ready)', offline: true });
    }
    // Of several, the finished one with a file; a movie's download stays the title's own.
    const unfinished = dl({ ...saved, id: 'older', status: 'paused', file_path: null });
    expect(findEpisodeDownload(ep(0, 2023), [unfinished, saved], movieId, 'movie')).toBe(saved);
    expect(findEpisodeDownload(ep(0, 2023), [unfinished], movieId, 'movie')).toBe(unfinished);
    expect(findEpisodeDownload(ep(1, 1), [dl({})], movieId, 'movie')).toBeUndefined();
  });

  it('asks for stream links when the download is not finished, starting from the beginning near the end', () => {
    const episode = movieEpisode(movie);
    const nearEnd = [entry({ media_id: 'https://p/film', position_ms: 96000, duration_ms: 100000 })];
    const download = dl({ parent_id: 'https://p/film', status: 'paused' });
    expect(playPlan(download, episodeWatchState(episode, nearEnd, [], movieId, {}, download))).toEqual({ start: undefined });
  });
});

describe('links and requests', () => {
  it('downloads the first link of the best quality', () => {
    expect(bestLink([link('Auto'), link('Quality720p'), link('Quality4K')])?.quality).toBe('Quality4K');
    expect(bestLink([link('Auto', 'a'), link('Unknown', 'b')])?.url).toBe('a');
    expect(bestLink([link('Quality1080p', 'first'), link('Quality1080p', 'second')])?.url).toBe('first');
    expect(bestLink([])).toBeUndefined();
  });

  it('downloads the best link the download manager can save: never a DASH manifest', () => {
    const dash = (quality: string, url: string, is_dash = true) => ({ ...link(quality, url), is_dash });
    const hls = (quality: string, url: string) => ({ ...link(quality, url), is_m3u8: true });
    // The best-ranked link is DASH (by its flag, or by its address alone): the next one is taken.
    expect(bestLink([dash('Quality4K', 'https://cdn/m'), link('Quality720p', 'https://cdn/f.mp4'), link('Auto', 'https://cdn/a.mp4')])?.url).toBe('https://cdn/f.mp4');
    expect(bestLink([dash('Quality1080p', 'https://cdn/Manifest.MPD?t=1', false), link('Auto', 'https://cdn/a.mp4')])?.url).toBe('https://cdn/a.mp4');
    // An HLS stream is saved segment by segment when its address names the playlist.
    expect(bestLink([dash('Quality4K', 'https://cdn/m.mpd'), hls('Quality1080p', 'https://cdn/master.m3u8?k=1')])?.url).toBe('https://cdn/master.m3u8?k=1');
    expect(bestLink([hls('Quality1080p', 'https://cdn/hls/m3u8/x')])?.url).toBe('https://cdn/hls/m3u8/x');
    // None can be saved: nothing is chosen.
    expect(bestLink([dash('Quality4K', '/stream/lanterns/manifest.mpd'), hls('Quality1080p', 'https://cdn/playlist?id=7')])).toBeUndefined();
    expect(canDownload(link('Quality720p', 'https://cdn/film.mpd.mp4'))).toBe(true);
  });

  it('plays a finished download through one offline link', () => {
    expect(offlineLink('/dl/a.ts')).toMatchObject({ source: 'Offline', name: 'Offline Media', is_m3u8: true, quality: 'Quality1080p' });
    expect(offlineLink('/dl/a.mp4').is_m3u8).toBe(false);
  });

  it('builds the download request', () => {
    const request = downloadRequest(item, details({ name: 'Show Full', tv_type: 'Anime' }), ep(null, 3), link('Quality720p', 'https://cdn/3'));
    expect(request).toEqual({
      id: 'Prov_https://p/show_s1_e3',
      parent_id: 'https://p/show',
      url: 'https://cdn/3',
      source_api: 'Prov',
      media_title: 'Show Full',
      episode_title: 'Episode 3',
      episode_num: 3,
      season_num: 1,
      tv_type: 'Anime',
      poster_url: 'd.jpg',
      headers: { A: '1' },
    });
    expect(downloadRequest({ url: 'u', api_name: 'P', tv_type: 'Cartoon' }, null, ep(2, 1, { name: 'Named' }), link('Auto')).episode_title).toBe('Named');
    expect(downloadRequest({ url: 'u', api_name: 'P' }, null, ep(2, 1), link('Auto'), '/srv/media').custom_download_path).toBe('/srv/media');
  });

  it('sends a movie without season and episode, so it is filed as a movie, under the same id', () => {
    for (const tv_type of ['Movie', 'AnimeMovie', undefined]) {
      const request = downloadRequest({ name: 'Film', url: 'u', api_name: 'P', tv_type }, null, ep(1, 1, { name: 'Film' }), link('Auto'));
      expect([tv_type, request.id, request.tv_type, request.season_num, request.episode_num, request.episode_title]).toEqual([
        tv_type,
        'P_u_s1_e1',
        tv_type ?? 'Movie',
        undefined,
        undefined,
        undefined,
      ]);
    }
  });

  it('builds the watch-progress and watchlist items', () => {
    expect(watchProgressItem(item, details(), ep(null, 2, { name: 'Two' }), true, 77)).toEqual({
      media_id: 'https://p/show',
      provider_id: 'Prov',
      title: 'Show',
      poster_url: 'd.jpg',
      tv_type: 'TvSeries',
      episode_num: 2,
      season_num: 1,
      episode_name: 'Two',
      position_ms: 100000,
      duration_ms: 100000,
      last_watched_at: 77,
      is_completed: true,
    });
    expect(watchProgressItem(item, null, ep(1, 2), false, 1)).toMatchObject({ position_ms: 0, duration_ms: 0, is_completed: false });
    expect(watchlistItem({ ...item, score: 6 }, details({ score: 0 }), 'watching', 5)).toMatchObject({ score: 6, status: 'watching', added_at: 5 });
    expect(watchlistItem({ ...item, score: 6 }, details({ score: 8.1 }), 'dropped', 5).score).toBe(8.1);
  });
});

describe('trailerSource', () => {
  it.each([
    ['https://www.youtube.com/watch?v=abc123&t=10', 'youtube', 'https://www.youtube-nocookie.com/embed/abc123?autoplay=1'],
    ['https://youtu.be/xyz?t=3', 'youtube', 'https://www.youtube-nocookie.com/embed/xyz?autoplay=1'],
    ['https://www.youtube.com/embed/qq', 'youtube', 'https://www.youtube.com/embed/qq'],
    ['https://cdn.example/trailer.mp4', 'video', 'https://cdn.example/trailer.mp4'],
    ['https://notyoutube.com/watch?v=1', 'video', 'https://notyoutube.com/watch?v=1'],
  ])('%s', (address, kind, src) => {
    expect(trailerSource(address)).toEqual({ kind, src });
  });
});
