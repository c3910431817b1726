// The decisions of the title details screen, kept free of React and of the bridge so they can
// be tested on their own: which layout a title gets, how episodes are grouped and filtered,
// which download and which watch-history entry belong to an episode, where playback resumes,
// which link a download takes and what the requests sent to the back end look like.

import type {
  DownloadInfo,
  DownloadProgress,
  DownloadRequest,
  Episode,
  ExtractorLink,
  LoadResponse,
  MediaItem,
  WatchHistoryItem,
  WatchHistoryItemInput,
  WatchlistItemInput,
  WatchlistStatus,
} from '../../lib/records';

/** The watched marks kept in local storage: episode key or download id → watched. */
export type WatchedMarks = Record<string, boolean>;

export type Layout = 'movie' | 'series';

// ── Small helpers ────────────────────────────────────────────────────────────────────────────

const norm = (text: string | null | undefined): string => (text ?? '').trim().toLowerCase();

/** A missing season, and a missing episode number, count as 1. */
export const seasonOf = (season: number | null | undefined): number => season ?? 1;
export const numberOf = (episode: number | null | undefined): number => episode ?? 1;

/** "{season}_{episode}", the key of an episode in the watched marks and the action states. */
export function episodeKey(episode: Pick<Episode, 'season' | 'episode'>): string {
  return `${seasonOf(episode.season)}_${numberOf(episode.episode)}`;
}

/**
 * Whether two normalised episode or title names name the same thing: equal, or one contains
 * the other. An empty name matches nothing, and a containment that stops in the middle of a
 * number does not count, so "episode 1" does not match "episode 10".
 */
export function namesMatch(a: string, b: string): boolean {
  if (a === '' || b === '') return false;
  if (a === b) return true;
  const [shorter, longer] = a.length <= b.length ? [a, b] : [b, a];
  let from = longer.indexOf(shorter);
  while (from >= 0) {
    const before = longer[from - 1];
    const after = longer[from + shorter.length];
    const cutsNumber = (before !== undefined && /\d/.test(before) && /^\d/.test(shorter)) ||
      (after !== undefined && /\d/.test(after) && /\d$/.test(shorter));
    if (!cutsNumber) return true;
    from = longer.indexOf(shorter, from + 1);
  }
  return false;
}

/** The identities of a title: the item's and the details' `url` and the title text T. */
export interface TitleIdentity {
  urls: string[];
  /** The details' name, else the item's, trimmed and lower-cased. */
  title: string;
}

export function titleIdentity(item: MediaItem, details?: LoadResponse | null): TitleIdentity {
  const urls = [item.url, details?.url].filter((u): u is string => typeof u === 'string' && u !== '');
  return { urls: [...new Set(urls)], title: norm(details?.name || item.name) };
}

// ── Display values ───────────────────────────────────────────────────────────────────────────

const MOVIE_TYPES = new Set(['Movie', 'AnimeMovie', 'Torrent', 'LiveStream']);

export function titleType(item: MediaItem, details?: LoadResponse | null): string | undefined {
  return details?.tv_type || item.tv_type || undefined;
}

export function layoutFor(type: string | null | undefined): Layout {
  return type && MOVIE_TYPES.has(type) ? 'movie' : 'series';
}

/** The dub filter applies only to these types. */
export function usesDubFilter(type: string | null | undefined): boolean {
  return type === 'Anime' || type === 'OVA';
}

const TYPE_LABELS: Record<string, string> = {
  TvSeries: 'TV Series',
  Anime: 'Anime',
  AnimeMovie: 'Anime Movie',
  OVA: 'OVA',
  Cartoon: 'Cartoon',
  AsianDrama: 'Asian Drama',
  Documentary: 'Documentary',
  Movie: 'Movie',
  Torrent: 'Torrent',
  LiveStream: 'Live Stream',
};

export function typeLabel(type: string | null | undefined, layout: Layout): string {
  return (type && TYPE_LABELS[type]) || (layout === 'movie' ? 'Movie' : 'TV Series');
}

const YEAR_IN_TEXT = /\b(19|20)\d{2}\b/;

export function displayYear(item: MediaItem, details?: LoadResponse | null): number | undefined {
  const year = details?.year ?? item.year;
  if (year !== null && year !== undefined) return year;
  const fromName = YEAR_IN_TEXT.exec(details?.name || item.name || '');
  if (fromName) return Number(fromName[0]);
  const fromRelease = YEAR_IN_TEXT.exec(details?.episodes?.[0]?.release_date ?? '');
  return fromRelease ? Number(fromRelease[0]) : undefined;
}

/** The details' score when present (0 included), else the item's. */
export function displayScore(item: MediaItem, details?: LoadResponse | null): number | undefined {
  const score = details?.score ?? item.score;
  return score === null || score === undefined ? undefined : score;
}

export function formatDuration(minutes: number | null | undefined): string | undefined {
  if (!minutes || minutes <= 0) return undefined;
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  if (h === 0) return `${m}m`;
  return m === 0 ? `${h}h` : `${h}h ${m}m`;
}

export function nextAiringText(episode: number, unixTime: number, now: number): string {
  const delta = unixTime * 1000 - now;
  if (delta <= 0) return `Episode ${episode} releasing soon!`;
  const days = Math.floor(delta / 86400000);
  const hours = Math.floor((delta % 86400000) / 3600000);
  const minutes = Math.floor((delta % 3600000) / 60000);
  let text = `Episode ${episode} airs in `;
  if (days > 0) text += `${days}d `;
  if (hours > 0 || days > 0) text += `${hours}h `;
  return text + `${minutes}m`;
}

export function seasonLabel(season: number, details?: LoadResponse | null): string {
  const entry = details?.season_names?.find((s) => s.season === season);
  if (entry) {
    const hasDisplay = entry.display_season !== null && entry.display_season !== undefined;
    if (hasDisplay && entry.name) return `Season ${entry.display_season} - ${entry.name}`;
    if (entry.name) return entry.name;
    if (hasDisplay) return `Season ${entry.display_season}`;
  }
  return `Season ${season}`;
}

/** `jap_name`, then " • " and `eng_name` when that differs from the name; none without either. */
export function alternativeTitle(details?: LoadResponse | null): string | undefined {
  if (!details || (!details.jap_name && !details.eng_name)) return undefined;
  const parts: string[] = [];
  if (details.jap_name) parts.push(details.jap_name);
  if (details.eng_name && details.eng_name !== details.name) parts.push(details.eng_name);
  return parts.length > 0 ? parts.join(' • ') : undefined;
}

// ── Seasons, dub statuses and the episode list ──────────────────────────────────────────────

/** The distinct non-empty dub statuses, in episode order. */
export function dubStatuses(episodes: readonly Episode[]): string[] {
  const seen: string[] = [];
  for (const ep of episodes) {
    if (ep.dub_status && !seen.includes(ep.dub_status)) seen.push(ep.dub_status);
  }
  return seen;
}

/** "Subbed" when present, else the first status, else "Subbed". */
export function initialDubStatus(statuses: readonly string[]): string {
  return statuses.includes('Subbed') ? 'Subbed' : (statuses[0] ?? 'Subbed');
}

/** Episodes of the selected dub status (missing counts as "Subbed"), or all when none has it. */
export function episodesForDub(episodes: readonly Episode[], dub: string, applies: boolean): Episode[] {
  if (!applies) return [...episodes];
  const matching = episodes.filter((ep) => (ep.dub_status || 'Subbed') === dub);
  return matching.length > 0 ? matching : [...episodes];
}

export function dubCount(episodes: readonly Episode[], dub: string): number {
  return episodes.filter((ep) => (ep.dub_status || 'Subbed') === dub).length;
}

/** Distinct seasons in ascending order, or [1] when there are no episodes. */
export function seasonList(episodes: readonly Episode[]): number[] {
  const seasons = [...new Set(episodes.map((ep) => seasonOf(ep.season)))].sort((a, b) => a - b);
  return seasons.length > 0 ? seasons : [1];
}

/** The selected season's episodes matching the search query, by episode number ascending. */
export function visibleEpisodes(episodes: readonly Episode[], season: number, query: string): Episode[] {
  const q = norm(query);
  return episodes
    .filter((ep) => seasonOf(ep.season) === season)
    .filter((ep) => {
      if (q === '') return true;
      const n = ep.episode ?? '';
      return String(n) === q || `ep ${n}`.includes(q) || `episode ${n}`.includes(q) || norm(ep.name).includes(q);
    })
    .sort((a, b) => (a.episode ?? 0) - (b.episode ?? 0));
}

// ── Downloads ────────────────────────────────────────────────────────────────────────────────

/** The downloads that belong to the title. */
export function titleDownloads(downloads: readonly DownloadInfo[], id: TitleIdentity): DownloadInfo[] {
  return downloads.filter(
    (d) =>
      id.urls.includes(d.parent_id) ||
      id.urls.some((u) => d.id.includes(u)) ||
      (id.title !== '' && norm(d.media_title) === id.title),
  );
}

/**
 * The download of an episode of the title. A movie's download is sent without season and
 * episode numbers (see downloadRequest), so a movie's is found by the title alone: the finished
 * one that has a file first, else one numbered like the episode (an older download), else the
 * first. A series' episode is found by its season and number, then by its name.
 */
export function findEpisodeDownload(
  episode: Episode,
  downloads: readonly DownloadInfo[],
  id: TitleIdentity,
  layout: Layout = 'series',
): DownloadInfo | undefined {
  const s = seasonOf(episode.season);
  const e = numberOf(episode.episode);
  const n = norm(episode.name);
  const candidates = titleDownloads(downloads, id);
  const numbered = (d: DownloadInfo) => seasonOf(d.season_num) === s && numberOf(d.episode_num) === e;
  if (layout === 'movie') return candidates.find(isOffline) ?? candidates.find(numbered) ?? candidates[0];
  const exact = candidates.filter(numbered);
  if (exact.length === 1) return exact[0];
  if (exact.length > 1) {
    if (n === '') return exact[0];
    return (
      exact.find((d) => norm(d.episode_title) === n) ??
      exact.find((d) => namesMatch(norm(d.episode_title), n)) ??
      exact[0]
    );
  }
  if (n === '') return undefined;
  return candidates.find((d) => namesMatch(norm(d.episode_title), n));
}

/** An episode plays offline when its download is complete and has a file. */
export function isOffline(download: DownloadInfo | undefined): boolean {
  return !!download && download.status === 'completed' && !!download.file_path;
}

/** The size shown for a download: its total, or what has arrived when the total is unknown. */
export function downloadSize(d: DownloadInfo): number {
  return d.total_bytes > 0 ? d.total_bytes : d.downloaded_bytes;
}

/** Completed downloads of the title, counted once per episode, with their total size. */
export function offlineSummary(downloads: readonly DownloadInfo[], id: TitleIdentity): { count: number; bytes: number } {
  const seen = new Set<string>();
  let bytes = 0;
  for (const d of titleDownloads(downloads, id)) {
    if (d.status !== 'completed') continue;
    const key = `${seasonOf(d.season_num)}_${numberOf(d.episode_num)}`;
    if (seen.has(key)) continue;
    seen.add(key);
    bytes += downloadSize(d);
  }
  return { count: seen.size, bytes };
}

/** A "download-progress" payload applied to the list it concerns. */
export function applyDownloadProgress(downloads: readonly DownloadInfo[], p: DownloadProgress): DownloadInfo[] {
  return downloads.map((d) =>
    d.id === p.id
      ? {
          ...d,
          downloaded_bytes: p.downloaded_bytes,
          total_bytes: p.total_bytes > 0 ? p.total_bytes : d.total_bytes,
          progress_pct: p.progress_pct,
          status: p.status,
        }
      : d,
  );
}

// ── Watch history ────────────────────────────────────────────────────────────────────────────

export interface WatchState {
  isCompleted: boolean;
  percent: number;
  remainingMinutes: number;
  positionMs: number;
  durationMs: number;
}

const NOT_WATCHED: WatchState = { isCompleted: false, percent: 0, remainingMinutes: 0, positionMs: 0, durationMs: 0 };
export const MARKED_PROGRESS_MS = 100000;

function titleMatches(entry: WatchHistoryItem, id: TitleIdentity, containment: boolean): boolean {
  if (id.urls.includes(entry.media_id)) return true;
  const t = norm(entry.title);
  if (id.title === '' || t === '') return false;
  return t === id.title || (containment && (t.includes(id.title) || id.title.includes(t)));
}

function entryBelongsToTitle(entry: WatchHistoryItem, id: TitleIdentity, download?: DownloadInfo): boolean {
  if (download && [download.id, download.url, download.file_path, download.parent_id].includes(entry.media_id)) {
    return true;
  }
  return titleMatches(entry, id, true);
}

/**
 * The history entry of an episode: the first one (title entries before all entries) of the
 * title with the episode's season and number; failing that, the first of the title whose
 * episode name matches the episode's.
 */
export function findEpisodeEntry(
  episode: Episode,
  entries: readonly WatchHistoryItem[],
  id: TitleIdentity,
  download?: DownloadInfo,
): WatchHistoryItem | undefined {
  const s = seasonOf(episode.season);
  const e = numberOf(episode.episode);
  const n = norm(episode.name);
  const ofTitle = entries.filter((entry) => entryBelongsToTitle(entry, id, download));
  const byNumber = ofTitle.find((entry) => seasonOf(entry.season_num) === s && numberOf(entry.episode_num) === e);
  if (byNumber || n === '') return byNumber;
  return ofTitle.find((entry) => !!entry.episode_name && namesMatch(norm(entry.episode_name), n));
}

export function episodeWatchState(
  episode: Episode,
  titleEntries: readonly WatchHistoryItem[],
  allEntries: readonly WatchHistoryItem[],
  id: TitleIdentity,
  marks: WatchedMarks,
  download?: DownloadInfo,
): WatchState {
  const marked = marks[episodeKey(episode)] === true || (!!download && marks[download.id] === true);
  const entry = findEpisodeEntry(episode, [...titleEntries, ...allEntries], id, download);
  if (entry && entry.duration_ms > 0) {
    const position = entry.position_ms;
    const duration = entry.duration_ms;
    if (marked) return { isCompleted: true, percent: 100, remainingMinutes: 0, positionMs: position, durationMs: duration };
    const completed = entry.is_completed || position / duration >= 0.95;
    const percent = completed ? 100 : Math.min(100, Math.max(1, Math.round((position / duration) * 100)));
    const remainingSeconds = Math.max(0, Math.round((duration - position) / 1000));
    return {
      isCompleted: completed,
      percent,
      remainingMinutes: Math.ceil(remainingSeconds / 60),
      positionMs: position,
      durationMs: duration,
    };
  }
  if (marked) {
    return { isCompleted: true, percent: 100, remainingMinutes: 0, positionMs: MARKED_PROGRESS_MS, durationMs: MARKED_PROGRESS_MS };
  }
  return NOT_WATCHED;
}

/** The most recently watched entry of the title, among its entries and all entries. */
export function latestTitleEntry(
  titleEntries: readonly WatchHistoryItem[],
  allEntries: readonly WatchHistoryItem[],
  id: TitleIdentity,
  containment = true,
): WatchHistoryItem | undefined {
  let latest: WatchHistoryItem | undefined;
  for (const entry of [...titleEntries, ...allEntries]) {
    if (!titleMatches(entry, id, containment)) continue;
    if (!latest || entry.last_watched_at > latest.last_watched_at) latest = entry;
  }
  return latest;
}

/**
 * The season a title opens on: the remembered one when it is a season of the title; else the
 * season of the latest watched entry (title equality only) when it is one; else the first
 * episode's season.
 */
export function initialSeason(
  episodes: readonly Episode[],
  seasons: readonly number[],
  remembered: string | null | undefined,
  titleEntries: readonly WatchHistoryItem[],
  allEntries: readonly WatchHistoryItem[],
  id: TitleIdentity,
): number {
  const first = seasonOf(episodes[0]?.season);
  if (remembered !== null && remembered !== undefined && /^\s*[-+]?\d+\s*$/.test(remembered)) {
    const season = parseInt(remembered, 10);
    if (seasons.includes(season)) return season;
  }
  const latest = latestTitleEntry(titleEntries, allEntries, id, false);
  if (latest && latest.season_num !== null && latest.season_num !== undefined && seasons.includes(latest.season_num)) {
    return latest.season_num;
  }
  return first;
}

/** Where playback starts, in seconds: past 3 s, not completed, and before 95 % of the duration. */
export function startPosition(state: WatchState): number | undefined {
  const resumable =
    state.positionMs > 3000 &&
    !state.isCompleted &&
    (state.durationMs === 0 || state.positionMs < state.durationMs * 0.95);
  return resumable ? state.positionMs / 1000 : undefined;
}

/**
 * How an episode plays: from its finished download through one offline link, or (links absent)
 * from the provider's stream links; with the start position either way.
 */
export function playPlan(download: DownloadInfo | undefined, state: WatchState): { links?: ExtractorLink[]; start?: number } {
  const start = startPosition(state);
  return download && isOffline(download) ? { links: [offlineLink(download.file_path)], start } : { start };
}

// ── The main play action ─────────────────────────────────────────────────────────────────────

export interface PrimaryAction {
  label: string;
  episode: Episode;
  /** Percentage watched, for the button's bar. */
  progress?: number;
  offline: boolean;
}

/** The episode a movie plays: its first episode, or one built from the details. */
export function movieEpisode(details: LoadResponse): Episode {
  return (
    details.episodes?.[0] ?? {
      name: details.name,
      season: 1,
      episode: 1,
      data: details.url,
      poster_url: null,
      rating: null,
      description: null,
      release_date: null,
      dub_status: null,
    }
  );
}

function minutesLeft(entry: WatchHistoryItem): number {
  return Math.max(1, Math.round((entry.duration_ms - entry.position_ms) / 60000));
}

export function primaryAction(
  details: LoadResponse | null | undefined,
  layout: Layout,
  latest: WatchHistoryItem | undefined,
  downloadOf: (episode: Episode) => DownloadInfo | undefined,
): PrimaryAction | undefined {
  if (!details) return undefined;
  const offlineOf = (ep: Episode) => isOffline(downloadOf(ep));
  if (layout === 'movie') {
    const episode = movieEpisode(details);
    const offline = offlineOf(episode);
    if (latest && !latest.is_completed && latest.position_ms > 0 && latest.duration_ms > 0) {
      return {
        label: `Resume Movie (${minutesLeft(latest)}m left${offline ? ' • Offline' : ''})`,
        episode,
        progress: Math.min(100, Math.round((latest.position_ms / latest.duration_ms) * 100)),
        offline,
      };
    }
    return { label: offline ? 'Play Movie (Offline Ready)' : 'Play Movie', episode, offline };
  }
  const episodes = details.episodes ?? [];
  if (latest) {
    const episode = episodes.find(
      (ep) => seasonOf(ep.season) === seasonOf(latest.season_num) && ep.episode === latest.episode_num,
    );
    if (episode) {
      const S = seasonOf(latest.season_num);
      const E = numberOf(latest.episode_num);
      const offline = offlineOf(episode);
      if (!latest.is_completed && latest.position_ms > 0) {
        return {
          label: `Resume S${S}:E${E} (${minutesLeft(latest)}m left${offline ? ' • Offline' : ''})`,
          episode,
          progress:
            latest.duration_ms > 0 ? Math.min(100, Math.round((latest.position_ms / latest.duration_ms) * 100)) : undefined,
          offline,
        };
      }
      return { label: `Play S${S}:E${E}${offline ? ' (Offline Ready)' : ''}`, episode, offline };
    }
  }
  const first = episodes[0];
  if (!first) return undefined;
  const offline = offlineOf(first);
  return {
    label: `Play S${seasonOf(first.season)}:E${numberOf(first.episode)}${offline ? ' (Offline Ready)' : ''}`,
    episode: first,
    offline,
  };
}

// ── Links and requests ───────────────────────────────────────────────────────────────────────

/** The one link that plays a finished download. */
export function offlineLink(filePath: string): ExtractorLink {
  const lower = filePath.toLowerCase();
  return {
    source: 'Offline',
    name: 'Offline Media',
    url: filePath,
    referer: '',
    quality: 'Quality1080p',
    is_m3u8: lower.endsWith('.m3u8') || lower.endsWith('.ts'),
    is_dash: false,
    headers: {},
  };
}

export function qualityRank(quality: string | null | undefined): number {
  const q = quality ?? '';
  if (q.includes('4K')) return 2160;
  if (q.includes('1080')) return 1080;
  if (q.includes('720')) return 720;
  if (q.includes('480')) return 480;
  if (q.includes('360')) return 360;
  return 100;
}

/** The address without its query or fragment, lower-cased. */
function addressPath(url: string): string {
  return url.split(/[?#]/, 1)[0].toLowerCase();
}

/**
 * Whether the download manager can save what the link points to. A DASH stream (a manifest
 * of separate pieces) cannot be saved. An HLS stream is fetched segment by segment only when
 * its address names the playlist (".m3u8" or "/m3u8", the manager's own test); under any other
 * address the manager would fetch the playlist as the file itself and refuse it.
 */
export function canDownload(link: ExtractorLink): boolean {
  if (link.is_dash || addressPath(link.url).endsWith('.mpd')) return false;
  if (link.is_m3u8) return link.url.includes('.m3u8') || link.url.includes('/m3u8');
  return true;
}

/** The first downloadable link of the highest quality; ties keep the provider's order. */
export function bestLink(links: readonly ExtractorLink[]): ExtractorLink | undefined {
  let best: ExtractorLink | undefined;
  for (const link of links) {
    if (!canDownload(link)) continue;
    if (!best || qualityRank(link.quality) > qualityRank(best.quality)) best = link;
  }
  return best;
}

export function downloadRequest(
  item: MediaItem,
  details: LoadResponse | null | undefined,
  episode: Episode,
  link: ExtractorLink,
  folder: string | null = null,
): DownloadRequest {
  const season = seasonOf(episode.season);
  const hasNumber = episode.episode !== null && episode.episode !== undefined;
  const tvType = details?.tv_type || item.tv_type || 'Movie';
  const request: DownloadRequest = {
    id: `${item.api_name ?? ''}_${item.url ?? ''}_s${season}_e${numberOf(episode.episode)}`,
    parent_id: item.url ?? '',
    url: link.url,
    source_api: item.api_name ?? '',
    media_title: details?.name || item.name || '',
    tv_type: tvType,
    poster_url: details?.poster_url || item.poster_url || undefined,
    headers: link.headers ?? undefined,
  };
  // A season or episode number makes the download manager file the download as an episode
  // (Series/{title}/Season n/...), so a movie is sent without them and is saved under
  // Movies/{title}/{title}.{ext}. Its id keeps the same form, so an earlier download of it is
  // still found.
  if (layoutFor(tvType) === 'series') {
    request.episode_title = episode.name || (hasNumber ? `Episode ${episode.episode}` : undefined);
    request.episode_num = hasNumber ? episode.episode : undefined;
    request.season_num = season;
  }
  if (folder !== null) request.custom_download_path = folder;
  return request;
}

export function watchProgressItem(
  item: MediaItem,
  details: LoadResponse | null | undefined,
  episode: Episode,
  watched: boolean,
  now: number,
): WatchHistoryItemInput & { tv_type: string } {
  const ms = watched ? MARKED_PROGRESS_MS : 0;
  return {
    media_id: item.url ?? '',
    provider_id: item.api_name ?? '',
    title: details?.name || item.name || '',
    poster_url: details?.poster_url || item.poster_url || null,
    tv_type: titleType(item, details) || 'TvSeries',
    episode_num: episode.episode ?? null,
    season_num: seasonOf(episode.season),
    episode_name: episode.name ?? null,
    position_ms: ms,
    duration_ms: ms,
    last_watched_at: now,
    is_completed: watched,
  };
}

export function watchlistItem(
  item: MediaItem,
  details: LoadResponse | null | undefined,
  status: WatchlistStatus,
  now: number,
): WatchlistItemInput {
  return {
    media_id: item.url ?? '',
    provider_id: item.api_name ?? '',
    title: details?.name || item.name || '',
    poster_url: details?.poster_url || item.poster_url || null,
    tv_type: titleType(item, details) ?? '',
    status,
    score: details?.score ? details.score : (item.score ?? null),
    added_at: now,
  };
}

// ── Trailers ─────────────────────────────────────────────────────────────────────────────────

export function trailerSearchUrl(name: string): string {
  return `https://www.youtube.com/results?search_query=${encodeURIComponent(`${name} official trailer`)}`;
}

const YOUTUBE_HOSTS = /(^|\.)(youtube\.com|youtube-nocookie\.com|youtu\.be)$/i;

/**
 * How a trailer address plays: YouTube addresses in an embedded frame (watch pages and short
 * links turned into the privacy-enhanced embed address), anything else in a video element.
 */
export function trailerSource(address: string): { kind: 'youtube' | 'video'; src: string } {
  let host = '';
  try {
    host = new URL(address).hostname;
  } catch {
    return { kind: 'video', src: address };
  }
  if (!YOUTUBE_HOSTS.test(host)) return { kind: 'video', src: address };
  const embed = (id: string) => `https://www.youtube-nocookie.com/embed/${id}?autoplay=1`;
  const v = address.indexOf('v=');
  if (/youtu\.be$/i.test(host)) {
    const afterHost = address.slice(address.indexOf(host) + host.length + 1);
    const id = afterHost.split('?')[0];
    if (id) return { kind: 'youtube', src: embed(id) };
  } else if (v >= 0 && /\/watch/.test(address)) {
    const id = address.slice(v + 2).split('&')[0];
    if (id) return { kind: 'youtube', src: embed(id) };
  }
  return { kind: 'youtube', src: address };
}

// ── Library status ───────────────────────────────────────────────────────────────────────────

export const LIBRARY_STATUSES: readonly { id: WatchlistStatus; label: string; color: string }[] = [
  { id: 'watching', label: 'Watching', color: '#60a5fa' },
  { id: 'plan_to_watch', label: 'Plan to Watch', color: '#fbbf24' },
  { id: 'completed', label: 'Completed', color: '#34d399' },
  { id: 'on_hold', label: 'On Hold', color: '#a78bfa' },
  { id: 'dropped', label: 'Dropped', color: '#f87171' },
];
