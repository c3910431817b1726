// What the details screen keeps between openings: the page-wide details cache, the watched
// marks in local storage (shared with the downloads screen) and the remembered season in
// session storage. Storage is passed in so tests can use a small in-memory object.

import type { LoadResponse, MediaItem } from '../../lib/records';
import type { WatchedMarks } from './detailLogic';

/** How long cached details count as fresh. */
export const CACHE_FRESH_MS = 600000;

export interface CacheEntry {
  data: LoadResponse;
  /** When the details arrived, in milliseconds. */
  timestamp: number;
}

/** One cache for the whole page; entries are never removed. */
export const detailCache = new Map<string, CacheEntry>();

export function cacheKey(item: MediaItem): string {
  return `${item.api_name ?? ''}_${item.url ?? ''}`;
}

export function isFresh(entry: CacheEntry | undefined, now: number): entry is CacheEntry {
  return !!entry && now - entry.timestamp < CACHE_FRESH_MS;
}

/** The part of the Web Storage interface used here. */
export type KeyValueStorage = Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;

export const WATCHED_MARKS_KEY = 'reelharbour_watched_episodes';
const SEASON_KEY_PREFIX = 'reelharbour_detail_season_';

function pageStorage(kind: 'localStorage' | 'sessionStorage'): KeyValueStorage | undefined {
  try {
    return typeof window === 'undefined' ? undefined : window[kind];
  } catch {
    return undefined;
  }
}

/** The watched marks; missing or malformed text reads as no marks. */
export function readWatchedMarks(storage = pageStorage('localStorage')): WatchedMarks {
  try {
    const parsed: unknown = JSON.parse(storage?.getItem(WATCHED_MARKS_KEY) ?? '{}');
    return parsed && typeof parsed === 'object' && !Array.isArray(parsed) ? (parsed as WatchedMarks) : {};
  } catch {
    return {};
  }
}

/** Sets marks over what is stored now (the downloads screen writes the same object); a failed write is ignored. */
export function writeWatchedMarks(updates: WatchedMarks, storage = pageStorage('localStorage')): WatchedMarks {
  const marks = { ...readWatchedMarks(storage), ...updates };
  try {
    storage?.setItem(WATCHED_MARKS_KEY, JSON.stringify(marks));
  } catch {
    // The marks still hold for this page.
  }
  return marks;
}

export function readRememberedSeason(url: string, storage = pageStorage('sessionStorage')): string | null {
  try {
    return storage?.getItem(SEASON_KEY_PREFIX + url) ?? null;
  } catch {
    return null;
  }
}

export function rememberSeason(url: string, season: number, storage = pageStorage('sessionStorage')): void {
  try {
    storage?.setItem(SEASON_KEY_PREFIX + url, String(season));
  } catch {
    // Only a convenience.
  }
}

export function forgetSeason(url: string, storage = pageStorage('sessionStorage')): void {
  try {
    storage?.removeItem(SEASON_KEY_PREFIX + url);
  } catch {
    // Only a convenience.
  }
}
