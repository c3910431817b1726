// The downloads screen's logic as pure functions: grouping downloads by title, filtering and
// ordering the groups, merging live progress into the list, the watch state of a download,
// selections, the texts of rows and of the queue, and the request built from the URL dialog.

import type {
  DownloadInfo,
  DownloadProgress,
  DownloadRequest,
  StorageDiskInfo,
  WatchHistoryItem,
  WatchHistoryItemInput,
} from '../../lib/records';
import { formatByteSize } from '../../components/formatByteSize';

// ── Groups ──────────────────────────────────────────────────────────────────────────────────

/** All downloads of one title. */
export interface DownloadGroup {
  parentId: string;
  mediaTitle: string;
  posterUrl: string | null;
  tvType: string;
  sourceApi: string;
  /** The title's downloads in list order (newest first). */
  episodes: DownloadInfo[];
  /** Sum of the downloads' `downloaded_bytes`. */
  totalBytes: number;
  completedEpisodesCount: number;
  totalEpisodesCount: number;
  latestCreatedAt: number;
}

export type TypeFilter = 'all' | 'movies' | 'series' | 'anime';
export type SortOrder = 'date' | 'name' | 'size';

export const TYPE_FILTERS: ReadonlyArray<{ id: TypeFilter; label: string }> = [
  { id: 'all', label: 'All Media' },
  { id: 'movies', label: 'Movies' },
  { id: 'series', label: 'TV Series' },
  { id: 'anime', label: 'Anime' },
];

export const SORT_ORDERS: ReadonlyArray<{ id: SortOrder; label: string }> = [
  { id: 'date', label: 'Sort: Date Added' },
  { id: 'name', label: 'Sort: Title (A-Z)' },
  { id: 'size', label: 'Sort: Size (Largest)' },
];

/** The title a download belongs to: its parent id, else its own id. */
export function groupKeyOf(d: Pick<DownloadInfo, 'id' | 'parent_id'>): string {
  return d.parent_id || d.id;
}

/** Groups downloads by title in list order; a group's title, poster and type come from its first download. */
export function groupDownloads(downloads: readonly DownloadInfo[]): DownloadGroup[] {
  const groups = new Map<string, DownloadGroup>();
  for (const d of downloads) {
    const key = groupKeyOf(d);
    let g = groups.get(key);
    if (!g) {
      g = {
        parentId: key,
        mediaTitle: d.media_title,
        posterUrl: d.poster_url ?? null,
        tvType: d.tv_type,
        sourceApi: d.source_api,
        episodes: [],
        totalBytes: 0,
        completedEpisodesCount: 0,
        totalEpisodesCount: 0,
        latestCreatedAt: d.created_at,
      };
      groups.set(key, g);
    }
    g.episodes.push(d);
    g.totalBytes += d.downloaded_bytes || 0;
    g.totalEpisodesCount += 1;
    if (d.status === 'completed') g.completedEpisodesCount += 1;
    if (d.created_at > g.latestCreatedAt) g.latestCreatedAt = d.created_at;
  }
  return [...groups.values()];
}

export function isMovieGroup(g: Pick<DownloadGroup, 'tvType'>): boolean {
  return (g.tvType || '').toLowerCase().includes('movie');
}

function matchesFilter(g: DownloadGroup, filter: TypeFilter): boolean {
  const type = (g.tvType || '').toLowerCase();
  switch (filter) {
    case 'movies':
      return type.includes('movie');
    case 'series':
      return type.includes('series') || type.includes('drama');
    case 'anime':
      return type.includes('anime');
    default:
      return true;
  }
}

/** The groups the grid shows: type filter, then search text, then the chosen order. */
export function visibleGroups(groups: readonly DownloadGroup[], filter: TypeFilter, search: string, sort: SortOrder): DownloadGroup[] {
  const needle = search.trim() ? search.toLowerCase() : '';
  const shown = groups.filter((g) => matchesFilter(g, filter) && (!needle || (g.mediaTitle || '').toLowerCase().includes(needle)));
  switch (sort) {
    case 'name':
      return shown.sort((a, b) => (a.mediaTitle || '').localeCompare(b.mediaTitle || ''));
    case 'size':
      return shown.sort((a, b) => b.totalBytes - a.totalBytes);
    default:
      return shown.sort((a, b) => b.latestCreatedAt - a.latestCreatedAt);
  }
}

// ── Live progress ───────────────────────────────────────────────────────────────────────────

/** The list with one "download-progress" payload merged into its download; the same list when no id matches. */
export function applyProgress(downloads: DownloadInfo[], p: DownloadProgress): DownloadInfo[] {
  const at = downloads.findIndex((d) => d.id === p.id);
  if (at < 0) return downloads;
  const d = downloads[at];
  const next = downloads.slice();
  next[at] = {
    ...d,
    downloaded_bytes: p.downloaded_bytes,
    total_bytes: p.total_bytes > 0 ? p.total_bytes : d.total_bytes,
    speed_bytes_per_sec: p.speed_bytes_per_sec,
    formatted_speed: p.formatted_speed,
    eta_seconds: p.eta_seconds,
    progress_pct: p.progress_pct,
    status: p.status,
  };
  return next;
}

export function isActive(d: Pick<DownloadInfo, 'status'>): boolean {
  return d.status === 'downloading' || d.status === 'pending';
}

export function activeCount(downloads: readonly DownloadInfo[]): number {
  return downloads.filter(isActive).length;
}

export function itemsBadge(n: number): string {
  return `${n} ${n === 1 ? 'item' : 'items'}`;
}

// ── Storage bar ─────────────────────────────────────────────────────────────────────────────

/** Widths in percent of the downloads' and the used space's segments. */
export function storageSegments(info: Pick<StorageDiskInfo, 'total_space_bytes' | 'used_space_bytes' | 'reelharbour_download_bytes'>): {
  downloadsPct: number;
  usedPct: number;
} {
  const total = info.total_space_bytes;
  const ratio = (n: number) => (total > 0 ? (n / total) * 100 : 0);
  return {
    downloadsPct: Math.min(100, Math.max(1, ratio(info.reelharbour_download_bytes))),
    usedPct: Math.min(100, ratio(info.used_space_bytes)),
  };
}

// ── Watch state ─────────────────────────────────────────────────────────────────────────────

/** Watched marks from local storage: download id (or "{season}_{episode}") to a flag. */
export type WatchedMarks = Record<string, boolean>;

export interface WatchState {
  watched: boolean;
  /** 0 to 100. */
  percent: number;
  minutesLeft: number;
}

function belongsToTitle(h: WatchHistoryItem, d: DownloadInfo): boolean {
  const ids = [d.parent_id || d.id, d.url, d.id, d.file_path];
  if (h.media_id && ids.includes(h.media_id)) return true;
  const a = (h.title || '').trim().toLowerCase();
  const b = (d.media_title || '').trim().toLowerCase();
  if (!a || !b) return false;
  return a === b || a.includes(b) || b.includes(a);
}

/** The first history entry of the download's title and, when the download has both numbers, of its episode. */
export function historyEntryFor(d: DownloadInfo, history: readonly WatchHistoryItem[]): WatchHistoryItem | undefined {
  const numbered = !!d.season_num && !!d.episode_num;
  return history.find(
    (h) =>
      belongsToTitle(h, d) &&
      (!numbered || ((h.season_num ?? 1) === d.season_num && (h.episode_num ?? 1) === d.episode_num)),
  );
}

export function watchStateOf(d: DownloadInfo, history: readonly WatchHistoryItem[], marks: WatchedMarks): WatchState {
  const mark = marks[d.id];
  const entry = historyEntryFor(d, history);
  if (entry && entry.duration_ms > 0) {
    if (mark === true) return { watched: true, percent: 100, minutesLeft: 0 };
    const ratio = entry.position_ms / entry.duration_ms;
    const watched = !!entry.is_completed || ratio >= 0.95;
    const percent = watched ? 100 : Math.min(100, Math.max(1, Math.round(ratio * 100)));
    const remainingSeconds = Math.max(0, Math.round((entry.duration_ms - entry.position_ms) / 1000));
    return { watched, percent, minutesLeft: Math.ceil(remainingSeconds / 60) };
  }
  if (mark === undefined) return { watched: false, percent: 0, minutesLeft: 0 };
  return { watched: mark, percent: mark ? 100 : 0, minutesLeft: 0 };
}

/**
 * The history row that records a download as watched (w) or unwatched. It carries the title's
 * type as well, which the back end ignores when saving.
 */
export function watchedToggleItem(d: DownloadInfo, w: boolean, now: number): WatchHistoryItemInput & { tv_type: string } {
  const ms = w ? 100000 : 0;
  return {
    media_id: d.parent_id || d.id,
    provider_id: d.source_api || 'Offline',
    title: d.media_title,
    poster_url: d.poster_url ?? null,
    tv_type: d.tv_type || 'TvSeries',
    episode_num: d.episode_num ?? 1,
    season_num: d.season_num ?? 1,
    episode_name: d.episode_title ?? null,
    position_ms: ms,
    duration_ms: ms,
    last_watched_at: now,
    is_completed: w,
  };
}

// ── Group view ──────────────────────────────────────────────────────────────────────────────

/** The group's rows by season, then episode (missing numbers as 1). */
export function sortEpisodes(rows: readonly DownloadInfo[]): DownloadInfo[] {
  return rows.slice().sort((a, b) => (a.season_num ?? 1) - (b.season_num ?? 1) || (a.episode_num ?? 1) - (b.episode_num ?? 1));
}

/** The first completed row not yet watched, else the first completed row. */
export function nextDownload(rows: readonly DownloadInfo[], watchOf: (d: DownloadInfo) => WatchState): DownloadInfo | undefined {
  const completed = rows.filter((d) => d.status === 'completed');
  return completed.find((d) => !watchOf(d).watched) ?? completed[0];
}

function seasonEpisode(d: DownloadInfo): string {
  return `S${d.season_num ?? 1}:E${d.episode_num ?? 1}`;
}

// A movie's title holds one film, not episodes: its texts say "Movie" where an episode's name a
// season and an episode (a movie downloaded before it was filed as one may carry S1:E1).

export function mainButtonLabel(d: DownloadInfo, state: WatchState, movie = false): string {
  const what = movie ? 'Movie' : seasonEpisode(d);
  if (state.percent > 0 && !state.watched) {
    return `Resume ${what}` + (state.minutesLeft > 0 ? ` (${state.minutesLeft}m left)` : '');
  }
  if (movie) return 'Play Movie';
  return `Play Next: ${what}` + (d.episode_title ? ` — ${d.episode_title}` : '');
}

/** "S{season}:E{episode}" when the row has a season number, else "Episode {episode}"; "Movie" for a movie. */
export function episodeLabel(d: DownloadInfo, movie = false): string {
  if (movie) return 'Movie';
  return d.season_num != null ? `S${d.season_num}:E${d.episode_num ?? 1}` : `Episode ${d.episode_num ?? 1}`;
}

/** The display title handed to the player for a row of the group view. */
export function rowPlayTitle(title: string, d: DownloadInfo, movie = false): string {
  if (movie) return title;
  return `${title} - ${episodeLabel(d)}: ${d.episode_title ?? ''}`;
}

export function rowText(d: DownloadInfo, movie = false): string {
  if (movie) return 'Movie';
  return d.episode_title ? `${episodeLabel(d)} ${d.episode_title}` : episodeLabel(d);
}

export function episodesDownloaded(n: number, movie = false): string {
  if (movie) return n === 1 ? 'Movie Downloaded' : `${n} Files Downloaded`;
  return `${n} ${n === 1 ? 'Episode' : 'Episodes'} Downloaded`;
}

/** The status line of a row, and whether it shows a failure. */
export function rowStatusLine(d: DownloadInfo): { text: string; failed: boolean } {
  const downloaded = formatByteSize(d.downloaded_bytes);
  const total = formatByteSize(d.total_bytes);
  switch (d.status) {
    case 'completed':
      return { text: formatByteSize(d.total_bytes || d.downloaded_bytes), failed: false };
    case 'downloading':
      return {
        text:
          `${downloaded} / ${total}` +
          (d.formatted_speed ? ` • ${d.formatted_speed}` : '') +
          (d.eta_seconds ? ` • ETA ${d.eta_seconds}s` : ''),
        failed: false,
      };
    case 'paused':
      return { text: `Paused • ${downloaded} / ${total}`, failed: false };
    case 'failed':
      return { text: `Failed • ${downloaded} / ${total}`, failed: true };
    default:
      return { text: `Queued • ${total}`, failed: false };
  }
}

// ── Queue drawer ────────────────────────────────────────────────────────────────────────────

export function queueEpisodeLine(d: DownloadInfo): string | null {
  return d.episode_title ? `${seasonEpisode(d)} • ${d.episode_title}` : null;
}

export function queueSizeLine(d: DownloadInfo): string {
  return `${formatByteSize(d.downloaded_bytes)} / ${formatByteSize(d.total_bytes)} (${(d.progress_pct || 0).toFixed(1)}%)`;
}

// ── Selections ──────────────────────────────────────────────────────────────────────────────

/** A card is selected when its movie's download is, or when every download of its title is. */
export function isCardSelected(g: DownloadGroup, selection: ReadonlySet<string>): boolean {
  if (isMovieGroup(g)) return g.episodes.length > 0 && selection.has(g.episodes[0].id);
  return g.episodes.length > 0 && g.episodes.every((d) => selection.has(d.id));
}

/** The selection after a click on a card in select mode. */
export function toggleCardSelection(g: DownloadGroup, selection: ReadonlySet<string>): Set<string> {
  const next = new Set(selection);
  if (isMovieGroup(g)) {
    const first = g.episodes[0]?.id;
    if (first !== undefined) {
      if (next.has(first)) next.delete(first);
      else next.add(first);
    }
    return next;
  }
  const all = g.episodes.every((d) => next.has(d.id));
  for (const d of g.episodes) {
    if (all) next.delete(d.id);
    else next.add(d.id);
  }
  return next;
}

export function toggleId(selection: ReadonlySet<string>, id: string): Set<string> {
  const next = new Set(selection);
  if (next.has(id)) next.delete(id);
  else next.add(id);
  return next;
}

/** Every download of the given groups. */
export function allIdsOf(groups: readonly DownloadGroup[]): Set<string> {
  return new Set(groups.flatMap((g) => g.episodes.map((d) => d.id)));
}

/** Sum of the selected downloads' `downloaded_bytes`. */
export function selectedBytes(downloads: readonly DownloadInfo[], selection: ReadonlySet<string>): number {
  return downloads.reduce((sum, d) => (selection.has(d.id) ? sum + (d.downloaded_bytes || 0) : sum), 0);
}

// ── URL dialog ──────────────────────────────────────────────────────────────────────────────

export type UrlMediaType = 'Movie' | 'TvSeries' | 'Anime' | 'Other';

export const URL_MEDIA_TYPES: ReadonlyArray<{ id: UrlMediaType; label: string }> = [
  { id: 'Movie', label: 'Movie' },
  { id: 'TvSeries', label: 'TV Series' },
  { id: 'Anime', label: 'Anime' },
  { id: 'Other', label: 'Other / Clip' },
];

export interface UrlForm {
  url: string;
  title: string;
  type: UrlMediaType;
  season: string;
  episode: string;
  episodeName: string;
  headers: string;
}

export function emptyUrlForm(): UrlForm {
  return { url: '', title: '', type: 'Movie', season: '1', episode: '1', episodeName: '', headers: '' };
}

/** A season or episode number from the form: anything that is not a whole number from 1 becomes 1. */
export function parseEpisodeNumber(text: string): number {
  const n = parseInt(text, 10);
  return Number.isFinite(n) && n >= 1 ? n : 1;
}

/**
 * A JSON header value as the text the download manager sends: numbers and flags as written,
 * nested lists and objects as their JSON text; null stands for no header.
 */
function headerText(value: unknown): string | null {
  if (value === null || value === undefined) return null;
  if (typeof value === 'string') return value;
  if (typeof value === 'object') return JSON.stringify(value);
  return String(value);
}

/**
 * The headers typed in the dialog: a JSON object (its values turned into text, since the
 * download manager takes text values only), else "Name: value" lines.
 */
export function parseHeaders(text: string): Record<string, string> | undefined {
  if (!text.trim()) return undefined;
  try {
    const value: unknown = JSON.parse(text);
    if (value !== null && typeof value === 'object' && !Array.isArray(value)) {
      const headers: Record<string, string> = {};
      for (const [name, raw] of Object.entries(value)) {
        const v = headerText(raw);
        if (v !== null) headers[name] = v;
      }
      return headers;
    }
  } catch {
    // Not JSON: read as lines below.
  }
  const headers: Record<string, string> = {};
  for (const line of text.split(/\r?\n/)) {
    const colon = line.indexOf(':');
    if (colon < 0) continue;
    const name = line.slice(0, colon).trim();
    if (!name) continue;
    headers[name] = line.slice(colon + 1).trim();
  }
  return headers;
}

/** The parent id of a typed title: lower-cased, every run of white space replaced by "-". */
export function parentIdFromTitle(title: string): string {
  return title.trim().toLowerCase().replace(/\s+/g, '-');
}

/** The `start_download` request of the dialog, or null when the address or the title is blank. */
export function buildUrlRequest(form: UrlForm): DownloadRequest | null {
  const url = form.url.trim();
  const title = form.title.trim();
  if (!url || !title) return null;
  const request: Record<string, unknown> = {
    parent_id: parentIdFromTitle(title),
    url,
    source_api: 'DirectStream',
    media_title: title,
    tv_type: form.type,
  };
  const episodeName = form.episodeName.trim();
  if (episodeName) request.episode_title = episodeName;
  if (form.type !== 'Movie') {
    request.season_num = parseEpisodeNumber(form.season);
    request.episode_num = parseEpisodeNumber(form.episode);
  }
  const headers = parseHeaders(form.headers);
  if (headers) request.headers = headers;
  return request as unknown as DownloadRequest;
}

// ── Escape ──────────────────────────────────────────────────────────────────────────────────

export type EscapeAction = 'leaveGroupSelect' | 'closeGroup' | 'closeQueue' | 'closeUrlDialog' | null;

export function escapeAction(s: { groupOpen: boolean; groupSelectMode: boolean; queueOpen: boolean; urlDialogOpen: boolean }): EscapeAction {
  if (s.groupOpen && s.groupSelectMode) return 'leaveGroupSelect';
  if (s.groupOpen) return 'closeGroup';
  if (s.queueOpen) return 'closeQueue';
  if (s.urlDialogOpen) return 'closeUrlDialog';
  return null;
}
