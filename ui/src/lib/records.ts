// The records the front-end exchanges with the back end, field for field as the back end writes
// and reads them (snake_case keys). Conventions:
// - `T | null`: the back end always writes the key and writes null when there is no value.
// - `key?: T | null`: the key may be left out (or be null) when the front-end sends the record.
// - Enumerations are string-literal unions; the `to...` helpers apply the back end's own
//   fall-backs to text that arrives from elsewhere (settings, local storage, old rows).

// ── Catalogue enumerations ───────────────────────────────────────────────────────────────────

export const TV_TYPES = [
  'Movie',
  'TvSeries',
  'Anime',
  'AnimeMovie',
  'AsianDrama',
  'Cartoon',
  'Documentary',
  'LiveStream',
  'Torrent',
  'NSFW',
  'Other',
] as const;
/** A title's media kind; any other text reads as "Other". */
export type TvType = (typeof TV_TYPES)[number];

export const DUB_STATUSES = ['Subbed', 'Dubbed', 'Both', 'None'] as const;
/** Dubbing of a listing item; the back end reads unknown names as "None". */
export type DubStatus = (typeof DUB_STATUSES)[number];

export const QUALITIES = ['Quality360p', 'Quality480p', 'Quality720p', 'Quality1080p', 'Quality4K', 'Auto', 'Unknown'] as const;
/** A stream link's quality class; any other text reads as "Unknown". */
export type Quality = (typeof QUALITIES)[number];

export const WATCHLIST_STATUSES = ['watching', 'plan_to_watch', 'completed', 'on_hold', 'dropped'] as const;
/** A watchlist entry's status. */
export type WatchlistStatus = (typeof WATCHLIST_STATUSES)[number];

function oneOf<T extends string>(values: readonly T[], value: unknown): value is T {
  return typeof value === 'string' && (values as readonly string[]).includes(value);
}

/** The `TvType` a text names; "Other" for anything else. */
export function toTvType(value: unknown): TvType {
  return oneOf(TV_TYPES, value) ? value : 'Other';
}

/** The `DubStatus` a text names; "None" for any other text; null/undefined stay absent. */
export function toDubStatus(value: unknown): DubStatus | null {
  if (value === null || value === undefined) return null;
  return oneOf(DUB_STATUSES, value) ? value : 'None';
}

/** The `Quality` a text names; "Unknown" for anything else. */
export function toQuality(value: unknown): Quality {
  return oneOf(QUALITIES, value) ? value : 'Unknown';
}

/** Whether a text is one of the five watchlist statuses (there is no fall-back status). */
export function isWatchlistStatus(value: unknown): value is WatchlistStatus {
  return oneOf(WATCHLIST_STATUSES, value);
}

// ── Catalogue records ────────────────────────────────────────────────────────────────────────

/** One search or listing item. Optional fields are written as null. */
export interface SearchResponse {
  name: string;
  /** The provider's identifier of the title; the title's identity in the front-end. */
  url: string;
  /** The provider the item came from. */
  api_name: string;
  tv_type: TvType;
  poster_url: string | null;
  year: number | null;
  score: number | null;
  dub_status: DubStatus | null;
  latest_episode: number | null;
  /** Free text (such as "HD"), not a `Quality`. */
  quality: string | null;
  season: number | null;
  episode: number | null;
}

/** What cards, shelves, details and the player receive: the fields of `SearchResponse`, any of them missing. */
export type MediaItem = { [K in keyof SearchResponse]?: SearchResponse[K] | null };

/** A named shelf. */
export interface HomePageList {
  name: string;
  list: SearchResponse[];
  is_horizontal: boolean;
}

/** One page of a shelf. */
export interface ShelfPage {
  list: HomePageList;
  current_page: number;
  has_next: boolean;
}

export interface Actor {
  name: string;
  role: string | null;
  image: string | null;
}

export interface SeasonData {
  season: number;
  name: string | null;
  display_season: number | null;
}

export interface NextAiring {
  episode: number;
  /** Seconds since the Unix epoch. */
  unix_time: number;
  season: number | null;
}

/** One episode of a title. */
export interface Episode {
  name: string | null;
  season: number | null;
  episode: number;
  /** Handed back unchanged to `load_links`. */
  data: string;
  poster_url: string | null;
  rating: number | null;
  description: string | null;
  release_date: string | null;
  /** Free text, not a `DubStatus`. */
  dub_status: string | null;
}

/** A title's details. */
export interface LoadResponse {
  name: string;
  url: string;
  api_name: string;
  tv_type: TvType;
  poster_url: string | null;
  background_poster_url: string | null;
  plot: string | null;
  year: number | null;
  duration_minutes: number | null;
  tags: string[];
  cast: Actor[];
  episodes: Episode[];
  recommendations: SearchResponse[];
  /** Trailer addresses. */
  trailers: string[];
  sync_ids: Record<string, string>;
  score: number | null;
  content_rating: string | null;
  coming_soon: boolean | null;
  season_names: SeasonData[] | null;
  next_airing: NextAiring | null;
  show_status: string | null;
  synonyms: string[] | null;
  eng_name: string | null;
  jap_name: string | null;
}

/** A playable stream link; the whole record is handed to the player overlay. */
export interface ExtractorLink {
  source: string;
  name: string;
  url: string;
  referer: string;
  quality: Quality;
  is_m3u8: boolean;
  is_dash: boolean;
  /** Header name to value; the back end always writes it, links built elsewhere may lack it. */
  headers?: Record<string, string>;
}

/** One available extension (provider). */
export interface ExtensionInfo {
  id: string;
  name: string;
  is_builtin: boolean;
  version: string | null;
  /** `TvType` names as plain text. */
  supported_types: string[];
  icon_url: string | null;
  description: string | null;
  language: string | null;
  has_main_page: boolean;
}

/** One provider's group of a multi-provider search. */
export interface ProviderSearchGroup {
  provider: string;
  items: SearchResponse[];
  current_page: number;
  has_next: boolean;
}

/** Answer of `search_media_multi` and `search_media_stream`. */
export interface MultiSearchResult {
  grouped: ProviderSearchGroup[];
  bundled: SearchResponse[];
}

/** Payload of "search://chunk": one provider has finished. */
export interface SearchChunkPayload {
  query: string;
  provider: string;
  items: SearchResponse[];
  completed_count: number;
  total_count: number;
  is_done: boolean;
}

/** Payload of "search://complete". */
export interface SearchCompletePayload {
  query: string;
  total_items: number;
  total_providers: number;
}

/** A segment to skip, in seconds. */
export interface SkipTime {
  start: number;
  end: number;
  /** The service's segment type, such as "op", "ed" or "recap". */
  skip_type: string;
}

export type SubtitleOrigin = 'Embedded' | 'ExternalUrl' | 'DownloadedFile';
export type SubtitleFormat = 'Vtt' | 'Srt' | 'Ass' | 'Unknown';

/** An online subtitle track. */
export interface SubtitleTrack {
  url: string;
  language: string;
  ietf_tag: string;
  origin: SubtitleOrigin;
  format: SubtitleFormat;
}

// ── Persistence records ──────────────────────────────────────────────────────────────────────

/** One watch-history row as the back end answers it. Times in milliseconds since the epoch. */
export interface WatchHistoryItem {
  id: number;
  media_id: string;
  provider_id: string;
  title: string;
  poster_url: string | null;
  episode_num: number | null;
  season_num: number | null;
  episode_name: string | null;
  position_ms: number;
  duration_ms: number;
  last_watched_at: number;
  is_completed: boolean;
}

/** A watch-history row as `save_watch_progress` takes it (`id` is ignored when saving). */
export interface WatchHistoryItemInput {
  id?: number | null;
  media_id: string;
  provider_id: string;
  title: string;
  poster_url?: string | null;
  episode_num?: number | null;
  season_num?: number | null;
  episode_name?: string | null;
  position_ms: number;
  duration_ms: number;
  last_watched_at: number;
  is_completed: boolean;
}

/** One watchlist entry as the back end answers it. */
export interface WatchlistItem {
  id: number;
  media_id: string;
  provider_id: string;
  title: string;
  poster_url: string | null;
  /** A `TvType` name, stored as text. */
  tv_type: string;
  status: WatchlistStatus;
  score: number | null;
  /** Milliseconds since the epoch. */
  added_at: number;
}

/** A watchlist entry as `set_watchlist_item` takes it. */
export interface WatchlistItemInput {
  id?: number | null;
  media_id: string;
  provider_id: string;
  title: string;
  poster_url?: string | null;
  tv_type: string;
  status: WatchlistStatus;
  score?: number | null;
  added_at: number;
}

/** One search-history row as the back end answers it. */
export interface SearchHistoryItem {
  id: number;
  search_text: string;
  /** Milliseconds since the epoch. */
  searched_at: number;
  types: TvType[];
  /** Unique key of the entry. */
  key: string;
}

/** A search-history row as `add_search_history` takes it (`types` absent means none; never null). */
export interface SearchHistoryItemInput {
  id?: number | null;
  search_text: string;
  searched_at: number;
  types?: TvType[];
  key: string;
}

/** Answer of `get_storage_disk_info`. */
export interface StorageDiskInfo {
  total_space_bytes: number;
  available_space_bytes: number;
  used_space_bytes: number;
  reelharbour_download_bytes: number;
  formatted_total: string;
  formatted_available: string;
  formatted_used: string;
  formatted_reelharbour: string;
  download_path: string;
}

export type StorageDirectoryId = 'extensions' | 'downloads' | 'app_data' | 'engine' | 'cache' | 'mpv';

/** One entry of `get_storage_directories`. */
export interface StorageDirectory {
  id: StorageDirectoryId;
  name: string;
  category: string;
  description: string;
  path: string;
  exists: boolean;
  file_count: number;
  total_bytes: number;
  formatted_size: string;
  can_browse: boolean;
  can_clear: boolean;
  can_open: boolean;
}

/** Answer of `clear_directory_cache`; `message` is shown unchanged. */
export interface CacheClearResult {
  freed_bytes: number;
  formatted_freed: string;
  deleted_count: number;
  message: string;
}

// ── Extension engine and plugins ─────────────────────────────────────────────────────────────

/** The extension engine's state. */
export interface EngineStatus {
  is_healthy: boolean;
  engine_jar_found: boolean;
  engine_jar_path: string | null;
  stubs_jar_found: boolean;
  java_found: boolean;
  java_is_bundled: boolean;
  java_path: string | null;
  providers_count: number;
  error: string | null;
}

/** "installed", "available", or "down" for an extension reported as offline. */
export type PluginStatus = 'installed' | 'available' | 'down';

/** An installable or installed extension as the back end answers it (every key written). */
export interface PluginManifest {
  id: string;
  name: string;
  internal_name: string | null;
  /** Package address for a repository plugin; the package file's path when installed. */
  plugin_url: string;
  version: number;
  api_version: number;
  /** `TvType` names as plain text. */
  tv_types: string[];
  icon_url: string | null;
  authors: string[];
  description: string | null;
  repository_url: string | null;
  language: string | null;
  /** Bytes. */
  file_size: number | null;
  file_hash: string | null;
  status: PluginStatus | null;
}

/**
 * A plugin manifest as `install_plugin` and `install_all_plugins` take it: `id` and the six
 * fields below it must be present, the rest may be left out.
 */
export interface PluginManifestInput {
  id: string;
  name: string;
  internal_name?: string | null;
  plugin_url: string;
  version: number;
  api_version: number;
  tv_types: string[];
  icon_url?: string | null;
  authors: string[];
  description?: string | null;
  repository_url?: string | null;
  language?: string | null;
  file_size?: number | null;
  file_hash?: string | null;
  status?: PluginStatus | null;
}

/** A fetched repository. */
export interface RepositoryManifest {
  name: string;
  url: string;
  manifest_version: number | null;
  plugins: PluginManifest[];
}

/** A stored repository. */
export interface RepositoryRecord {
  name: string;
  /** The normalised address: the repository's key. */
  url: string;
  icon_url: string | null;
  manifest_version: number | null;
  plugin_count: number;
  /** When the repository was first added, in whole seconds since the epoch (not milliseconds). */
  added_at: number;
}

// ── Player ───────────────────────────────────────────────────────────────────────────────────

/** Payload of "player://video-ready". */
export interface VideoReadyPayload {
  /** Absent on the player's own start-file announcement. */
  load_id?: number;
  ready: boolean;
}

/** Payload of "player://ended". */
export interface PlayerEndedPayload {
  reason: 'eof';
}

/** What the native player is doing and the machine it runs on. */
export interface PlayerDiagnostics {
  codec: string | null;
  codec_profile: string | null;
  pixel_format: string | null;
  width: number | null;
  height: number | null;
  fps: number | null;
  hwdec_configured: string | null;
  hwdec_current: string | null;
  video_output: string | null;
  mpv_version: string | null;
  ffmpeg_version: string | null;
  uma_detected: boolean;
  gpu_video_processing_supported: boolean;
  gpu_video_processing_enabled: boolean;
  display_hdr_active: boolean;
  /** Oldest line first. */
  recent_logs: string[];
}

/** Payload of "player://error". */
export interface PlayerErrorPayload {
  message: string;
  reason: string;
  diagnostics: PlayerDiagnostics;
}

/**
 * The player's track list as it gives it ("player://track-list", `player_get_tracks`): any JSON
 * value, normally a list of objects with keys such as "id", "type", "src-id", "title", "lang",
 * "codec", "selected", "default", "audio-channels". The overlay checks and normalises it.
 */
export type RawTrackList = unknown;

/** `player_set_hwdec` modes: "hardware" and "software"; anything else means automatic. */
export type HwdecMode = 'auto' | 'hardware' | 'software';

/** `player_set_render_profile` profiles: "fast", "high_quality"; anything else means by the machine. */
export type RenderProfile = 'auto' | 'fast' | 'high_quality';

// ── Downloads ────────────────────────────────────────────────────────────────────────────────

/** What `start_download` takes under "request". */
export interface DownloadRequest {
  /** Given only when a stored download is started again. */
  id?: string | null;
  /** The title's identity (its `url`). */
  parent_id: string;
  url: string;
  source_api: string;
  media_title: string;
  episode_title?: string | null;
  season_num?: number | null;
  episode_num?: number | null;
  /** A `TvType` name. */
  tv_type: string;
  poster_url?: string | null;
  headers?: Record<string, string> | null;
  custom_download_path?: string | null;
}

/** Statuses stored with a download. */
export type DownloadRowStatus = 'pending' | 'downloading' | 'paused' | 'completed' | 'failed';

/** One element of `get_downloads`: the stored row, sizes on disk and live figures. */
export interface DownloadInfo {
  id: string;
  parent_id: string;
  url: string;
  source_api: string;
  media_title: string;
  episode_title: string | null;
  season_num: number | null;
  episode_num: number | null;
  tv_type: string;
  poster_url: string | null;
  file_path: string;
  total_bytes: number;
  downloaded_bytes: number;
  formatted_total: string;
  formatted_downloaded: string;
  status: DownloadRowStatus;
  error_message: string | null;
  speed_bytes_per_sec: number;
  /** "" when the speed is 0. */
  formatted_speed: string;
  eta_seconds: number;
  /** 0 to 100. */
  progress_pct: number;
  /** Milliseconds since the epoch. */
  created_at: number;
  completed_at: number | null;
}

/** Payload of "download-progress". */
export interface DownloadProgress {
  id: string;
  downloaded_bytes: number;
  /** 0 when the size is not known. */
  total_bytes: number;
  speed_bytes_per_sec: number;
  /** "" when the speed is 0, else such as "1.5 MB/s". */
  formatted_speed: string;
  eta_seconds: number;
  progress_pct: number;
  status: 'downloading';
}

/** Payload of "download-status"; "cancelled" exists only as an event (the row is gone). */
export type DownloadStatusPayload =
  | { id: string; status: 'downloading' }
  | { id: string; status: 'completed'; file_path: string }
  | { id: string; status: 'failed'; error: string }
  | { id: string; status: 'paused' }
  | { id: string; status: 'cancelled' };

export type DownloadEventStatus = DownloadStatusPayload['status'];
