import { describe, expect, it } from 'vitest';
import { closeDetails, emptyDetails, openDetails, openRecommendation } from './detailStack';
import { countActiveDownloads, countAfterProgress } from './downloadsBadge';
import { searchBoxKeyAction, suppressesDefault, windowKeyAction } from './keys';
import { directUrlSession, offlineSession } from './playerSessions';
import { pickRandom, randomCandidates } from './randomPick';
import { memoryStorage } from './testStorage';
import { readJsonArray, readText, writeJson } from './storage';

describe('downloads badge', () => {
  it('counts downloading and pending records only', () => {
    const statuses = ['downloading', 'pending', 'paused', 'completed', 'failed', 'pending'];
    expect(countActiveDownloads(statuses.map((status) => ({ status })))).toBe(3);
    expect(countActiveDownloads(null)).toBe(0);
  });

  it('a progress event shows at least one', () => {
    expect([countAfterProgress(0), countAfterProgress(3)]).toEqual([1, 3]);
  });
});

describe('window keys', () => {
  it.each([
    [{ key: '/', ctrlKey: false, targetTag: 'BODY' }, 'focus-search'],
    [{ key: '/', ctrlKey: false, targetTag: 'INPUT' }, null],
    [{ key: '/', ctrlKey: false, targetTag: 'textarea' }, null],
    [{ key: 'f', ctrlKey: true, targetTag: 'INPUT' }, 'focus-search'],
    [{ key: 'F', ctrlKey: true, targetTag: 'DIV' }, 'focus-search'],
    [{ key: 'f', ctrlKey: false, targetTag: 'DIV' }, null],
    [{ key: 'Escape', ctrlKey: false, targetTag: 'DIV' }, 'hide-suggestions'],
  ])('%j → %j', (key, expected) => {
    expect(windowKeyAction(key)).toBe(expected);
  });
});

describe('search box keys', () => {
  const shown = { query: 'nar', suggestions: ['a', 'b', 'c'], showSuggestions: true, highlighted: -1 };

  it('arrows wrap at both ends; Arrow Up from none goes to the last', () => {
    expect(searchBoxKeyAction('ArrowUp', shown)).toEqual({ kind: 'highlight', index: 2 });
    expect(searchBoxKeyAction('ArrowUp', { ...shown, highlighted: 0 })).toEqual({ kind: 'highlight', index: 2 });
    expect(searchBoxKeyAction('ArrowUp', { ...shown, highlighted: 2 })).toEqual({ kind: 'highlight', index: 1 });
    expect(searchBoxKeyAction('ArrowDown', shown)).toEqual({ kind: 'highlight', index: 0 });
    expect(searchBoxKeyAction('ArrowDown', { ...shown, highlighted: 2 })).toEqual({ kind: 'highlight', index: 0 });
    expect(suppressesDefault(searchBoxKeyAction('ArrowDown', shown))).toBe(true);
  });

  it('arrows and Escape do nothing while no suggestions are shown', () => {
    expect(searchBoxKeyAction('ArrowDown', { ...shown, showSuggestions: false }).kind).toBe('none');
    expect(searchBoxKeyAction('Escape', { ...shown, suggestions: [] }).kind).toBe('none');
    expect(searchBoxKeyAction('Escape', shown).kind).toBe('hide');
  });

  it('Enter chooses the highlighted suggestion, else plays an address or searches', () => {
    expect(searchBoxKeyAction('Enter', { ...shown, highlighted: 1 })).toEqual({ kind: 'choose', text: 'b' });
    expect(searchBoxKeyAction('Enter', { ...shown, showSuggestions: false, highlighted: 1 })).toEqual({ kind: 'search', query: 'nar' });
    expect(searchBoxKeyAction('Enter', { ...shown, query: '  https://x.test/a.m3u8 ' })).toEqual({
      kind: 'play-url',
      url: 'https://x.test/a.m3u8',
    });
    expect(searchBoxKeyAction('Enter', { ...shown, query: 'http://x.test/v.mp4' }).kind).toBe('play-url');
    expect(searchBoxKeyAction('Enter', { ...shown, query: 'ftp://x' })).toEqual({ kind: 'search', query: 'ftp://x' });
    expect(searchBoxKeyAction('Enter', { ...shown, query: '   ' }).kind).toBe('dismiss');
  });
});

describe('direct and offline playback', () => {
  it('plays a typed address as one direct link', () => {
    const hls = directUrlSession('https://cdn.test/live/index.m3u8?x=1');
    expect(hls.item).toEqual({ name: 'Direct Stream', url: 'https://cdn.test/live/index.m3u8?x=1', api_name: 'Custom URL', tv_type: 'Movie', score: 9 });
    expect(hls.episode).toMatchObject({ name: 'Direct Playback', season: null, episode: 1, data: 'https://cdn.test/live/index.m3u8?x=1' });
    expect(hls.links).toEqual([
      { source: 'Direct', name: 'Direct Web Stream', url: 'https://cdn.test/live/index.m3u8?x=1', referer: '', quality: 'Quality1080p', is_m3u8: true, is_dash: false, headers: {} },
    ]);
    expect(hls.allEpisodes).toBeUndefined();
    expect(hls.mediaDetails).toBeUndefined();
    expect(hls.startTime).toBeUndefined();
    expect(directUrlSession('http://host.test/film.mp4').links[0].is_m3u8).toBe(false);
  });

  it('falls back to the title and the path without a download record', () => {
    const s = offlineSession('/d/film.mp4', 'Film');
    expect(s.item).toEqual({ name: 'Film', url: '/d/film.mp4', api_name: 'Offline', tv_type: 'Movie', poster_url: null });
    expect(s.episode).toMatchObject({ name: 'Film', episode: 1, season: 1, data: '/d/film.mp4' });
    expect(s.links[0]).toMatchObject({ source: 'Offline', name: 'Offline Media', url: '/d/film.mp4', is_m3u8: false });
    expect(s.allEpisodes).toEqual([s.episode]);
    expect(offlineSession('/d/x/index.m3u8', 'X').links[0].is_m3u8).toBe(true);
    expect(offlineSession('/d/x/seg.ts', 'X').links[0].is_m3u8).toBe(true);
  });

  it('uses the download and turns its completed group into episodes', () => {
    const d = {
      media_title: 'Show',
      parent_id: 'show-url',
      url: 'stream-url',
      source_api: 'Prov',
      tv_type: 'TvSeries',
      poster_url: 'p.jpg',
      episode_title: null,
      episode_num: 3,
      season_num: 2,
      file_path: '/d/s2e3.mp4',
      status: 'completed' as const,
    };
    const group = [
      { ...d, episode_num: 1, episode_title: 'Pilot', file_path: '/d/s2e1.mp4' },
      { ...d, episode_num: 2, status: 'failed' as const, file_path: '/d/s2e2.mp4' },
      d,
      { ...d, episode_num: null, season_num: null, media_title: 'Special', file_path: '/d/sp.mp4' },
    ];
    const s = offlineSession('/d/s2e3.mp4', 'Show - S2:E3: ', d, group);
    expect(s.item).toEqual({ name: 'Show', url: 'show-url', api_name: 'Prov', tv_type: 'TvSeries', poster_url: 'p.jpg' });
    expect(s.episode).toMatchObject({ name: 'Episode 3', episode: 3, season: 2, data: '/d/s2e3.mp4' });
    expect(s.allEpisodes!.map((e) => [e.name, e.season, e.episode, e.data])).toEqual([
      ['Pilot', 2, 1, '/d/s2e1.mp4'],
      ['Episode 3', 2, 3, '/d/s2e3.mp4'],
      ['Special', 1, 1, '/d/sp.mp4'],
    ]);
    expect(offlineSession('/d/a', 'T', { ...d, parent_id: '' }).item.url).toBe('stream-url');
  });
});

describe('details back stack', () => {
  it('returns through two recommendations before it closes', () => {
    let s = openDetails(emptyDetails<string>(), 'A');
    s = openRecommendation(s, 'B');
    s = openRecommendation(s, 'C');
    expect(s).toEqual({ item: 'C', stack: ['A', 'B'] });
    let r = closeDetails(s);
    expect([r.state.item, r.closed]).toEqual(['B', false]);
    r = closeDetails(r.state);
    expect([r.state.item, r.closed]).toEqual(['A', false]);
    r = closeDetails(r.state);
    expect(r).toEqual({ state: { item: null, stack: [] }, closed: true });
  });

  it('opening from elsewhere keeps the stack', () => {
    expect(openDetails({ item: 'B', stack: ['A'] }, 'X')).toEqual({ item: 'X', stack: ['A'] });
  });
});

describe('random pick', () => {
  it('keeps items with url and name, one per url, the last seen winning', () => {
    const c = randomCandidates(
      [{ url: 'u1', name: 'One' }, { url: '', name: 'NoUrl' }, { url: 'u2', name: null }],
      [{ url: 'u1', name: 'One again' }, { url: 'u3', name: 'Three' }],
    );
    expect(c).toEqual([{ url: 'u1', name: 'One again' }, { url: 'u3', name: 'Three' }]);
  });

  it('chooses uniformly and nothing from an empty list', () => {
    expect(pickRandom([1, 2, 3], () => 0)).toBe(1);
    expect(pickRandom([1, 2, 3], () => 0.999999)).toBe(3);
    expect(pickRandom([], () => 0.5)).toBeUndefined();
  });
});

describe('frame storage', () => {
  it('reads defaults for missing or malformed values', () => {
    const storage = memoryStorage({ a: 'not json', b: '{"x":1}', c: '["p"]', s: 'Beta' });
    expect(readJsonArray(storage, 'a')).toEqual([]);
    expect(readJsonArray(storage, 'b')).toEqual([]);
    expect(readJsonArray(storage, 'c')).toEqual(['p']);
    expect(readJsonArray(storage, 'missing')).toEqual([]);
    expect(readText(storage, 's')).toBe('Beta');
    expect(readText(null, 's')).toBe('');
  });

  it('writes JSON and surfaces a full storage', () => {
    const storage = memoryStorage({});
    writeJson(storage, 'k', ['a']);
    expect(storage.getItem('k')).toBe('["a"]');
    const full = { getItem: () => null, setItem: () => { throw new Error('QuotaExceededError'); } };
    expect(() => writeJson(full, 'k', [])).toThrow('QuotaExceededError');
  });
});
