// Reading a title's details and the user's data about it from the back end. The command
// function is a parameter so the rules (cache freshness, lists that count as empty on failure)
// can be tested against a recording stand-in; the screen passes the real `call`.

import { call as bridgeCall, type Commands } from '../../lib/commands';
import type { DownloadInfo, LoadResponse, MediaItem, WatchHistoryItem, WatchlistItem } from '../../lib/records';
import { cacheKey, detailCache, isFresh } from './detailStore';

export type CallFn = <K extends keyof Commands>(cmd: K, args: Commands[K]['args']) => Promise<Commands[K]['result']>;

export const defaultCall: CallFn = bridgeCall;

/** The full history read for watched states. */
export const HISTORY_LIMIT = 1000;

/** The text of an error value (the back end rejects with plain strings). */
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

async function orEmpty<T>(request: Promise<T[]>): Promise<T[]> {
  try {
    const answer = await request;
    return Array.isArray(answer) ? answer : [];
  } catch {
    return [];
  }
}

export interface WatchData {
  titleHistory: WatchHistoryItem[];
  allHistory: WatchHistoryItem[];
}

/** The title's history entries and the whole recent history; failures read as empty lists. */
export async function fetchWatchData(item: MediaItem, call: CallFn = defaultCall): Promise<WatchData> {
  const [titleHistory, allHistory] = await Promise.all([
    orEmpty(call('get_media_watch_history', { mediaId: item.url ?? '', title: item.name ?? null })),
    orEmpty(call('get_watch_history', { limit: HISTORY_LIMIT })),
  ]);
  return { titleHistory, allHistory };
}

export interface TitleData extends WatchData {
  /** The details, or none when `load_media` failed. */
  details?: LoadResponse;
  /** The failure of `load_media`, when it failed. */
  error?: string;
  watchlist: WatchlistItem[];
  downloads: DownloadInfo[];
}

/**
 * Reads everything the screen shows. The details come from a fresh cache entry unless the
 * load is forced; otherwise from `load_media`, whose answer is cached with the time `now()`.
 */
export async function fetchTitle(
  item: MediaItem,
  forced: boolean,
  call: CallFn = defaultCall,
  now: () => number = Date.now,
): Promise<TitleData> {
  const key = cacheKey(item);
  const entry = detailCache.get(key);
  const detailsRequest: Promise<LoadResponse> =
    !forced && isFresh(entry, now())
      ? Promise.resolve(entry.data)
      : call('load_media', { provider: item.api_name ?? '', url: item.url ?? '' }).then((data) => {
          detailCache.set(key, { data, timestamp: now() });
          return data;
        });
  const [details, watch, watchlist, downloads] = await Promise.all([
    detailsRequest.then(
      (data) => ({ data, error: undefined }),
      (error: unknown) => ({ data: undefined, error: errorText(error) }),
    ),
    fetchWatchData(item, call),
    orEmpty(call('get_watchlist', {})),
    orEmpty(call('get_downloads', {})),
  ]);
  return { details: details.data, error: details.error, ...watch, watchlist, downloads };
}
