// Records for the details screen's tests.

import type { Episode, LoadResponse, MediaItem } from '../../lib/records';
import { detailCache } from './detailStore';

export function episode(season: number, episode: number, extra: Partial<Episode> = {}): Episode {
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

/** A title's details with every field empty but the item's name, address and provider. */
export function loadResponse(item: Pick<MediaItem, 'name' | 'url' | 'api_name'>, extra: Partial<LoadResponse> = {}) {
  return {
    name: item.name,
    url: item.url,
    api_name: item.api_name,
    tv_type: 'TvSeries',
    poster_url: null,
    background_poster_url: null,
    plot: null,
    year: null,
    duration_minutes: null,
    tags: [],
    cast: [],
    episodes: [],
    recommendations: [],
    trailers: [],
    sync_ids: {},
    score: null,
    content_rating: null,
    coming_soon: null,
    season_names: null,
    next_airing: null,
    show_status: null,
    synonyms: null,
    eng_name: null,
    jap_name: null,
    ...extra,
  } as LoadResponse;
}

/** Puts a title's details in the cache as if just loaded, so the screen shows them without a load. */
export function cacheDetails(item: MediaItem, extra: Partial<LoadResponse>) {
  const data = loadResponse(item, extra);
  detailCache.set(`${item.api_name}_${item.url}`, { data, timestamp: Date.now() });
}
