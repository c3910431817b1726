// The board's logic as pure functions: provider names, the per-provider shelf cache, the
// category filters, the Continue Watching and My Library shelves, the featured titles, quick
// play's choice of episode and resume point, and the discover and library grids. The hook and
// the components only wire these to state and to the back end.

import type {
  EngineStatus,
  Episode,
  ExtensionInfo,
  HomePageList,
  LoadResponse,
  MediaItem,
  SearchResponse,
  ShelfPage,
  WatchHistoryItem,
  WatchlistItem,
  WatchlistItemInput,
  WatchlistStatus,
} from '../../lib/records';

// ── Provider names ───────────────────────────────────────────────────────────────────────────

const NO_PROVIDER_NAMES = new Set(['', 'none', 'None', 'None (Offline Mode)']);

/** Whether a selection means "no provider": nothing is requested for it. */
export function isNoProvider(name: string | null | undefined): boolean {
  return name === null || name === undefined || NO_PROVIDER_NAMES.has(name);
}

/** The provider value the back end receives: null for every provider, "random", or the name. */
export function providerArg(name: string): string | null {
  if (name === 'all' || name === 'All Extensions') return null;
  if (name === 'random' || name === 'Random Aggregator') return 'random';
  return name;
}

// ── Home cache ───────────────────────────────────────────────────────────────────────────────

/** The part of the web view's local storage the front-end uses (a seam for tests). */
export interface KeyValueStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export const HOME_CACHE_PREFIX = 'reelharbour_cached_home_';
export const SELECTED_EXTENSION_KEY = 'reelharbour_selected_extension';
export const HOME_CACHE_SHELVES = 10;

export function homeCacheKey(provider: string): string {
  return HOME_CACHE_PREFIX + provider.trim().toLowerCase();
}

/** The page's local storage, or none where it cannot be reached. */
export function pageStorage(): KeyValueStorage | undefined {
  try {
    return typeof window !== 'undefined' ? window.localStorage : undefined;
  } catch {
    return undefined;
  }
}

function isShelfPage(value: unknown): value is ShelfPage {
  if (typeof value !== 'object' || value === null) return false;
  const list = (value as { list?: unknown }).list;
  return (
    typeof list === 'object' &&
    list !== null &&
    typeof (list as { name?: unknown }).name === 'string' &&
    Array.isArray((list as { list?: unknown }).list)
  );
}

/** The cached shelves of a provider; null when absent, empty, unreadable or malformed. */
export function readHomeCache(storage: KeyValueStorage | undefined, provider: string): ShelfPage[] | null {
  if (!storage) return null;
  try {
    const text = storage.getItem(homeCacheKey(provider));
    if (!text) return null;
    const value: unknown = JSON.parse(text);
    if (!Array.isArray(value) || value.length === 0 || !value.every(isShelfPage)) return null;
    return value;
  } catch {
    return null;
  }
}

/** Keeps the first shelves of a good answer; a storage that refuses (full) is ignored. */
export function writeHomeCache(storage: KeyValueStorage | undefined, provider: string, shelves: ShelfPage[]): void {
  if (!storage) return;
  try {
    storage.setItem(homeCacheKey(provider), JSON.stringify(shelves.slice(0, HOME_CACHE_SHELVES)));
  } catch {
    // Storage full or unavailable: the board simply starts without a cache next time.
  }
}

/** The shelves a new view model starts with: the cache of the selection (or the stored one). */
export function initialShelves(storage: KeyValueStorage | undefined, selectedProvider: string): ShelfPage[] {
  let name = selectedProvider;
  if (!name) {
    try {
      name = storage?.getItem(SELECTED_EXTENSION_KEY) ?? '';
    } catch {
      name = '';
    }
  }
  if (isNoProvider(name)) return [];
  return readHomeCache(storage, name) ?? [];
}

// ── Shelf answers ────────────────────────────────────────────────────────────────────────────

/** The catalogue's lists as first pages; a list of 10 items or more has a next page. */
export function catalogToShelfPages(lists: HomePageList[]): ShelfPage[] {
  return lists.map((list) => ({ list, current_page: 1, has_next: list.list.length >= 10 }));
}

/** Appends a fetched page to a shelf, leaving out items the shelf already holds. */
export function mergeShelfPage(shelf: ShelfPage, answer: ShelfPage, page: number): ShelfPage {
  const known = new Set(shelf.list.list.map((item) => item.url));
  const added: SearchResponse[] = [];
  for (const item of answer.list?.list ?? []) {
    if (known.has(item.url)) continue;
    known.add(item.url);
    added.push(item);
  }
  return {
    list: { ...shelf.list, list: [...shelf.list.list, ...added] },
    current_page: page,
    has_next: Boolean(answer.has_next) && added.length > 0,
  };
}

/** The first `max` items over all shelves with a poster and a url not taken before. */
export function featuredItems(shelves: ShelfPage[], max = 8): SearchResponse[] {
  const taken = new Set<string>();
  const out: SearchResponse[] = [];
  for (const shelf of shelves) {
    for (const item of shelf.list.list) {
      if (out.length >= max) return out;
      if (!item.poster_url || !item.url || taken.has(item.url)) continue;
      taken.add(item.url);
      out.push(item);
    }
  }
  return out;
}

// ── Categories ───────────────────────────────────────────────────────────────────────────────

export type HomeCategoryId =
  | 'All'
  | 'Movies'
  | 'TV Series'
  | 'Anime'
  | 'Asian Dramas'
  | 'Cartoons'
  | 'Documentaries'
  | 'Livestreams'
  | 'Torrents'
  | 'NSFW'
  | 'Others';

export type CategoryGlyph = 'film' | 'tv' | 'sparkles' | 'heart' | 'smile' | 'compass' | 'radio' | 'download' | 'shield' | 'folder';

export interface HomeCategory {
  id: HomeCategoryId;
  label: string;
  /** Lower-cased type names the category stands for. */
  types: string[];
  glyph: CategoryGlyph;
  /** The word whose presence in a shelf name makes the category available. */
  keyword: string;
  /** Words that make a shelf belong to the category by its name. */
  nameKeywords: string[];
}

export const homeCategories: readonly HomeCategory[] = [
  { id: 'All', label: 'All Titles', types: [], glyph: 'film', keyword: 'all', nameKeywords: [] },
  { id: 'Movies', label: 'Movies', types: ['movie', 'animemovie'], glyph: 'film', keyword: 'movies', nameKeywords: ['movie', 'cinema', 'film'] },
  { id: 'TV Series', label: 'TV Series', types: ['tvseries'], glyph: 'tv', keyword: 'series', nameKeywords: ['series', 'tv', 'show', 'season'] },
  { id: 'Anime', label: 'Anime', types: ['anime', 'animemovie', 'ova'], glyph: 'sparkles', keyword: 'anime', nameKeywords: ['anime', 'donghua', 'manga'] },
  {
    id: 'Asian Dramas',
    label: 'Asian Dramas',
    types: ['asiandrama'],
    glyph: 'heart',
    keyword: 'drama',
    nameKeywords: ['asian', 'drama', 'kdrama', 'k-drama', 'cdrama', 'c-drama'],
  },
  { id: 'Cartoons', label: 'Cartoons', types: ['cartoon'], glyph: 'smile', keyword: 'cartoons', nameKeywords: ['cartoon', 'animation', 'animated', 'kids'] },
  { id: 'Documentaries', label: 'Documentaries', types: ['documentary'], glyph: 'compass', keyword: 'documentaries', nameKeywords: ['docu'] },
  { id: 'Livestreams', label: 'Livestreams', types: ['livestream', 'live'], glyph: 'radio', keyword: 'live', nameKeywords: ['live', 'stream', 'iptv', 'channel'] },
  { id: 'Torrents', label: 'Torrents', types: ['torrent'], glyph: 'download', keyword: 'torrents', nameKeywords: ['torrent'] },
  { id: 'NSFW', label: 'NSFW', types: ['nsfw'], glyph: 'shield', keyword: 'nsfw', nameKeywords: ['nsfw', 'adult', '18+', 'hentai'] },
  { id: 'Others', label: 'Others', types: ['other', 'others'], glyph: 'folder', keyword: 'others', nameKeywords: ['other'] },
];

function categoryById(id: string): HomeCategory | undefined {
  return homeCategories.find((c) => c.id === id);
}

/** Whether an item belongs to a category by its type; All and unknown ids let everything through. */
export function matchesCategory(item: MediaItem, categoryId: string): boolean {
  if (categoryId === 'All') return true;
  const category = categoryById(categoryId);
  if (!category) return true;
  const type = (item.tv_type ?? '').toLowerCase();
  return category.types.includes(type);
}

/** Whether a shelf belongs to a category by its name, or else by any of its items. */
export function shelfMatchesCategory(shelf: ShelfPage, categoryId: string): boolean {
  if (categoryId === 'All') return true;
  const category = categoryById(categoryId);
  if (!category) return true;
  const name = shelf.list.name.toLowerCase();
  if (category.nameKeywords.some((word) => name.includes(word))) return true;
  return shelf.list.list.some((item) => matchesCategory(item, categoryId));
}

const AGGREGATE_SELECTIONS = new Set(['all', 'random']);

/** The categories the board offers for the selection, its extensions and its shelves. */
export function availableCategories(
  selectedProvider: string,
  extensions: readonly ExtensionInfo[],
  shelves: readonly ShelfPage[],
): HomeCategory[] {
  const types = new Set<string>();
  const sources = AGGREGATE_SELECTIONS.has(selectedProvider)
    ? extensions
    : extensions.filter((e) => e.name === selectedProvider || e.id === selectedProvider);
  for (const extension of sources) for (const t of extension.supported_types ?? []) types.add(String(t).toLowerCase());
  for (const shelf of shelves) for (const item of shelf.list.list) if (item.tv_type) types.add(String(item.tv_type).toLowerCase());
  if (types.size === 0) return [...homeCategories];
  const shelfNames = shelves.map((s) => s.list.name.toLowerCase());
  return homeCategories.filter(
    (c) => c.id === 'All' || c.types.some((t) => types.has(t)) || shelfNames.some((name) => name.includes(c.keyword)),
  );
}

/** Provider shelves the board draws under a category, each with the items it shows. */
export function visibleProviderShelves(shelves: readonly ShelfPage[], categoryId: string): { shelf: ShelfPage; items: SearchResponse[] }[] {
  const out: { shelf: ShelfPage; items: SearchResponse[] }[] = [];
  for (const shelf of shelves) {
    if (shelf.list.name === CONTINUE_WATCHING || shelf.list.list.length === 0) continue;
    if (!shelfMatchesCategory(shelf, categoryId)) continue;
    const matching = shelf.list.list.filter((item) => matchesCategory(item, categoryId));
    out.push({ shelf, items: categoryId === 'All' || matching.length === 0 ? shelf.list.list : matching });
  }
  return out;
}

// ── Watch history and watchlist as items ─────────────────────────────────────────────────────

export const CONTINUE_WATCHING = 'Continue Watching';

/** Progress percentage by item url. */
export type ProgressMap = Record<string, number>;

function key(text: string | null | undefined): string {
  return (text ?? '').trim().toLowerCase();
}

/** A history row as a card's item; the row's own type when it carries one. */
export function historyEntryItem(entry: WatchHistoryItem): MediaItem {
  const ownType = (entry as { tv_type?: unknown }).tv_type;
  const hasEpisode = entry.episode_num !== null && entry.episode_num !== undefined;
  return {
    name: entry.title,
    url: entry.media_id,
    api_name: entry.provider_id,
    tv_type: (typeof ownType === 'string' && ownType ? ownType : hasEpisode ? 'TvSeries' : 'Movie') as MediaItem['tv_type'],
    poster_url: entry.poster_url,
    season: entry.season_num,
    episode: entry.episode_num,
    latest_episode: entry.episode_num,
  };
}

/**
 * One entry per title, newest first: an entry is dropped when its media id or its title (trimmed,
 * lower-cased) was seen before, or when both are empty.
 */
function distinctTitles(history: readonly WatchHistoryItem[], keep: (entry: WatchHistoryItem) => boolean): WatchHistoryItem[] {
  const seen = new Set<string>();
  const out: WatchHistoryItem[] = [];
  for (const entry of history) {
    if (!keep(entry)) continue;
    const m = key(entry.media_id);
    const t = key(entry.title);
    if (!m && !t) continue;
    if ((m && seen.has('m:' + m)) || (t && seen.has('t:' + t))) continue;
    if (m) seen.add('m:' + m);
    if (t) seen.add('t:' + t);
    out.push(entry);
  }
  return out;
}

/** The board's Continue Watching items: unfinished titles watched for more than 10 seconds. */
export function continueWatchingItems(history: readonly WatchHistoryItem[]): MediaItem[] {
  return distinctTitles(history, (e) => !e.is_completed && e.position_ms > 10000).map(historyEntryItem);
}

/** Percentage of the newest entry of each media id (none when its duration is unknown). */
export function continueWatchingProgress(history: readonly WatchHistoryItem[]): ProgressMap {
  const out: ProgressMap = {};
  const seen = new Set<string>();
  for (const entry of history) {
    if (!entry.media_id || seen.has(entry.media_id)) continue;
    seen.add(entry.media_id);
    if (entry.duration_ms > 0) out[entry.media_id] = (entry.position_ms / entry.duration_ms) * 100;
  }
  return out;
}

/** The library tab's history titles: like Continue Watching, but finished and barely started titles stay. */
export function libraryHistoryTitles(history: readonly WatchHistoryItem[]): WatchHistoryItem[] {
  return distinctTitles(history, () => true);
}

export function historyProgress(entry: WatchHistoryItem): number {
  return entry.duration_ms > 0 ? (entry.position_ms / entry.duration_ms) * 100 : 0;
}

/** A watchlist entry as a card's item (the board's My Library shelf shows its score, the library grid not). */
export function watchlistEntryItem(entry: WatchlistItem, withScore = true): MediaItem {
  const item: MediaItem = {
    name: entry.title,
    url: entry.media_id,
    api_name: entry.provider_id,
    tv_type: (entry.tv_type || 'Movie') as MediaItem['tv_type'],
    poster_url: entry.poster_url,
  };
  if (withScore) item.score = entry.score;
  return item;
}

export type LibraryFilter = 'all' | WatchlistStatus;

export const libraryStatuses: readonly { id: WatchlistStatus; label: string }[] = [
  { id: 'watching', label: 'Watching' },
  { id: 'plan_to_watch', label: 'Plan to Watch' },
  { id: 'completed', label: 'Completed' },
  { id: 'on_hold', label: 'On Hold' },
  { id: 'dropped', label: 'Dropped' },
];

/** The My Library items under a status filter (before the category filter). */
export function libraryItems(watchlist: readonly WatchlistItem[], filter: LibraryFilter): MediaItem[] {
  return watchlist.filter((e) => filter === 'all' || e.status === filter).map((e) => watchlistEntryItem(e));
}

export interface StatusChip {
  filter: LibraryFilter;
  label: string;
}

/** "All (n)" and one chip per status in use, in the table's order. */
export function libraryStatusChips(watchlist: readonly WatchlistItem[]): StatusChip[] {
  const chips: StatusChip[] = [{ filter: 'all', label: `All (${watchlist.length})` }];
  for (const status of libraryStatuses) {
    const n = watchlist.filter((e) => e.status === status.id).length;
    if (n > 0) chips.push({ filter: status.id, label: `${status.label} (${n})` });
  }
  return chips;
}

/** The see-all title of My Library: "My Library (All)" or the status with blanks for underscores. */
export function libraryShelfTitle(filter: LibraryFilter): string {
  return `My Library (${filter === 'all' ? 'All' : filter.replace(/_/g, ' ')})`;
}

export function watchlistEntryOf(watchlist: readonly WatchlistItem[], item: MediaItem): WatchlistItem | undefined {
  return item.url ? watchlist.find((e) => e.media_id === item.url) : undefined;
}

export type WatchlistChange = { kind: 'remove'; mediaId: string } | { kind: 'set'; item: WatchlistItemInput };

/** What choosing a status does: choosing none, or the status the entry already has, removes it. */
export function watchlistChange(
  item: MediaItem,
  status: WatchlistStatus | null | undefined,
  watchlist: readonly WatchlistItem[],
  now: number,
): WatchlistChange {
  const url = item.url ?? '';
  const entry = watchlistEntryOf(watchlist, item);
  if (!status || (entry && entry.status === status)) return { kind: 'remove', mediaId: url };
  return {
    kind: 'set',
    item: {
      media_id: url,
      provider_id: item.api_name ?? '',
      title: item.name ?? '',
      poster_url: item.poster_url ?? null,
      tv_type: item.tv_type ?? 'Movie',
      status,
      score: item.score ?? null,
      added_at: now,
    },
  };
}

// ── Quick play ───────────────────────────────────────────────────────────────────────────────

/** The history entry of a title: same media id, or the same trimmed, lower-cased title. */
export function findHistoryEntry(history: readonly WatchHistoryItem[], item: MediaItem): WatchHistoryItem | undefined {
  const name = key(item.name);
  return history.find((e) => (item.url && e.media_id === item.url) || (name !== '' && key(e.title) === name));
}

function seasonOf(value: number | null | undefined): number {
  return value ?? 1;
}

/** The episode quick play starts: the next one after a finished entry, else the entry's own, else the first. */
export function chooseEpisode(entry: WatchHistoryItem | undefined, episodes: readonly Episode[]): Episode | undefined {
  if (episodes.length === 0) return undefined;
  let chosen: Episode | undefined;
  if (entry && entry.episode_num) {
    const season = seasonOf(entry.season_num);
    const find = (n: number) => episodes.find((e) => seasonOf(e.season) === season && e.episode === n);
    if (entry.is_completed) chosen = find(entry.episode_num + 1);
    chosen ??= find(entry.episode_num);
  }
  return chosen ?? episodes[0];
}

/** Seconds to resume at: only within the entry's own unfinished episode, past 3 s and before 95 %. */
export function resumePoint(entry: WatchHistoryItem | undefined, episode: Episode): number | undefined {
  if (!entry || entry.position_ms <= 3000 || entry.is_completed) return undefined;
  if (seasonOf(episode.season) !== seasonOf(entry.season_num) || episode.episode !== (entry.episode_num ?? 1)) return undefined;
  if (entry.duration_ms !== 0 && entry.position_ms / entry.duration_ms >= 0.95) return undefined;
  return entry.position_ms / 1000;
}

// ── Hero carousel ────────────────────────────────────────────────────────────────────────────

export const HERO_SLIDES = 8;
export const HERO_DEFAULT_SCORE = 8.4;

export function heroSlides(items: readonly MediaItem[]): MediaItem[] {
  return items.filter((i) => i.poster_url && i.name).slice(0, HERO_SLIDES);
}

export function heroTypeLabel(tvType: string | null | undefined): string {
  switch (tvType) {
    case 'TvSeries':
      return 'Series';
    case 'Anime':
      return 'Anime';
    case 'AsianDrama':
      return 'Asian Drama';
    default:
      return 'Movie';
  }
}

export interface RatingChip {
  text: string;
  color: string;
  background: string;
  border: string;
}

/**
 * The hero's rating chip. A title without a score shows 8.4 in amber: the stand-in value is not
 * the provider's rating, so it never takes the colour of a good one.
 */
export function heroRating(score: number | null | undefined): RatingChip {
  const value = score ? score : HERO_DEFAULT_SCORE;
  const color = !score ? '#eda009' : value < 5 ? '#eb2f2f' : value < 8 ? '#eda009' : '#3bb33b';
  return { text: value.toFixed(1), color, background: `${color}25`, border: `${color}80` };
}

/** Backdrop, text and the plain chips of a slide (the rating chip is drawn apart, after quality). */
export function heroText(slide: MediaItem, details: LoadResponse | undefined): { backdrop: string; plot: string; before: string[]; after: string[] } {
  const before: string[] = [];
  const year = details?.year ?? slide.year;
  if (year) before.push(String(year));
  before.push(heroTypeLabel(slide.tv_type));
  if (details?.duration_minutes) before.push(`${details.duration_minutes}m`);
  before.push(slide.quality || '4K UHD');
  const after = [...(details?.tags ?? []).slice(0, 3)];
  if (slide.api_name) after.push(slide.api_name);
  return {
    backdrop: details?.background_poster_url || slide.poster_url || '',
    plot:
      details?.plot ||
      `Experience ${slide.name} in ultra-crisp resolution. Stream instantly with hardware-accelerated Reelharbour playback (libmpv with VA-API, VDPAU or NVDEC decoding).`,
    before,
    after,
  };
}

/** The hero's library button: the status upper-cased with blanks, "In Library" without one, else "Library". */
export function libraryButtonText(inWatchlist: boolean, status: string | null | undefined): string {
  if (!inWatchlist) return 'Library';
  return status ? status.toUpperCase().replace(/_/g, ' ') : 'In Library';
}

// ── Board states ─────────────────────────────────────────────────────────────────────────────

export type BoardState = 'initializing' | 'no-extensions' | 'skeleton' | 'engine' | 'no-media' | 'board';

export interface BoardStateInput {
  extensionsLoading: boolean;
  extensionCount: number;
  shelfCount: number;
  loadingShelves: boolean;
  continueWatchingCount: number;
  watchlistCount: number;
  engineStatus: EngineStatus | null | undefined;
}

export function boardState(s: BoardStateInput): BoardState {
  if (s.extensionsLoading && s.extensionCount === 0 && s.shelfCount === 0) return 'initializing';
  if (!s.extensionsLoading && s.extensionCount === 0) return 'no-extensions';
  if (s.loadingShelves && s.shelfCount === 0) return 'skeleton';
  if (s.shelfCount === 0 && s.continueWatchingCount === 0 && s.watchlistCount === 0) {
    return s.engineStatus && !s.engineStatus.is_healthy ? 'engine' : 'no-media';
  }
  return 'board';
}

export interface EngineCardText {
  heading: string;
  text: string;
  offerJava: boolean;
}

export function engineCardText(status: EngineStatus): EngineCardText {
  if (!status.engine_jar_found) {
    return {
      heading: 'Engine Component Missing (engine.jar)',
      text: 'The extension engine runner (engine.jar) could not be located in your Reelharbour Desktop directory. Please verify your installation or reinstall the application.',
      offerJava: false,
    };
  }
  if (!status.java_found) {
    return {
      heading: 'Java 17+ Runtime Required',
      text: 'The Reelharbour extension engine requires Java 17 or higher to run extensions on desktop, but neither the bundled JRE nor system Java was detected on this PC.',
      offerJava: true,
    };
  }
  return {
    heading: 'Extension Engine Offline',
    text: status.error || 'The extension engine process is offline. Restarting the engine will reload the background runner.',
    offerJava: false,
  };
}

export const JAVA_DOWNLOAD_URL = 'https://adoptium.net/temurin/releases/?version=17';

/** Where "Check Provider Online" goes: the extension's icon address, else a web search for its name. */
export function providerOnlineUrl(extension: ExtensionInfo | undefined, name: string): string {
  if (extension?.icon_url) return extension.icon_url;
  return 'https://duckduckgo.com/?q=' + encodeURIComponent(extension?.name || name);
}

// ── Discover ─────────────────────────────────────────────────────────────────────────────────

export type DiscoverFilter = 'All' | 'Movie' | 'TvSeries' | 'Anime';

export const discoverFilters: readonly { id: DiscoverFilter; label: string }[] = [
  { id: 'All', label: 'All Types' },
  { id: 'Movie', label: 'Movie' },
  { id: 'TvSeries', label: 'Series' },
  { id: 'Anime', label: 'Anime' },
];

/** Every item of every shelf once (first occurrence), of exactly the filter's type. */
export function discoverItems(shelves: readonly ShelfPage[], filter: DiscoverFilter): SearchResponse[] {
  const seen = new Set<string>();
  const out: SearchResponse[] = [];
  for (const shelf of shelves) {
    for (const item of shelf.list.list) {
      if (seen.has(item.url)) continue;
      seen.add(item.url);
      if (filter === 'All' || item.tv_type === filter) out.push(item);
    }
  }
  return out;
}
