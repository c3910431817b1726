// What a media card and a shelf show for a given item: badges, colours, progress width and the
// continue-watching look. Pure functions of their inputs, so the components stay thin.

export type DubVariant = 'both' | 'dubbed' | 'subbed';

export interface DubBadge {
  label: string;
  variant: DubVariant;
}

/** "Dub & Sub", "Dub" or "Sub" by the dub status; none for any other value. */
export function dubBadge(dubStatus: string | null | undefined): DubBadge | null {
  switch (dubStatus) {
    case 'Both':
      return { label: 'Dub & Sub', variant: 'both' };
    case 'Dubbed':
      return { label: 'Dub', variant: 'dubbed' };
    case 'Subbed':
      return { label: 'Sub', variant: 'subbed' };
    default:
      return null;
  }
}

/** Red below 5, amber below 8, green from 8. */
export function scoreColor(score: number): string {
  if (score < 5) return '#eb2f2f';
  if (score < 8) return '#eda009';
  return '#3bb33b';
}

export interface ScoreBadge {
  /** The score with one decimal. */
  text: string;
  color: string;
  /** The colour with alpha "cc". */
  background: string;
  border: string;
}

/** Shown only for a score above 0. */
export function scoreBadge(score: number | null | undefined): ScoreBadge | null {
  if (typeof score !== 'number' || !Number.isFinite(score) || score <= 0) return null;
  const color = scoreColor(score);
  return { text: score.toFixed(1), color, background: `${color}cc`, border: color };
}

/** The item fields the episode badge reads. */
export interface EpisodeFields {
  tv_type?: string | null;
  season?: number | null;
  episode?: number | null;
  latest_episode?: number | null;
}

function present(value: number | null | undefined): value is number {
  return typeof value === 'number' && value !== 0 && !Number.isNaN(value);
}

/**
 * "S{season}:E{episode}", else "Ep {latest_episode}", never for a movie, and hidden while the card
 * shows watch progress.
 */
export function episodeBadge(item: EpisodeFields, progressPercent?: number | null): string | null {
  if (present(progressPercent ?? undefined)) return null;
  if (item.tv_type === 'Movie') return null;
  if (present(item.season) && present(item.episode)) return `S${item.season}:E${item.episode}`;
  if (present(item.latest_episode)) return `Ep ${item.latest_episode}`;
  return null;
}

/** The quality text, unless the card has a remove action. */
export function qualityBadge(quality: string | null | undefined, hasRemove: boolean): string | null {
  return quality && !hasRemove ? quality : null;
}

/** The progress bar's fill width in percent (4..100), or null when no bar is shown. */
export function progressFillPercent(progressPercent: number | null | undefined): number | null {
  if (typeof progressPercent !== 'number' || !(progressPercent > 0)) return null;
  return Math.min(100, Math.max(4, progressPercent));
}

/** Whether a card takes the continue-watching look. */
export function hasContinueWatchingLook(
  isContinueWatching: boolean | undefined,
  progressPercent: number | null | undefined,
  hasRemove: boolean,
): boolean {
  return Boolean(isContinueWatching) || (typeof progressPercent === 'number' && progressPercent > 0) || hasRemove;
}

/** A shelf marks its cards continue-watching by its title or by having a remove action. */
export function shelfMarksContinueWatching(title: string | null | undefined, hasRemove: boolean): boolean {
  return (title ?? '').toLowerCase().includes('continue watching') || hasRemove;
}

/** What the shelf's last card does: load the next page, open see-all, or nothing (no card). */
export function loadMoreTarget(
  hasNext: boolean | undefined,
  hasLoadMore: boolean,
  hasSeeAll: boolean,
): 'load-more' | 'see-all' | 'none' | null {
  if (!hasNext) return null;
  if (hasLoadMore) return 'load-more';
  return hasSeeAll ? 'see-all' : 'none';
}

/** How far one press of a shelf's scroll buttons moves the row. */
export function shelfScrollStep(visibleWidth: number): number {
  return visibleWidth * 0.8;
}

/** A card's progress from a shelf's map by item `url`; only the map's own entries count. */
export function shelfProgress(
  progressMap: Readonly<Record<string, number>> | null | undefined,
  url: string | null | undefined,
): number | undefined {
  if (!progressMap || !url || !Object.prototype.hasOwnProperty.call(progressMap, url)) return undefined;
  const value = progressMap[url];
  return typeof value === 'number' ? value : undefined;
}
