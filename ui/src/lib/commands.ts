// The typed contract with the back end: each command's arguments and result, and each event's
// payload, declared once. Screens call `call` and `on` rather than the untyped bridge, so a
// wrong argument key or payload field fails the type check. Argument keys are camelCase,
// record fields snake_case; an optional argument may be left out or given as null.

import { invoke, listen, type UnlistenFn } from './bridge';
import type {
  CacheClearResult,
  DownloadInfo,
  DownloadProgress,
  DownloadRequest,
  DownloadStatusPayload,
  EngineStatus,
  ExtensionInfo,
  ExtractorLink,
  HomePageList,
  HwdecMode,
  LoadResponse,
  MultiSearchResult,
  PlayerDiagnostics,
  PlayerEndedPayload,
  PlayerErrorPayload,
  PluginManifest,
  PluginManifestInput,
  RawTrackList,
  RenderProfile,
  RepositoryManifest,
  RepositoryRecord,
  SearchChunkPayload,
  SearchCompletePayload,
  SearchHistoryItem,
  SearchHistoryItemInput,
  SearchResponse,
  ShelfPage,
  SkipTime,
  StorageDirectory,
  StorageDiskInfo,
  SubtitleTrack,
  VideoReadyPayload,
  WatchHistoryItem,
  WatchHistoryItemInput,
  WatchlistItem,
  WatchlistItemInput,
} from './records';

export type { VideoReadyPayload } from './records';

type NoArgs = Record<string, never>;
/** An optional argument: left out, or null, means none. */
type Opt<T> = T | null;

export interface Commands {
  // ── Catalogue and search ──
  /** Available extensions; the front-end drops ids "all", "random" and "none". */
  get_available_extensions: { args: NoArgs; result: ExtensionInfo[] };
  /** On page 1 it begins with "Continue Watching". `page` absent or null means 1. */
  get_home_catalog: { args: { provider?: Opt<string>; page?: Opt<number> }; result: HomePageList[] };
  /** null provider asks every provider, "random" the random aggregation. */
  get_home_shelves: { args: { provider?: Opt<string> }; result: ShelfPage[] };
  expand_shelf: { args: { provider?: Opt<string>; shelfName: string; page: number }; result: ShelfPage };
  search_media: { args: { query: string; provider?: Opt<string> }; result: SearchResponse[] };
  search_media_multi: { args: { query: string; providers?: Opt<string[]> }; result: MultiSearchResult };
  /** Emits "search://chunk" per provider and "search://complete" at the end. */
  search_media_stream: { args: { query: string; providers?: Opt<string[]> }; result: MultiSearchResult };
  /** Up to 10 title texts; empty for a trimmed query shorter than 2 characters. */
  get_search_suggestions: { args: { query: string }; result: string[] };
  load_media: { args: { provider: string; url: string }; result: LoadResponse };
  /** `provider` is the title's `api_name`, `data` the episode's `data`. */
  load_links: { args: { provider: string; data: string }; result: ExtractorLink[] };
  get_anime_skip: { args: { malId: number; episodeNum: number; episodeLength: number }; result: SkipTime[] };
  /** `lang` defaults to "en". */
  search_subtitles: { args: { query: string; lang?: Opt<string> }; result: SubtitleTrack[] };

  // ── Search history ──
  add_search_history: { args: { item: SearchHistoryItemInput }; result: null };
  /** `limit` absent or null means 20. */
  get_search_history: { args: { limit?: Opt<number> }; result: SearchHistoryItem[] };
  remove_search_history_item: { args: { key: string }; result: null };
  clear_search_history: { args: NoArgs; result: null };

  // ── Watch history and watchlist ──
  save_watch_progress: { args: { item: WatchHistoryItemInput }; result: null };
  get_watch_history: { args: { limit: number }; result: WatchHistoryItem[] };
  get_media_progress: { args: { mediaId: string }; result: WatchHistoryItem | null };
  get_media_watch_history: { args: { mediaId: string; title?: Opt<string> }; result: WatchHistoryItem[] };
  clear_watch_history: { args: NoArgs; result: null };
  remove_watch_history_item: { args: { mediaId: string }; result: null };
  get_watchlist: { args: NoArgs; result: WatchlistItem[] };
  set_watchlist_item: { args: { item: WatchlistItemInput }; result: null };
  remove_watchlist_item: { args: { mediaId: string }; result: null };

  // ── Repositories and plugins ──
  get_repositories: { args: NoArgs; result: RepositoryRecord[] };
  /** The stored record, with the listing the add fetched. */
  add_repository: { args: { url: string; name?: Opt<string> }; result: RepositoryRecord & { plugins?: PluginManifest[] } };
  /** `deletePlugins` absent means true. */
  delete_repository: { args: { url: string; deletePlugins?: Opt<boolean> }; result: null };
  delete_all_repositories: { args: { deletePlugins?: Opt<boolean> }; result: null };
  sync_repositories: { args: NoArgs; result: RepositoryRecord[] };
  fetch_repository: { args: { url: string }; result: RepositoryManifest };
  /** Answers the saved package file's path. */
  install_plugin: { args: { manifest: PluginManifestInput }; result: string };
  /** Answers the copied file's path. */
  install_plugin_from_file: { args: { filePath: string }; result: string };
  /** Answers the number of packages downloaded. */
  install_all_plugins: { args: { plugins: PluginManifestInput[] }; result: number };
  list_installed_plugins: { args: NoArgs; result: PluginManifest[] };
  delete_plugin: { args: { name: string }; result: null };
  /** Answers the number of files deleted. */
  uninstall_all_plugins: { args: NoArgs; result: number };
  /** Answers the number of packages removed. */
  cleanup_orphaned_plugins: { args: NoArgs; result: number };

  // ── Extension engine ──
  get_engine_status: { args: NoArgs; result: EngineStatus };
  restart_engine: { args: NoArgs; result: EngineStatus };

  // ── Player ──
  /** The local stream proxy's port. */
  get_proxy_port: { args: NoArgs; result: number };
  /** `startTime` in seconds; `headers` header name to value. */
  player_load: {
    args: { url: string; title?: Opt<string>; headers?: Opt<Record<string, string>>; startTime?: Opt<number> };
    result: null;
  };
  player_play: { args: NoArgs; result: null };
  player_pause: { args: NoArgs; result: null };
  /** Absolute position in seconds. */
  player_seek: { args: { position: number }; result: null };
  /** Seconds; negative goes back. */
  player_seek_relative: { args: { offset: number }; result: null };
  /** 0..100. */
  player_set_volume: { args: { volume: number }; result: null };
  player_set_mute: { args: { muted: boolean }; result: null };
  /** Stops playback; answers null. */
  player_stop: { args: NoArgs; result: null };
  player_get_diagnostics: { args: NoArgs; result: PlayerDiagnostics };
  /** Integer: -1 automatic, 0 (or below) off, 1 and above a track id. */
  player_set_audio_track: { args: { aid: number }; result: null };
  /** Integer: -1 automatic, 0 (or below) off, 1 and above a track id. */
  player_set_subtitle_track: { args: { sid: number }; result: null };
  /** Seconds. */
  player_set_subtitle_delay: { args: { delay: number }; result: null };
  /** 0.25..4. */
  player_set_speed: { args: { speed: number }; result: null };
  /** 0..1. */
  player_set_panscan: { args: { panscan: number }; result: null };
  /** An address or a local file path. */
  player_add_subtitle: { args: { urlOrPath: string }; result: null };
  player_get_tracks: { args: NoArgs; result: RawTrackList };
  player_set_preferred_languages: { args: { slang?: Opt<string>; alang?: Opt<string> }; result: null };
  player_set_hwdec: { args: { mode: HwdecMode | (string & {}) }; result: null };
  player_set_render_profile: { args: { profile: RenderProfile | (string & {}) }; result: null };
  player_set_gpu_video_processing: { args: { enabled: boolean }; result: null };

  // ── Storage ──
  get_storage_directories: { args: { customDownloadPath?: Opt<string> }; result: StorageDirectory[] };
  /** Opens the system file manager on the folder (or on the file's folder with it selected). */
  open_directory: { args: { path: string }; result: null };
  /** The chosen folder, or null when the user cancels. */
  select_folder: { args: { defaultPath?: Opt<string> }; result: string | null };
  /** "cache" empties the cache folder; "orphaned_plugins" removes unlisted packages. */
  clear_directory_cache: { args: { target: 'cache' | 'orphaned_plugins' | (string & {}) }; result: CacheClearResult };
  get_storage_disk_info: { args: { downloadPath?: Opt<string> }; result: StorageDiskInfo };

  // ── Downloads ──
  /** Answers the download id. */
  start_download: { args: { request: DownloadRequest }; result: string };
  pause_download: { args: { id: string }; result: null };
  resume_download: { args: { id: string }; result: null };
  /** `deleteFile` absent means true. */
  cancel_download: { args: { id: string; deleteFile?: Opt<boolean> }; result: null };
  retry_download: { args: { id: string }; result: null };
  get_downloads: { args: NoArgs; result: DownloadInfo[] };
  /** `deleteFile` absent means true. */
  delete_download: { args: { id: string; deleteFile?: Opt<boolean> }; result: null };
  /** `deleteFiles` absent means true. */
  delete_downloads_batch: { args: { ids: string[]; deleteFiles?: Opt<boolean> }; result: null };
}

/** How a file that the page offered for download ended, in the program's window. */
export interface PageDownloadFinished {
  /** The URL the page offered (its blob: or data: URL). */
  url: string;
  status: 'saved' | 'cancelled' | 'failed';
  /** Why it failed, when it did. */
  error?: string;
}

/** The window took a file the page offered and is asking the user where to save it. */
export interface PageDownloadStarted {
  url: string;
}

export interface Events {
  // ── Files the page saves (window only) ──
  'page-download://started': PageDownloadStarted;
  'page-download://finished': PageDownloadFinished;

  // ── Downloads ──
  'download-progress': DownloadProgress;
  'download-status': DownloadStatusPayload;

  // ── Extension engine ──
  'engine-ready': null;
  'engine-error': EngineStatus;
  'engine-status-changed': EngineStatus;

  // ── Streaming search ──
  'search://chunk': SearchChunkPayload;
  'search://complete': SearchCompletePayload;

  // ── Player ──
  'player://start-file': null;
  'player://file-loaded': null;
  'player://playback-restart': null;
  'player://ended': PlayerEndedPayload;
  'player://error': PlayerErrorPayload;
  'player://video-ready': VideoReadyPayload;
  /** Seconds. */
  'player://time-pos': number;
  /** Seconds. */
  'player://duration': number;
  /** true = paused. */
  'player://paused': boolean;
  'player://paused-for-cache': boolean;
  'player://buffering-percent': number;
  'player://hwdec': string;
  /** As the player gives it. */
  'player://video-params': string;
  'player://track-list': RawTrackList;
  'player://aid': number;
  'player://sid': number;
  'player://speed': number;
  /** Seconds. */
  'player://cache-time': number;
  /** Seconds. */
  'player://sub-delay': number;
  'player://panscan': number;
}

export type CommandName = keyof Commands;
export type EventName = keyof Events;

type ArgKey<K extends CommandName> = string extends keyof Commands[K]['args'] ? never : keyof Commands[K]['args'];

/** Every command with its argument keys, for diagnostics and for checking the contract. */
export const COMMAND_ARGS = {
  get_available_extensions: [],
  get_home_catalog: ['provider', 'page'],
  get_home_shelves: ['provider'],
  expand_shelf: ['provider', 'shelfName', 'page'],
  search_media: ['query', 'provider'],
  search_media_multi: ['query', 'providers'],
  search_media_stream: ['query', 'providers'],
  get_search_suggestions: ['query'],
  add_search_history: ['item'],
  get_search_history: ['limit'],
  remove_search_history_item: ['key'],
  clear_search_history: [],
  load_media: ['provider', 'url'],
  load_links: ['provider', 'data'],
  save_watch_progress: ['item'],
  get_watch_history: ['limit'],
  get_media_progress: ['mediaId'],
  get_media_watch_history: ['mediaId', 'title'],
  clear_watch_history: [],
  remove_watch_history_item: ['mediaId'],
  get_watchlist: [],
  set_watchlist_item: ['item'],
  remove_watchlist_item: ['mediaId'],
  get_repositories: [],
  add_repository: ['url', 'name'],
  delete_repository: ['url', 'deletePlugins'],
  delete_all_repositories: ['deletePlugins'],
  sync_repositories: [],
  fetch_repository: ['url'],
  install_plugin: ['manifest'],
  install_plugin_from_file: ['filePath'],
  install_all_plugins: ['plugins'],
  list_installed_plugins: [],
  delete_plugin: ['name'],
  uninstall_all_plugins: [],
  cleanup_orphaned_plugins: [],
  get_anime_skip: ['malId', 'episodeNum', 'episodeLength'],
  search_subtitles: ['query', 'lang'],
  get_proxy_port: [],
  player_load: ['url', 'title', 'headers', 'startTime'],
  player_play: [],
  player_pause: [],
  player_seek: ['position'],
  player_seek_relative: ['offset'],
  player_set_volume: ['volume'],
  player_set_mute: ['muted'],
  player_stop: [],
  player_get_diagnostics: [],
  player_set_audio_track: ['aid'],
  player_set_subtitle_track: ['sid'],
  player_set_subtitle_delay: ['delay'],
  player_set_speed: ['speed'],
  player_set_panscan: ['panscan'],
  player_add_subtitle: ['urlOrPath'],
  player_get_tracks: [],
  player_set_preferred_languages: ['slang', 'alang'],
  player_set_hwdec: ['mode'],
  player_set_render_profile: ['profile'],
  player_set_gpu_video_processing: ['enabled'],
  get_engine_status: [],
  restart_engine: [],
  get_storage_directories: ['customDownloadPath'],
  open_directory: ['path'],
  select_folder: ['defaultPath'],
  clear_directory_cache: ['target'],
  start_download: ['request'],
  pause_download: ['id'],
  resume_download: ['id'],
  cancel_download: ['id', 'deleteFile'],
  retry_download: ['id'],
  get_downloads: [],
  delete_download: ['id', 'deleteFile'],
  delete_downloads_batch: ['ids', 'deleteFiles'],
  get_storage_disk_info: ['downloadPath'],
} as const satisfies { [K in CommandName]: readonly ArgKey<K>[] };

// Fails the type check when a command's argument key is missing from COMMAND_ARGS.
type MissingArgKey = { [K in CommandName]: Exclude<ArgKey<K>, (typeof COMMAND_ARGS)[K][number]> }[CommandName];
type Assert<T extends true> = T;
export type CommandArgsComplete = Assert<[MissingArgKey] extends [never] ? true : false>;

export function call<K extends keyof Commands>(cmd: K, args: Commands[K]['args']): Promise<Commands[K]['result']> {
  return invoke<Commands[K]['result']>(cmd, args);
}

export function on<K extends keyof Events>(event: K, handler: (payload: Events[K]) => void): Promise<UnlistenFn> {
  return listen<Events[K]>(event, (e) => handler(e.payload));
}
