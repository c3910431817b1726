// Records for the downloads screen's tests.

import type { DownloadInfo, StorageDiskInfo, WatchHistoryItem } from '../../lib/records';

export function download(overrides: Partial<DownloadInfo> = {}): DownloadInfo {
  return {
    id: 'd1',
    parent_id: 'show-1',
    url: 'https://cdn.example/v.mp4',
    source_api: 'SampleProvider',
    media_title: 'Sample Show',
    episode_title: null,
    season_num: null,
    episode_num: null,
    tv_type: 'TvSeries',
    poster_url: null,
    file_path: '/downloads/Sample Show/e1.mp4',
    total_bytes: 1000,
    downloaded_bytes: 1000,
    formatted_total: '1000 B',
    formatted_downloaded: '1000 B',
    status: 'completed',
    error_message: null,
    speed_bytes_per_sec: 0,
    formatted_speed: '',
    eta_seconds: 0,
    progress_pct: 100,
    created_at: 1_000,
    completed_at: null,
    ...overrides,
  };
}

export function historyItem(overrides: Partial<WatchHistoryItem> = {}): WatchHistoryItem {
  return {
    id: 1,
    media_id: 'show-1',
    provider_id: 'SampleProvider',
    title: 'Sample Show',
    poster_url: null,
    episode_num: null,
    season_num: null,
    episode_name: null,
    position_ms: 0,
    duration_ms: 0,
    last_watched_at: 0,
    is_completed: false,
    ...overrides,
  };
}

export function storageInfo(overrides: Partial<StorageDiskInfo> = {}): StorageDiskInfo {
  return {
    total_space_bytes: 1000,
    available_space_bytes: 400,
    used_space_bytes: 600,
    reelharbour_download_bytes: 2,
    formatted_total: '1000 B',
    formatted_available: '400 B',
    formatted_used: '600 B',
    formatted_reelharbour: '2 B',
    download_path: '/downloads',
    ...overrides,
  };
}
