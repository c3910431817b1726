// The extensions screen's rules as pure functions: sizes, language labels, fallback icon
// colours, the installed and added tests, repository address forms, the derived lists and
// filters, votes and the texts that depend on numbers.

import { findLanguage } from '../../lib/subtitleHelper';
import type { PluginManifest, PluginManifestInput, RepositoryRecord } from '../../lib/records';
import type { CatalogueEntry } from './catalogue';

export type Section = 'discover' | 'installed' | 'repositories' | 'manual';
export type DiscoverTab = 'repos' | 'extensions';

/** Repository address -> the plugins of its fetched manifest, in the order they were fetched. */
export type ListingCache = Readonly<Record<string, PluginManifest[]>>;

const GLOBE = '🌐';

/** Size of a package: nothing for an absent or non-positive value. */
export function formatFileSize(bytes: number | null | undefined): string | undefined {
  if (bytes == null || !(bytes > 0)) return undefined;
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1048576) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1048576).toFixed(1)} MB`;
}

export interface LanguageInfo {
  name: string;
  flag: string;
}

/** Name and flag of a plugin's language code; empty or "none" is "Universal". */
export function getLanguageInfo(code: string | null | undefined): LanguageInfo {
  const text = (code ?? '').trim();
  if (!text || text.toLowerCase() === 'none') return { name: 'Universal', flag: GLOBE };
  const entry = findLanguage(text);
  if (entry) return { name: entry.languageName, flag: entry.flag || GLOBE };
  return { name: text.toUpperCase(), flag: GLOBE };
}

/** "🇬🇧 English": the form the language selects and chips show. */
export function languageLabel(code: string | null | undefined): string {
  const info = getLanguageInfo(code);
  return `${info.flag} ${info.name}`;
}

export const FALLBACK_GRADIENTS: readonly [string, string][] = [
  ['#6366f1', '#8b5cf6'],
  ['#ec4899', '#f43f5e'],
  ['#10b981', '#059669'],
  ['#f59e0b', '#d97706'],
  ['#06b6d4', '#0284c7'],
  ['#8b5cf6', '#d946ef'],
  ['#14b8a6', '#0d9488'],
  ['#f97316', '#ea580c'],
];

/** Index into FALLBACK_GRADIENTS for a name: a 32-bit string hash, so a name keeps its colour. */
export function fallbackIndex(name: string): number {
  let h = 0;
  for (let i = 0; i < name.length; i++) h = (name.charCodeAt(i) + ((h << 5) - h)) | 0;
  return Math.abs(h) % FALLBACK_GRADIENTS.length;
}

/** Style behind a plugin's initial when it has no usable icon. */
export function pluginFallbackStyle(name: string): { background: string; color: string } {
  const [from, to] = FALLBACK_GRADIENTS[fallbackIndex(name)];
  return { background: `linear-gradient(135deg, ${from}, ${to})`, color: '#fff' };
}

const fold = (text: string | null | undefined) => (text ?? '').trim().toLowerCase();

/** Whether an extension of this name is installed (names compared ignoring case). */
export function isInstalledName(installed: readonly PluginManifest[], name: string): boolean {
  const wanted = (name ?? '').toLowerCase();
  return installed.some((p) => (p.name ?? '').toLowerCase() === wanted);
}

/** Whether a stored repository has this address or this name (trimmed, ignoring case). */
export function isRepositoryAdded(repositories: readonly RepositoryRecord[], address: string, name: string): boolean {
  const url = fold(address);
  const n = fold(name);
  return repositories.some((r) => fold(r.url) === url || fold(r.name) === n);
}

/** The stored repository a catalogue entry refers to, by address or name. */
export function findAddedRepository(
  repositories: readonly RepositoryRecord[],
  entry: Pick<CatalogueEntry, 'directInstall' | 'name'>,
): RepositoryRecord | undefined {
  const url = entry.directInstall === null ? null : fold(entry.directInstall);
  const n = fold(entry.name);
  return repositories.find((r) => fold(r.url) === url || fold(r.name) === n);
}

/** What a typed address and name come to: what `add_repository` is sent, or a catalogue entry this build has no feed for. */
export type RepositoryInput = { url: string; name?: string } | { unavailable: string };

/**
 * What `add_repository` is sent for a typed address and name. A catalogue entry's id,
 * shortcode or name (any case) stands for its manifest address, and lends its name when none
 * was typed; an entry without a feed address gives `unavailable` with its name, so that
 * nothing is sent that cannot work. Nothing for an empty address.
 */
export function resolveRepositoryInput(
  address: string,
  name: string | null | undefined,
  catalogue: readonly CatalogueEntry[],
): RepositoryInput | null {
  let url = (address ?? '').trim();
  if (!url) return null;
  let chosen = (name ?? '').trim() || undefined;
  const key = url.toLowerCase();
  const entry = catalogue.find(
    (e) => e.id.toLowerCase() === key || e.name.toLowerCase() === key || e.shortcodes.some((c) => c.toLowerCase() === key),
  );
  if (entry) {
    if (entry.directInstall === null) return { unavailable: entry.name };
    url = entry.directInstall;
    chosen ??= entry.name;
  }
  return chosen === undefined ? { url } : { url, name: chosen };
}

const SHARE_SEPARATOR = ' : ';

/** The text a feed's shareable-link copy writes; `parsePastedRepository` reads it back. */
export function shareableLink(repository: Pick<RepositoryRecord, 'name' | 'url'>): string {
  return `${repository.name}${SHARE_SEPARATOR}${repository.url}`;
}

/** Name and address from pasted text: "name : address", else the whole text is the address. */
export function parsePastedRepository(text: string): { name?: string; url: string } {
  const at = text.indexOf(SHARE_SEPARATOR);
  if (at < 0) return { url: text.trim() };
  const rest = text.slice(at + SHARE_SEPARATOR.length);
  const end = rest.indexOf(SHARE_SEPARATOR);
  return { name: text.slice(0, at).trim(), url: (end < 0 ? rest : rest.slice(0, end)).trim() };
}

/** Every plugin of every cached listing, in cache order, the first of each name kept. */
export function allProviders(cache: ListingCache): PluginManifest[] {
  const seen = new Set<string>();
  const out: PluginManifest[] = [];
  for (const list of Object.values(cache)) {
    for (const p of list) {
      if (seen.has(p.name)) continue;
      seen.add(p.name);
      out.push(p);
    }
  }
  return out;
}

export interface LibraryFigures {
  available: number;
  installed: number;
  total: number;
  percent: number;
}

export function libraryFigures(available: number, installed: number): LibraryFigures {
  return {
    available,
    installed,
    total: Math.max(available, installed),
    percent: available > 0 ? (installed / available) * 100 : 0,
  };
}

/** Distinct languages of a list (not empty, not "none"), in first-seen order. */
export function languageList(plugins: readonly PluginManifest[]): string[] {
  const out: string[] = [];
  for (const p of plugins) {
    const lang = p.language ?? '';
    if (!lang || lang === 'none' || out.includes(lang)) continue;
    out.push(lang);
  }
  return out;
}

/** Catalogue entries shown for a category chip and a search text. */
export function filterCatalogue(entries: readonly CatalogueEntry[], category: string, search: string): CatalogueEntry[] {
  const q = search.trim().toLowerCase();
  const cat = category.toLowerCase();
  return entries.filter((e) => {
    const tags = e.tags.map((t) => t.toLowerCase());
    const inCategory = cat === 'all' || tags.includes(cat) || (cat === 'bdix' && tags.includes('bangladeshi'));
    if (!inCategory) return false;
    if (!q) return true;
    return (
      e.name.toLowerCase().includes(q) ||
      e.description.toLowerCase().includes(q) ||
      e.badge.toLowerCase().includes(q) ||
      e.shortcodes.some((c) => c.toLowerCase().includes(q)) ||
      e.plugins.some((p) => p.name.toLowerCase().includes(q))
    );
  });
}

/** Extensions of a listing shown for a search text, a type chip and a language choice. */
export function filterPlugins(
  plugins: readonly PluginManifest[],
  search: string,
  typeFilter: string,
  languageFilter: string,
): PluginManifest[] {
  const q = search.toLowerCase();
  const type = typeFilter.toLowerCase();
  const lang = languageFilter.toLowerCase();
  return plugins.filter((p) => {
    const matchesSearch =
      !q ||
      (p.name ?? '').toLowerCase().includes(q) ||
      (p.description ?? '').toLowerCase().includes(q) ||
      (p.authors ?? []).some((a) => a.toLowerCase().includes(q));
    if (!matchesSearch) return false;
    if (typeFilter !== 'All' && !(p.tv_types ?? []).some((t) => t.toLowerCase() === type)) return false;
    if (languageFilter === 'All') return true;
    const own = (p.language ?? '').toLowerCase();
    if (languageFilter === 'Universal') return own === '' || own === 'none';
    return own === lang;
  });
}

/** Installed extensions whose name or description contains the filter text. */
export function filterInstalled(installed: readonly PluginManifest[], text: string): PluginManifest[] {
  const q = text.toLowerCase();
  if (!q) return [...installed];
  return installed.filter((p) => (p.name ?? '').toLowerCase().includes(q) || (p.description ?? '').toLowerCase().includes(q));
}

/** The extensions of a listing that Install All sends: those not installed yet, by name. */
export function installAllCandidates(listing: readonly PluginManifest[], installed: readonly PluginManifest[]): PluginManifest[] {
  return listing.filter((p) => !isInstalledName(installed, p.name));
}

/** Name of an extension installed from a direct address. */
export function directInstallName(address: string, nameField: string): string {
  const typed = nameField.trim();
  if (typed) return typed;
  const parts = address.trim().split('/').filter((part) => part.length > 0);
  return parts.length > 0 ? parts[parts.length - 1] : 'CustomExtension';
}

/** The manifest `install_plugin` is sent for a direct address; nothing for an empty address. */
export function directInstallManifest(address: string, nameField: string): PluginManifestInput | null {
  const url = address.trim();
  if (!url) return null;
  const name = directInstallName(url, nameField);
  return {
    id: name.toLowerCase().replace(/\s+/g, '_'),
    name,
    plugin_url: url,
    version: 1,
    api_version: 1,
    tv_types: ['All'],
    authors: ['Custom URL'],
    description: 'Manually installed extension via URL.',
    status: 'available',
  };
}

/** The plugin count a repository shows: its cached listing's size, else the stored count. */
export function repositoryCount(repository: RepositoryRecord, cache: ListingCache): number {
  const cached = cache[repository.url];
  return cached ? cached.length : repository.plugin_count ?? 0;
}

/** The first word of a name, for the narrow sidebar and preset buttons. */
export function firstWord(name: string): string {
  return name.trim().split(/\s+/)[0] ?? '';
}

// ── Votes ──

export interface VoteEntry {
  count: number;
  userVoted: boolean;
}
export type Votes = Readonly<Record<string, VoteEntry>>;

export const VOTES_KEY = 'reelharbour_plugin_votes';
export type VoteStorage = Pick<Storage, 'getItem' | 'setItem'>;

/** The stored votes; anything unreadable counts as none. */
export function readVotes(storage: VoteStorage | null | undefined): Votes {
  try {
    const raw = storage?.getItem(VOTES_KEY);
    if (!raw) return {};
    const parsed: unknown = JSON.parse(raw);
    if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return {};
    const out: Record<string, VoteEntry> = {};
    for (const [name, value] of Object.entries(parsed as Record<string, unknown>)) {
      const v = value as Partial<VoteEntry> | null;
      if (v && typeof v === 'object' && typeof v.count === 'number') out[name] = { count: v.count, userVoted: v.userVoted === true };
    }
    return out;
  } catch {
    return {};
  }
}

export function writeVotes(storage: VoteStorage | null | undefined, votes: Votes): void {
  try {
    storage?.setItem(VOTES_KEY, JSON.stringify(votes));
  } catch {
    // A full or unavailable storage only loses the local tally.
  }
}

/** The votes after a click on an extension's thumbs-up. `random` is in [0, 1). */
export function toggleVote(votes: Votes, name: string, random: () => number = Math.random): Votes {
  const current = votes[name] ?? { count: 10 + Math.floor(random() * 50), userVoted: false };
  const next: VoteEntry = {
    count: current.userVoted ? current.count - 1 : current.count + 1,
    userVoted: !current.userVoted,
  };
  return { ...votes, [name]: next };
}

export function voteCount(votes: Votes, name: string): number {
  return votes[name]?.count ?? 12;
}

// ── Texts that depend on numbers or names ──

const quoted = (text: string) => `"${text}"`;

export const texts = {
  added: (name: string) => `Successfully added repository ${quoted(name)}`,
  notAvailable: (name: string) =>
    `The repository ${quoted(name)} is not available in this build: its feed address is not included. Add a repository by its address instead.`,
  confirmDelete: (name: string) =>
    `Are you sure you want to delete repository ${quoted(name)}? All extensions from this repository will also be uninstalled.`,
  removed: (name: string) => `Removed repository ${quoted(name)} and uninstalled its extensions.`,
  confirmCleanAll: (n: number) => `Are you sure you want to remove all ${n} repositories and uninstall all their extensions?`,
  synced: (n: number) => `Successfully synced ${n} repositories!`,
  installed: (name: string) => `Successfully installed ${quoted(name)} (.rh3)`,
  confirmInstallAll: (n: number) => `Download and install ${n} extensions in parallel?`,
  downloadingAll: (n: number) => `Downloading ${n} extensions...`,
  installedAll: (n: number) => `Successfully installed ${n} extensions!`,
  confirmUninstall: (name: string) => `Are you sure you want to uninstall ${quoted(name)}?`,
  uninstalled: (name: string) => `Uninstalled extension ${quoted(name)}`,
  confirmUninstallAll: (n: number) => `Are you sure you want to uninstall all ${n} installed extensions?`,
  confirmUninstallLeftovers: (n: number) => `Uninstall all ${n} leftover extensions?`,
  installedFromFile: (path: string) => `Installed extension from: ${path}`,
  installedCustom: (name: string) => `Installed custom extension ${quoted(name)}`,
  copiedShortcode: (code: string) => `Copied shortcode ${quoted(code)}!`,
  copiedManifest: (name: string) => `Copied ${quoted(name)} manifest URL!`,
  copiedLink: (name: string) => `Copied ${quoted(name)} link to clipboard!`,
  copied: (text: string) => `Copied ${quoted(text)} to clipboard!`,
  leftoverTitle: (n: number) => `${n} Leftover Extension${n > 1 ? 's' : ''} Detected`,
  leftoverBody: (n: number) =>
    `All repositories were removed, but ${n} extension plugin${n > 1 ? 's are' : ' is'} still installed.`,
  /** `cached` is the cached listing's size, absent before the listing was fetched. */
  repositoryExtensions: (cached: number | undefined, storedCount: number) =>
    cached !== undefined ? `${cached} extensions` : storedCount > 0 ? `${storedCount} extensions` : 'Click to inspect',
  installAll: (n: number, progress: { current: number; total: number } | null) =>
    progress ? `Installing (${progress.current}/${progress.total})...` : `Install All (${n})`,
};
