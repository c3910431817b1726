// The player overlay's playback rules as pure functions: episode identity and neighbours, what
// is handed to `player_load`, resume decisions, mirror failover, the track list, skip segments,
// the up-next countdown, progress rows and the matching of "player://video-ready" by load id.

import type {
  Episode,
  ExtractorLink,
  LoadResponse,
  MediaItem,
  SkipTime,
  WatchHistoryItem,
  WatchHistoryItemInput,
} from '../../lib/records';
import type { PlayerTrack } from '../../lib/subtitleHelper';

/** The title as the overlay reads it. */
export type PlayerItem = MediaItem;

type EpisodeLike = Pick<Episode, 'episode'> & { season?: number | null; name?: string | null };

/** An absent season counts as season 1. */
export function seasonOf(e: { season?: number | null }): number {
  return e.season ?? 1;
}

/** Episodes are the same when season (absent = 1) and number agree. */
export function sameEpisode(a: EpisodeLike, b: EpisodeLike): boolean {
  return seasonOf(a) === seasonOf(b) && a.episode === b.episode;
}

export function episodeKey(e: EpisodeLike): string {
  return `${seasonOf(e)}_${e.episode}`;
}

/** The episodes the overlay moves through: `allEpisodes`, else the details' episodes, else the start. */
export function episodeList(
  start: Episode,
  allEpisodes?: readonly Episode[] | null,
  mediaDetails?: Pick<LoadResponse, 'episodes'> | null,
): readonly Episode[] {
  if (allEpisodes && allEpisodes.length > 0) return allEpisodes;
  if (mediaDetails?.episodes && mediaDetails.episodes.length > 0) return mediaDetails.episodes;
  return [start];
}

export interface Neighbours {
  index: number;
  previous: Episode | null;
  next: Episode | null;
}

export function neighbours(list: readonly Episode[], shown: EpisodeLike): Neighbours {
  const index = list.findIndex((e) => sameEpisode(e, shown));
  return {
    index,
    previous: index > 0 ? list[index - 1] : null,
    next: index >= 0 && index < list.length - 1 ? list[index + 1] : null,
  };
}

export function episodeName(e: EpisodeLike): string {
  return e.name || `Episode ${e.episode}`;
}

/** The title handed to the player: "{title} · {episode}". */
export function playerTitle(item: PlayerItem, e: EpisodeLike): string {
  return `${item.name ?? ''} \u00b7 ${episodeName(e)}`;
}

/** The link's headers plus its referer (unless a referer key is already there); null when empty. */
export function loadHeaders(link: Pick<ExtractorLink, 'headers' | 'referer'>): Record<string, string> | null {
  const headers: Record<string, string> = { ...(link.headers ?? {}) };
  if (link.referer && !('Referer' in headers) && !('referer' in headers)) headers.Referer = link.referer;
  return Object.keys(headers).length > 0 ? headers : null;
}

/** The start position sent with a load: the resume point when above 2 seconds. */
export function loadStartTime(resumePoint: number): number | null {
  return resumePoint > 2 ? resumePoint : null;
}

/** The saved position (seconds) to resume an episode from, or null. */
export function savedResumePoint(history: readonly WatchHistoryItem[], e: EpisodeLike): number | null {
  const entry = history.find((h) => (h.episode_num ?? 1) === e.episode && (h.season_num ?? 1) === seasonOf(e));
  if (!entry || entry.position_ms <= 3000 || entry.is_completed) return null;
  if (entry.duration_ms !== 0 && entry.position_ms / entry.duration_ms >= 0.95) return null;
  return entry.position_ms / 1000;
}

export interface ResumeState {
  resumePoint: number;
  resumePending: boolean;
  resumeInFlight: boolean;
}

/** What a new position means for a pending resume. */
export function resumeOnPosition(r: ResumeState, position: number): 'done' | 'seek' | 'none' {
  if (!r.resumePending || r.resumePoint <= 2) return 'none';
  if (position >= r.resumePoint - 4) return 'done';
  if (position < 1.5 && !r.resumeInFlight) return 'seek';
  return 'none';
}

/**
 * Where the next source of the same episode starts: the position reached, when it is past the
 * first 2 seconds and no resume point is still pending (one not reached yet stays); null when
 * nothing changes.
 */
export function nextSourceResumePoint(r: ResumeState, position: number): number | null {
  if (r.resumePending && r.resumePoint > 2) return null;
  return position > 2 ? position : null;
}

/** Whether progress may be saved: never during a pending resume, and only with both times known. */
export function canSaveProgress(r: ResumeState, position: number, duration: number): boolean {
  if (r.resumePending && r.resumePoint > 2) return false;
  return duration > 0 && position > 0;
}

export type ProgressRow = WatchHistoryItemInput;

export function progressRow(item: PlayerItem, e: Episode, position: number, duration: number, now: number): ProgressRow {
  // The player's clock can run past the duration it reported; the row stops at the end.
  const reached = duration > 0 ? Math.min(position, duration) : position;
  return {
    media_id: item.url ?? '',
    provider_id: item.api_name ?? '',
    title: item.name ?? '',
    poster_url: item.poster_url ?? null,
    episode_num: e.episode,
    season_num: seasonOf(e),
    episode_name: e.name ?? null,
    position_ms: Math.trunc(reached * 1000),
    duration_ms: Math.trunc(duration * 1000),
    last_watched_at: now,
    is_completed: reached / duration > 0.9,
  };
}

export interface FailoverResult {
  failed: number[];
  /** The link to try next, or null when every link failed. */
  next: number | null;
  notice: string | null;
  fatal: { message: string; reason: string } | null;
}

export const ALL_MIRRORS_FAILED = 'All available stream mirrors failed to load.';

/** Marks the current link failed and picks the first untried one, in list order. */
export function failover(
  links: readonly Pick<ExtractorLink, 'name'>[],
  failed: readonly number[],
  current: number,
  reason: string,
): FailoverResult {
  const nowFailed = failed.includes(current) ? [...failed] : [...failed, current];
  const next = links.findIndex((_, i) => !nowFailed.includes(i));
  if (next < 0) return { failed: nowFailed, next: null, notice: null, fatal: { message: ALL_MIRRORS_FAILED, reason } };
  return {
    failed: nowFailed,
    next,
    notice: `Mirror failed (${reason}). Auto-switching to '${links[next].name}' (${next + 1}/${links.length})...`,
    fatal: null,
  };
}

function text(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

function num(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
}

/** The player's track list (any JSON) as `PlayerTrack`s; anything but a list gives none. */
export function normalizeTracks(payload: unknown): PlayerTrack[] {
  if (!Array.isArray(payload)) return [];
  return payload
    .filter((t): t is Record<string, unknown> => typeof t === 'object' && t !== null)
    .map((t) => ({
      id: Number(t.id),
      type: typeof t.type === 'string' ? t.type : '',
      src_id: num(t['src-id']) ?? num(t.src_id),
      title: text(t.title),
      lang: text(t.lang),
      codec: text(t.codec),
      selected: t.selected === true,
      default: t.default === true,
      audio_channels: num(t['audio-channels']) ?? num(t.audio_channels),
    }));
}

export const audioTracks = (tracks: readonly PlayerTrack[]) => tracks.filter((t) => t.type === 'audio');
export const subtitleTracks = (tracks: readonly PlayerTrack[]) => tracks.filter((t) => t.type === 'sub');

/** The selected audio and subtitle ids a track list announces, when it selects any. */
export function selectedIds(tracks: readonly PlayerTrack[]): { aid?: number; sid?: number } {
  return {
    aid: tracks.find((t) => t.type === 'audio' && t.selected)?.id,
    sid: tracks.find((t) => t.type === 'sub' && t.selected)?.id,
  };
}

/** The segment the position lies in, if any. */
export function currentSkipSegment(segments: readonly SkipTime[], position: number): SkipTime | null {
  return segments.find((s) => s.start <= position && position <= s.end) ?? null;
}

export function isEnding(segment: Pick<SkipTime, 'skip_type'>): boolean {
  return (segment.skip_type ?? '').toUpperCase().includes('ED');
}

export function skipLabel(segment: Pick<SkipTime, 'skip_type'>): string {
  return isEnding(segment) ? 'Skip Ending' : 'Skip Opening';
}

/** Auto-skip jumps only while more than a second of the segment is left. */
export function shouldAutoSkip(segment: SkipTime, position: number, autoSkip: boolean): boolean {
  return autoSkip && position < segment.end - 1;
}

/** Length sent to the skip-time lookup: the duration when known, else 24 minutes. */
export function skipLookupLength(duration: number): number {
  return duration > 0 ? duration : 1440;
}

const MAL_KEYS = ['mal', 'myanimelist', 'mal_id', 'malid', 'myanimelist_id'];

/** The MyAnimeList id among the title's sync ids, when one is there. */
export function malIdOf(details?: { sync_ids?: Record<string, string> | null } | null): number | null {
  const ids = details?.sync_ids;
  if (!ids) return null;
  for (const [key, value] of Object.entries(ids)) {
    if (!MAL_KEYS.includes(key.toLowerCase())) continue;
    const id = Number(String(value).trim());
    if (Number.isSafeInteger(id) && id > 0) return id;
  }
  return null;
}

export interface NearEndInput {
  duration: number;
  position: number;
  hasNext: boolean;
  countdownRunning: boolean;
  loadingEpisode: boolean;
  cancelledForShown: boolean;
}

/** Whether the up-next countdown starts near the end of an episode. */
export function nearEndStarts(i: NearEndInput): boolean {
  return (
    i.duration > 60 &&
    i.position > 0 &&
    i.position / i.duration > 0.96 &&
    i.hasNext &&
    !i.countdownRunning &&
    !i.loadingEpisode &&
    !i.cancelledForShown
  );
}

/** "S1:E2 - Name" for the up-next card. */
export function upNextLine(e: EpisodeLike): string {
  return `S${seasonOf(e)}:E${e.episode} - ${episodeName(e)}`;
}

/**
 * Which "player://video-ready" announcements belong to the overlay's own load. `player_load`
 * announces its new load id with `ready` false before it answers; only a `ready` true carrying
 * that id (or, while it is not known yet, an id newer than any seen before the load) counts.
 */
export interface LoadTracker {
  /** Highest load id seen in any announcement. */
  lastSeen: number;
  /** The id of the overlay's current load, once announced. */
  expected: number | null;
  /** Ids above this belong to loads made after the overlay's current load began. */
  floor: number;
  /** Whether a load of the overlay is outstanding. */
  loading: boolean;
}

export const newLoadTracker = (): LoadTracker => ({ lastSeen: 0, expected: null, floor: 0, loading: false });

export function beginLoad(t: LoadTracker): LoadTracker {
  return { ...t, expected: null, floor: t.lastSeen, loading: true };
}

export interface VideoReadyPayloadLike {
  load_id?: number | null;
  ready?: boolean;
}

/** Applies an announcement: the new tracker and whether the picture became ready (true), stopped (false) or neither. */
export function applyVideoReady(t: LoadTracker, p: VideoReadyPayloadLike): { tracker: LoadTracker; ready: boolean | null } {
  const id = typeof p.load_id === 'number' ? p.load_id : null;
  let tracker = id !== null && id > t.lastSeen ? { ...t, lastSeen: id } : t;
  if (p.ready !== true) {
    if (id !== null && tracker.loading && id > tracker.floor && (tracker.expected === null || id > tracker.expected)) {
      tracker = { ...tracker, expected: id };
    }
    return { tracker, ready: false };
  }
  if (id === null) return { tracker, ready: null };
  const ours = tracker.expected !== null ? id === tracker.expected : id > tracker.floor;
  if (!ours) return { tracker, ready: null };
  return { tracker: { ...tracker, expected: id, loading: false }, ready: true };
}
