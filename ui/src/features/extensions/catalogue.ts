// The built-in catalogue of known repository feeds, the category chips that filter it and the
// media-type chips of the extension lists. The entries come from one data file among the page's
// assets (src/data/repositoryCatalogue.json), so a packager can fill in or change feed addresses
// without touching code. An entry whose feed address is missing, or is no http(s) address on a
// host that can exist, is not available in this build: the screen shows it without a one-click
// add. The first eight entries double as the add dialog's presets.

import catalogueData from '../../data/repositoryCatalogue.json';

export interface CataloguePlugin {
  name: string;
  featured?: boolean;
}

export interface CatalogueEntry {
  id: string;
  name: string;
  /** Emoji shown when there is no icon image or it fails to load. */
  icon: string;
  /** Address of an icon image; empty when there is none. */
  iconUrl: string;
  iconBg: string;
  badge: string;
  /** Lower-case words; the category chips select entries by them. */
  tags: string[];
  shortcodes: string[];
  /** Address of the repository's manifest; null when this build has none for it. */
  directInstall: string | null;
  /** Address of the repository's source page; empty when there is none. */
  webpage: string;
  community?: string;
  description: string;
  plugins: CataloguePlugin[];
}

/** The label of an entry without a feed address, and its hover text. */
export const NOT_AVAILABLE_LABEL = 'Not available in this build';
export const NOT_AVAILABLE_HINT = 'This build does not include the feed address of this repository. Add a repository by its address instead.';


// Hosts under these names never resolve, so addresses on them cannot work.
const RESERVED_SUFFIXES = ['.example', '.invalid'];

/** The address when it is an http(s) address on a host that can exist, else null. */
export function usableAddress(value: unknown): string | null {
  if (typeof value !== 'string' || !value.trim()) return null;
  let url: URL;
  try {
    url = new URL(value.trim());
  } catch {
    return null;
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
  const host = url.hostname.toLowerCase();
  if (RESERVED_SUFFIXES.some((s) => host === s.slice(1) || host.endsWith(s))) return null;
  return value.trim();
}

const isText = (v: unknown): v is string => typeof v === 'string';
const textList = (v: unknown): string[] => (Array.isArray(v) ? v.filter(isText) : []);

function readPlugins(value: unknown): CataloguePlugin[] {
  if (!Array.isArray(value)) return [];
  const plugins: CataloguePlugin[] = [];
  for (const p of value) {
    if (!p || typeof p !== 'object' || !isText((p as { name?: unknown }).name)) continue;
    const { name, featured } = p as { name: string; featured?: unknown };
    plugins.push(featured === true ? { name, featured: true } : { name });
  }
  return plugins;
}

/**
 * The catalogue entries of a data file's content. An entry without an id or a name is left
 * out (and logged); every other field falls back to empty, and addresses that cannot work to
 * none.
 */
export function readCatalogue(data: unknown, logError: (message: string, detail: unknown) => void = console.error): CatalogueEntry[] {
  const list = data && typeof data === 'object' ? (data as { entries?: unknown }).entries : undefined;
  if (!Array.isArray(list)) {
    logError('Repository catalogue has no entry list:', data);
    return [];
  }
  const entries: CatalogueEntry[] = [];
  for (const raw of list) {
    const e = (raw && typeof raw === 'object' ? raw : {}) as Record<string, unknown>;
    if (!isText(e.id) || !e.id || !isText(e.name) || !e.name) {
      logError('Repository catalogue entry without id or name left out:', raw);
      continue;
    }
    const entry: CatalogueEntry = {
      id: e.id,
      name: e.name,
      icon: isText(e.icon) ? e.icon : '',
      iconUrl: usableAddress(e.iconUrl) ?? '',
      iconBg: isText(e.iconBg) ? e.iconBg : '',
      badge: isText(e.badge) ? e.badge : '',
      tags: textList(e.tags),
      shortcodes: textList(e.shortcodes),
      directInstall: usableAddress(e.directInstall),
      webpage: usableAddress(e.webpage) ?? '',
      description: isText(e.description) ? e.description : '',
      plugins: readPlugins(e.plugins),
    };
    const community = usableAddress(e.community);
    if (community) entry.community = community;
    entries.push(entry);
  }
  return entries;
}

/** Name of the site the catalogue is curated on, shown on the Discover line. */
export const CATALOGUE_SITE_NAME: string = isText(catalogueData.siteName) ? catalogueData.siteName : 'Reelharbour Hub';

export const repositoryCatalogue: readonly CatalogueEntry[] = Object.freeze(readCatalogue(catalogueData));

/** Category chips in order: id and label. */
export const catalogueCategories: readonly { id: string; label: string }[] = [
  { id: 'all', label: 'All Repositories' },
  { id: 'official', label: 'Official' },
  { id: 'bdix', label: 'BDIX & Bangladesh' },
  { id: 'hindi', label: 'Hindi & Indian' },
  { id: 'anime', label: 'Anime & Manga' },
  { id: 'multilang', label: 'Multi-language' },
  { id: 'english', label: 'English / Global' },
  { id: 'italian', label: 'Italian' },
  { id: 'french', label: 'French' },
  { id: 'german', label: 'German' },
  { id: 'turkish', label: 'Turkish' },
  { id: 'indonesian', label: 'Indonesian' },
  { id: 'arabic', label: 'Arabic' },
  { id: 'ukrainian', label: 'Ukrainian' },
  { id: 'brazilian', label: 'Portuguese / Brazil' },
  { id: 'iptv', label: 'Live TV & IPTV' },
];

/** Media-type chips of the extension lists, in order. */
export const pluginTypeFilters: readonly string[] = [
  'All',
  'Movie',
  'TvSeries',
  'Anime',
  'AsianDrama',
  'Cartoon',
  'Documentary',
  'LiveStream',
  'Torrent',
  'NSFW',
];
