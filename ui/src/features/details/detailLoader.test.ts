import { beforeEach, describe, expect, it } from 'vitest';
import type { LoadResponse, MediaItem } from '../../lib/records';
import { fetchTitle, fetchWatchData, type CallFn } from './detailLoader';
import {
  CACHE_FRESH_MS,
  detailCache,
  forgetSeason,
  readRememberedSeason,
  readWatchedMarks,
  rememberSeason,
  writeWatchedMarks,
  type KeyValueStorage,
} from './detailStore';

/** A back end that answers from a table and records every call. */
function backend(answers: Record<string, unknown>) {
  const calls: { cmd: string; args: unknown }[] = [];
  const call = ((cmd: string, args: unknown) => {
    calls.push({ cmd, args });
    const answer = answers[cmd];
    if (typeof answer === 'function') return Promise.resolve().then(() => (answer as () => unknown)());
    return answer instanceof Error ? Promise.reject(answer.message) : Promise.resolve(answer);
  }) as CallFn;
  return { call, calls, count: (cmd: string) => calls.filter((c) => c.cmd === cmd).length };
}

function memoryStorage(initial: Record<string, string> = {}): KeyValueStorage & { data: Record<string, string> } {
  const data = { ...initial };
  return {
    data,
    getItem: (k) => (k in data ? data[k] : null),
    setItem: (k, v) => {
      data[k] = v;
    },
    removeItem: (k) => {
      delete data[k];
    },
  };
}

const item: MediaItem = { name: 'Film', url: 'https://p/film', api_name: 'Prov' };
const answer = (name: string) => ({ name, url: 'https://p/film', episodes: [] }) as unknown as LoadResponse;

describe('fetchTitle', () => {
  beforeEach(() => detailCache.clear());

  it('uses a fresh cache entry and asks again once it is 10 minutes old', async () => {
    let now = 1_000_000;
    let version = 1;
    const b = backend({ load_media: () => answer(`v${version++}`), get_media_watch_history: [], get_watch_history: [], get_watchlist: [], get_downloads: [] });
    expect((await fetchTitle(item, false, b.call, () => now)).details?.name).toBe('v1');
    now += CACHE_FRESH_MS - 1;
    expect((await fetchTitle(item, false, b.call, () => now)).details?.name).toBe('v1');
    expect(b.count('load_media')).toBe(1);
    now += 1;
    expect((await fetchTitle(item, false, b.call, () => now)).details?.name).toBe('v2');
    expect(detailCache.get('Prov_https://p/film')).toEqual({ data: answer('v2'), timestamp: now });
    expect((await fetchTitle(item, true, b.call, () => now)).details?.name).toBe('v3');
    expect(b.calls.find((c) => c.cmd === 'load_media')?.args).toEqual({ provider: 'Prov', url: 'https://p/film' });
  });

  it('reads failed lists as empty and reports a details failure with its text', async () => {
    const b = backend({
      load_media: new Error('Failed to load media: engine down'),
      get_media_watch_history: new Error('db'),
      get_watch_history: [{ id: 1 }],
      get_watchlist: new Error('db'),
      get_downloads: null,
    });
    const data = await fetchTitle(item, false, b.call);
    expect(data.details).toBeUndefined();
    expect(data.error).toBe('Failed to load media: engine down');
    expect(data.titleHistory).toEqual([]);
    expect(data.allHistory).toEqual([{ id: 1 }]);
    expect(data.watchlist).toEqual([]);
    expect(data.downloads).toEqual([]);
    expect(detailCache.size).toBe(0);
  });

  it('reads the title history by url and name and the whole history with limit 1000', async () => {
    const b = backend({ get_media_watch_history: [], get_watch_history: [] });
    await fetchWatchData(item, b.call);
    expect(b.calls).toEqual([
      { cmd: 'get_media_watch_history', args: { mediaId: 'https://p/film', title: 'Film' } },
      { cmd: 'get_watch_history', args: { limit: 1000 } },
    ]);
  });
});

describe('detail storage', () => {
  it('merges watched marks into what is stored and ignores malformed text', () => {
    const local = memoryStorage({ reelharbour_watched_episodes: '{"dl-1":true}' });
    expect(writeWatchedMarks({ '1_2': true }, local)).toEqual({ 'dl-1': true, '1_2': true });
    expect(JSON.parse(local.data.reelharbour_watched_episodes)).toEqual({ 'dl-1': true, '1_2': true });
    expect(readWatchedMarks(memoryStorage({ reelharbour_watched_episodes: '{oops' }))).toEqual({});
    expect(readWatchedMarks(memoryStorage({ reelharbour_watched_episodes: '[true]' }))).toEqual({});
    const failing: KeyValueStorage = { getItem: () => null, setItem: () => { throw new Error('full'); }, removeItem: () => {} };
    expect(writeWatchedMarks({ a: true }, failing)).toEqual({ a: true });
  });

  it('remembers a season per title until it is forgotten', () => {
    const session = memoryStorage();
    rememberSeason('https://p/show', 3, session);
    expect(session.data['reelharbour_detail_season_https://p/show']).toBe('3');
    expect(readRememberedSeason('https://p/show', session)).toBe('3');
    forgetSeason('https://p/show', session);
    expect(readRememberedSeason('https://p/show', session)).toBeNull();
  });
});
