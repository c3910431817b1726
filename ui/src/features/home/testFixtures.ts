// Small builders of records for the home feature's tests.

import type { Episode, HomePageList, SearchResponse, ShelfPage, WatchHistoryItem, WatchlistItem } from '../../lib/records';
import type { KeyValueStorage } from './homeModel';

export function item(url: string, fields: Partial<SearchResponse> = {}): SearchResponse {
  return {
    name: url.toUpperCase(),
    url,
    api_name: 'Prov',
    tv_type: 'Movie',
    poster_url: `https://img/${url}.jpg`,
    year: null,
    score: null,
    dub_status: null,
    latest_episode: null,
    quality: null,
    season: null,
    episode: null,
    ...fields,
  };
}

export function list(name: string, items: SearchResponse[]): HomePageList {
  return { name, list: items, is_horizontal: false };
}

export function shelf(name: string, items: SearchResponse[], hasNext = false, page = 1): ShelfPage {
  return { list: list(name, items), current_page: page, has_next: hasNext };
}

export function items(prefix: string, n: number, fields: Partial<SearchResponse> = {}): SearchResponse[] {
  return Array.from({ length: n }, (_, i) => item(`${prefix}${i}`, fields));
}

let nextId = 1;
export function history(fields: Partial<WatchHistoryItem> = {}): WatchHistoryItem {
  return {
    id: nextId++,
    media_id: 'm1',
    provider_id: 'Prov',
    title: 'Title',
    poster_url: null,
    episode_num: null,
    season_num: null,
    episode_name: null,
    position_ms: 60000,
    duration_ms: 120000,
    last_watched_at: 0,
    is_completed: false,
    ...fields,
  };
}

export function watch(fields: Partial<WatchlistItem> = {}): WatchlistItem {
  return {
    id: nextId++,
    media_id: 'w1',
    provider_id: 'Prov',
    title: 'Watched',
    poster_url: null,
    tv_type: 'Movie',
    status: 'watching',
    score: null,
    added_at: 0,
    ...fields,
  };
}

export function episode(season: number | null, n: number): Episode {
  return {
    name: `S${season}E${n}`,
    season,
    episode: n,
    data: `data-${season}-${n}`,
    poster_url: null,
    rating: null,
    description: null,
    release_date: null,
    dub_status: null,
  };
}

/** An in-memory local storage; `failWrites` makes every write throw like a full storage. */
export class MemoryStorage implements KeyValueStorage {
  values = new Map<string, string>();
  failWrites = false;
  getItem(key: string): string | null {
    return this.values.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    if (this.failWrites) throw new Error('QuotaExceededError');
    this.values.set(key, value);
  }
}
