// The player requests the frame builds itself: a web address typed into the search box, and a
// downloaded file played from the downloads screen.

import type { DownloadInfo, Episode, ExtractorLink, LoadResponse, MediaItem } from '../lib/records';

/** What the frame hands to the player overlay while it is open. */
export interface PlayerSession {
  item: MediaItem;
  episode: Episode;
  links: ExtractorLink[];
  allEpisodes?: Episode[];
  mediaDetails?: LoadResponse;
  /** Seconds to resume at; none starts at the beginning. */
  startTime?: number | null;
}

/** A web address played as is. */
export function directUrlSession(url: string): PlayerSession {
  return {
    item: { name: 'Direct Stream', url, api_name: 'Custom URL', tv_type: 'Movie', score: 9 },
    episode: {
      name: 'Direct Playback',
      season: null,
      episode: 1,
      data: url,
      poster_url: null,
      rating: null,
      description: null,
      release_date: null,
      dub_status: null,
    },
    links: [
      {
        source: 'Direct',
        name: 'Direct Web Stream',
        url,
        referer: '',
        quality: 'Quality1080p',
        is_m3u8: url.includes('.m3u8'),
        is_dash: false,
        headers: {},
      },
    ],
  };
}

type OfflineDownload = Partial<
  Pick<DownloadInfo, 'media_title' | 'parent_id' | 'url' | 'source_api' | 'tv_type' | 'poster_url' | 'episode_title' | 'episode_num' | 'season_num' | 'file_path' | 'status'>
>;

function offlineEpisode(d: OfflineDownload | undefined, data: string, fallbackName: string): Episode {
  const hasNumber = d?.episode_num !== null && d?.episode_num !== undefined;
  return {
    name: d?.episode_title || (hasNumber ? `Episode ${d!.episode_num}` : fallbackName),
    season: d?.season_num ?? 1,
    episode: d?.episode_num ?? 1,
    data,
    poster_url: null,
    rating: null,
    description: null,
    release_date: null,
    dub_status: null,
  };
}

/**
 * A downloaded file: the download's own fields where present, else the display title and the
 * path; the completed downloads of its group become the episode list.
 */
export function offlineSession(
  filePath: string,
  title: string,
  download?: OfflineDownload | null,
  group?: readonly OfflineDownload[] | null,
): PlayerSession {
  const d = download ?? undefined;
  const episode = offlineEpisode(d, filePath, title);
  const allEpisodes =
    group && group.length > 0
      ? group
          .filter((g) => g.status === 'completed')
          .map((g) => offlineEpisode(g, g.file_path ?? '', g.media_title ?? ''))
      : [episode];
  return {
    item: {
      name: d?.media_title || title,
      url: d?.parent_id || d?.url || filePath,
      api_name: d?.source_api || 'Offline',
      tv_type: (d?.tv_type || 'Movie') as MediaItem['tv_type'],
      poster_url: d?.poster_url ?? null,
    },
    episode,
    links: [
      {
        source: 'Offline',
        name: 'Offline Media',
        url: filePath,
        referer: '',
        quality: 'Quality1080p',
        is_m3u8: filePath.endsWith('.m3u8') || filePath.endsWith('.ts'),
        is_dash: false,
        headers: {},
      },
    ],
    allEpisodes,
  };
}
