// The search screen's and the source filter's changing texts and lists.

import type { ExtensionInfo, TvType } from '../../lib/records';
import type { SearchProgress } from './searchLogic';

/** The search screen's type chips, in order. */
export const TYPE_CHIPS: readonly { type: TvType; label: string }[] = [
  { type: 'Movie', label: 'Movies' },
  { type: 'TvSeries', label: 'TV Series' },
  { type: 'Anime', label: 'Anime' },
  { type: 'AsianDrama', label: 'Asian Dramas' },
  { type: 'Cartoon', label: 'Cartoons' },
  { type: 'Documentary', label: 'Documentaries' },
  { type: 'LiveStream', label: 'Live Streams' },
  { type: 'Torrent', label: 'Torrents' },
];

function counted(n: number, singular: string, plural: string): string {
  return `${n} ${n === 1 ? singular : plural}`;
}

/** The line under the results heading, while streaming and once done. */
export function resultsStatusLine(
  searching: boolean,
  progress: SearchProgress,
  knownExtensions: number,
  titles: number,
  providers: number,
): string {
  if (searching) {
    const total = progress.total === 0 ? knownExtensions : progress.total;
    return `Streaming results (${progress.completed}/${total} extensions)...`;
  }
  return `Found ${counted(titles, 'title', 'titles')} across ${counted(providers, 'provider', 'providers')}`;
}

/** The spinner's line while no result has arrived yet. */
export function searchingAcrossLine(selectedProviders: readonly string[]): string {
  const which = selectedProviders.length === 0 ? 'all' : `${selectedProviders.length} selected`;
  return `Searching across ${which} extensions...`;
}

// ── Source filter ────────────────────────────────────────────────────────────────────────────

/** The source filter's type pills; `null` shows every extension. */
export const SOURCE_PILLS: readonly { type: TvType | null; label: string }[] = [
  { type: null, label: 'All' },
  { type: 'Movie', label: 'Movie' },
  { type: 'TvSeries', label: 'Series' },
  { type: 'Anime', label: 'Anime' },
];

/** The extensions the source filter lists: all but the "all" record. */
export function listedSources(extensions: readonly ExtensionInfo[]): ExtensionInfo[] {
  return extensions.filter((e) => e.id !== 'all');
}

/** The working selection the filter starts with: every listed name when nothing is selected. */
export function initialSourceSelection(listed: readonly ExtensionInfo[], selectedProviders: readonly string[]): string[] {
  return selectedProviders.length === 0 ? listed.map((e) => e.name) : [...selectedProviders];
}

/** The listed extensions under a pill: those supporting its type, ignoring case. */
export function sourcesForPill(listed: readonly ExtensionInfo[], type: TvType | null): ExtensionInfo[] {
  if (type === null) return [...listed];
  const wanted = type.toLowerCase();
  return listed.filter((e) => (e.supported_types ?? []).some((t) => t.toLowerCase() === wanted));
}

/** What applying hands on: no names (every provider) when every listed extension is selected. */
export function appliedSources(listed: readonly ExtensionInfo[], selection: readonly string[]): string[] {
  const chosen = new Set(selection);
  return listed.every((e) => chosen.has(e.name)) ? [] : [...selection];
}

/** The row's type line: the first three supported types. */
export function sourceTypesLine(extension: ExtensionInfo): string {
  return (extension.supported_types ?? []).slice(0, 3).join(', ');
}
