// The settings screen's own logic: its sections and option tables, the rules of its chips,
// sliders and counters, the directory cards' colours, the account records, and the fixed
// diagnostics content. Everything here is a pure function of its inputs; the components only
// render it and call the back end.

import type { EngineStatus, StorageDirectory } from '../../lib/records';
import type { Accounts, AccountRecord, KeyRecord } from '../../lib/settings';
import { downloadFolderArg } from '../downloads/downloadFolder';

// ── Sections and navigation ────────────────────────────────────────────────────────────────

export type SectionId =
  | 'general'
  | 'interface'
  | 'player'
  | 'streaming'
  | 'subtitles'
  | 'providers'
  | 'accounts'
  | 'shortcuts'
  | 'backup'
  | 'diagnostics';

export interface SectionInfo {
  id: SectionId;
  label: string;
}

/** The sections in page and navigation order. */
export const SECTIONS: readonly SectionInfo[] = [
  { id: 'general', label: 'General' },
  { id: 'interface', label: 'Interface' },
  { id: 'player', label: 'Player' },
  { id: 'streaming', label: 'Streaming' },
  { id: 'subtitles', label: 'Subtitles' },
  { id: 'providers', label: 'Providers' },
  { id: 'accounts', label: 'Accounts' },
  { id: 'shortcuts', label: 'Shortcuts' },
  { id: 'backup', label: 'Backup & Updates' },
  { id: 'diagnostics', label: 'Diagnostics' },
];

/** The section the screen opens on: the first one, which the page shows at its top. */
export const INITIAL_SECTION: SectionId = 'general';

export const sectionElementId = (id: SectionId): string => `settings-section-${id}`;

/** How far below the top of the page area a section counts as reached. */
export const SCROLL_LOOKAHEAD_PX = 140;

/**
 * The section active at a scroll position: walking from the last section to the first, the first
 * whose top offset is at most the position plus the look-ahead; null when none is (the caller
 * keeps what it has).
 */
export function sectionAtScroll(offsets: ReadonlyArray<{ id: SectionId; top: number }>, scrollTop: number): SectionId | null {
  const mark = scrollTop + SCROLL_LOOKAHEAD_PX;
  for (let i = offsets.length - 1; i >= 0; i--) {
    if (offsets[i].top <= mark) return offsets[i].id;
  }
  return null;
}

export const VERSION_LINES: readonly string[] = [
  'App Version: 6.0.1-beta.09',
  'Build Version: 6ed4463d94ba...',
  'Server Version: 4.21.0',
  'Shell Version: 5.0.25',
];

/** The text copied by a click on the version block. */
export const versionText = (): string => VERSION_LINES.join('\n');

// ── Shared presentation ─────────────────────────────────────────────────────────────────────

export interface Option<V extends string | number = string> {
  value: V;
  label: string;
}

/** The filled share of a slider, in per cent (0 when the range is empty). */
export function sliderPercent(value: number, min: number, max: number): number {
  if (!(max > min) || !Number.isFinite(value)) return 0;
  return Math.min(100, Math.max(0, ((value - min) / (max - min)) * 100));
}

/** The slider track: the accent up to the value, a faint white after it. */
export function sliderBackground(value: number, min: number, max: number): string {
  const p = sliderPercent(value, min, max);
  const accent = 'var(--lumen-purple, #7c3aed)';
  const rest = 'rgba(255, 255, 255, 0.1)';
  return `linear-gradient(to right, ${accent} 0%, ${accent} ${p}%, ${rest} ${p}%, ${rest} 100%)`;
}

/** "{file_count} Files • {formatted_size}" of a directory entry. */
export const filesSummary = (dir: Pick<StorageDirectory, 'file_count' | 'formatted_size'>): string =>
  `${dir.file_count} Files • ${dir.formatted_size}`;

/** "{n} item" or "{n} items" • size, the footer of a directory card. */
export const itemsSummary = (dir: Pick<StorageDirectory, 'file_count' | 'formatted_size'>): string =>
  `${dir.file_count} ${dir.file_count === 1 ? 'item' : 'items'} • ${dir.formatted_size}`;

/** The download folder as the back end takes it: null when the setting is empty. */
export const downloadPathArg = (downloadPath: string): string | null => downloadFolderArg(downloadPath);

export const findDirectory = (dirs: readonly StorageDirectory[] | null, id: string): StorageDirectory | undefined =>
  dirs?.find((d) => d.id === id);

const GLYPH_COLOURS: Record<string, string> = {
  extensions: '#a78bfa',
  downloads: '#38bdf8',
  app_data: '#34d399',
  engine: '#f59e0b',
  cache: '#f43f5e',
  mpv: '#c084fc',
};

export const directoryGlyphColour = (id: string): string => GLYPH_COLOURS[id] ?? '#94a3b8';

export interface BadgeColours {
  background: string;
  color: string;
  border: string;
}

const CATEGORY_BADGES: Record<string, BadgeColours> = {
  Extensions: { background: 'rgba(167, 139, 250, 0.15)', color: '#c4b5fd', border: 'rgba(167, 139, 250, 0.3)' },
  Storage: { background: 'rgba(56, 189, 248, 0.15)', color: '#7dd3fc', border: 'rgba(56, 189, 248, 0.3)' },
  Database: { background: 'rgba(52, 211, 153, 0.15)', color: '#6ee7b7', border: 'rgba(52, 211, 153, 0.3)' },
  Runtime: { background: 'rgba(245, 158, 11, 0.15)', color: '#fcd34d', border: 'rgba(245, 158, 11, 0.3)' },
  Cache: { background: 'rgba(244, 63, 94, 0.15)', color: '#fda4af', border: 'rgba(244, 63, 94, 0.3)' },
};

export const categoryBadge = (category: string): BadgeColours =>
  CATEGORY_BADGES[category] ?? { background: 'rgba(255, 255, 255, 0.08)', color: '#e2e8f0', border: 'rgba(255, 255, 255, 0.15)' };

// ── General ─────────────────────────────────────────────────────────────────────────────────

export const DEFAULT_DOWNLOAD_PATH = 'Downloads/Reelharbour';

export const SITE_TEMPLATES: readonly Option[] = [
  { value: 'SuperStream', label: 'SuperStream (Movies & TV)' },
  { value: 'FlixHQ', label: 'FlixHQ (Multi-source)' },
  { value: 'GogoAnime', label: 'GogoAnime (Anime Streamer)' },
  { value: 'SoraStream', label: 'SoraStream (Fast HD)' },
  { value: 'CustomScraper', label: 'Custom Scraper API' },
];

export interface SiteForm {
  parentClassName: string;
  name: string;
  url: string;
  lang: string;
}

export const emptySiteForm = (): SiteForm => ({ parentClassName: 'SuperStream', name: '', url: '', lang: 'en' });

/** The override to add, or null while the trimmed name or address is empty. */
export function siteFromForm(form: SiteForm): SiteForm | null {
  const name = form.name.trim();
  const url = form.url.trim();
  if (!name || !url) return null;
  return { name, url, lang: form.lang.trim(), parentClassName: form.parentClassName };
}

/** The counter after one click, and whether the surprise banner shows. */
export function harvestBenene(count: number): { count: number; surprise: boolean } {
  const next = (Number.isFinite(count) ? Math.trunc(count) : 0) + 1;
  return { count: next, surprise: next % 20 === 0 };
}

export const beneneLine = (count: number): string =>
  count === 0 ? 'Click to harvest benene!' : `You currently have ${count} benene!`;

// ── Player ──────────────────────────────────────────────────────────────────────────────────

export const PLAYER_ENGINES: readonly Option[] = [
  { value: 'builtin', label: 'Built-in (MPV / Libmpv)' },
  { value: 'vlc', label: 'VLC Media Player (External)' },
  { value: 'mpv', label: 'MPV Standalone (External)' },
];

export const HWDEC_MODES: readonly Option[] = [
  { value: 'auto', label: 'Automatic (Recommended)' },
  { value: 'hardware', label: 'Strict Hardware (GPU)' },
  { value: 'software', label: 'Software (CPU Multi-threaded)' },
];

export const RENDER_PROFILES: readonly Option[] = [
  { value: 'auto', label: 'Automatic (Smart GPU Detection)' },
  { value: 'fast', label: 'Fast (Integrated GPU / Low Power / Zero Desync)' },
  { value: 'high_quality', label: 'High Quality (Spline36 + Deband / Dedicated GPU)' },
];

export const TITLE_LIMITS: readonly Option<number>[] = [
  { value: 0, label: 'No Limit (Full Title)' },
  { value: 16, label: '16 Characters Max' },
  { value: 32, label: '32 Characters Max' },
  { value: 64, label: '64 Characters Max' },
  { value: 128, label: '128 Characters Max' },
  { value: -1, label: 'Hide Title Completely' },
];

export const PLAYER_INFO_CHIPS: ReadonlyArray<{ key: 'source' | 'resolution' | 'codecs'; label: string }> = [
  { key: 'source', label: 'Source' },
  { key: 'resolution', label: 'Resolution' },
  { key: 'codecs', label: 'Codecs' },
];

/** A flags object with one flag inverted (a new object). */
export function withFlagToggled<T extends object>(flags: T, key: keyof T): T {
  return { ...flags, [key]: !flags[key] };
}

// ── Streaming ───────────────────────────────────────────────────────────────────────────────

export const DOH_PROVIDERS: readonly Option[] = [
  { value: 'cloudflare', label: 'Cloudflare (1.1.1.1)' },
  { value: 'google', label: 'Google Public DNS (8.8.8.8)' },
  { value: 'adguard', label: 'AdGuard DNS' },
  { value: 'quad9', label: 'Quad9 (9.9.9.9)' },
  { value: 'cleanbrowsing', label: 'CleanBrowsing' },
  { value: 'system', label: 'Operating System Default' },
];

export const bufferBadge = (mb: number): string => (mb === 0 ? 'Automatic' : `${mb} MB`);

// ── Providers ───────────────────────────────────────────────────────────────────────────────

export const ALL_LANGUAGES = 'all';
export const PROVIDER_LANGUAGE_COUNT = 16;

/** The provider languages after clicking one language chip ("all" dropped; never empty). */
export function toggleProviderLanguage(current: readonly string[], tag: string): string[] {
  const list = current.filter((t) => t !== ALL_LANGUAGES);
  const next = list.includes(tag) ? list.filter((t) => t !== tag) : [...list, tag];
  return next.length === 0 ? [ALL_LANGUAGES] : next;
}

export const isLanguageChipActive = (current: readonly string[], tag: string): boolean =>
  !current.includes(ALL_LANGUAGES) && current.includes(tag);

/** Adds the value, or removes it unless it is the last one (then the list is returned as is). */
export function toggleKeepOne(current: readonly string[], value: string): readonly string[] {
  if (!current.includes(value)) return [...current, value];
  return current.length <= 1 ? current : current.filter((v) => v !== value);
}

export const MEDIA_CATEGORIES: readonly Option[] = [
  { value: 'Movie', label: 'Movies' },
  { value: 'TvSeries', label: 'TV Series' },
  { value: 'Anime', label: 'Anime' },
  { value: 'AsianDrama', label: 'Asian Dramas (K-Drama)' },
  { value: 'Cartoon', label: 'Cartoons' },
  { value: 'Documentary', label: 'Documentaries' },
  { value: 'LiveStream', label: 'Live TV Streams' },
  { value: 'Torrent', label: 'Torrent Sources' },
];

export const DUB_STATUSES: readonly Option[] = [
  { value: 'Subbed', label: 'Subbed' },
  { value: 'Dubbed', label: 'Dubbed' },
  { value: 'None', label: 'Raw / Undefined' },
];

/** An official download page of a Java 17 runtime. */
export const JAVA_DOWNLOAD_URL = 'https://adoptium.net/temurin/releases/?version=17';

export interface EngineLine {
  label: string;
  value: string;
}

/** The engine card's lines for a known status. */
export function engineLines(status: EngineStatus): EngineLine[] {
  const java = (status.java_path || (status.java_found ? 'Detected' : 'Not Found')) + (status.java_is_bundled ? ' (Bundled JRE)' : '');
  const lines: EngineLine[] = [
    { label: 'Java Runtime: ', value: java },
    { label: 'Engine JAR: ', value: status.engine_jar_found ? status.engine_jar_path || 'Found' : 'Missing' },
    { label: 'Active Providers: ', value: String(status.providers_count) },
  ];
  if (status.error) lines.push({ label: 'Error: ', value: status.error });
  return lines;
}

export const engineOnline = (status: EngineStatus | null): boolean => status?.is_healthy === true;

// ── Backup & Updates ────────────────────────────────────────────────────────────────────────

export const PLUGIN_DOWNLOAD_MODES: readonly Option[] = [
  { value: 'matching_language', label: 'Matching App Language Only' },
  { value: 'all', label: 'All New Plugins' },
  { value: 'disabled', label: 'Disabled (Manual Download Only)' },
  { value: 'nsfw', label: 'All Including NSFW' },
];

export const BACKUP_INTERVALS: readonly Option<number>[] = [
  { value: 0, label: 'Disabled' },
  { value: 6, label: 'Every 6 Hours' },
  { value: 12, label: 'Every 12 Hours' },
  { value: 24, label: 'Every 24 Hours (Recommended)' },
  { value: 72, label: 'Every 3 Days' },
  { value: 168, label: 'Weekly' },
];

/** "reelharbour_backup_" + the UTC date as YYYY-MM-DD + ".json". */
export const backupFileName = (now: Date = new Date()): string => `reelharbour_backup_${now.toISOString().slice(0, 10)}.json`;

export const UPDATE_LINE_IDLE = 'Click to verify GitHub releases and plugin manifests now';
export const UPDATE_LINE_CHECKING = 'Checking GitHub releases and repo manifests...';
export const UPDATE_LINE_DONE = 'You are running the latest version: v1.0.0 (Up to date)';

export const RESET_QUESTION = 'Are you sure you want to reset all Reelharbour settings to defaults?';

// ── Interface ───────────────────────────────────────────────────────────────────────────────

export const CARD_BADGE_CHIPS: ReadonlyArray<{ key: 'hd' | 'dub' | 'sub' | 'rating' | 'episodes'; label: string }> = [
  { key: 'hd', label: 'HD / 4K' },
  { key: 'dub', label: 'DUB' },
  { key: 'sub', label: 'SUB' },
  { key: 'rating', label: 'Rating' },
  { key: 'episodes', label: 'Episodes' },
];

/** The accent shown on the badge beside "Accent Color": the named one, else the first. */
export function accentBadge<A extends { name: string; hex: string }>(palette: readonly A[], name: string): { text: string; hex: string; background: string; border: string } {
  const entry = palette.find((a) => a.name === name) ?? palette[0];
  return { text: name, hex: entry.hex, background: `${entry.hex}22`, border: `${entry.hex}55` };
}

export const accentRing = (hex: string, glow: string): string => `0 0 0 2px #0c0b12, 0 0 0 4px ${hex}, 0 4px 14px ${glow}`;

// ── Subtitles ───────────────────────────────────────────────────────────────────────────────

export const SUBTITLE_TEST_PHRASE = 'Reelharbour Desktop — Seamless Anime & Movie Playback';

export const SUBTITLE_FONTS: readonly Option[] = [
  { value: 'Inter', label: 'Inter' },
  { value: 'Outfit', label: 'Outfit' },
  { value: "'Roboto', sans-serif", label: 'Roboto' },
  { value: "'Segoe UI', sans-serif", label: 'Segoe UI' },
  { value: "'Trebuchet MS', sans-serif", label: 'Trebuchet MS' },
  { value: 'Arial, sans-serif', label: 'Arial' },
  { value: 'monospace', label: 'Monospace' },
];

export const SUBTITLE_BACKGROUNDS: readonly Option[] = [
  { value: 'rgba(0, 0, 0, 0.75)', label: 'Semi-transparent Black (75%)' },
  { value: 'rgba(0, 0, 0, 0.9)', label: 'Dark Black (90%)' },
  { value: 'rgba(0, 0, 0, 0.45)', label: 'Subtle Translucent (45%)' },
  { value: '#000000', label: 'Solid Black (100%)' },
  { value: 'transparent', label: 'None (Transparent)' },
];

export const SUBTITLE_EDGES: readonly Option[] = [
  { value: 'outline', label: 'High Contrast Outline' },
  { value: 'drop_shadow', label: 'Soft Drop Shadow' },
  { value: 'none', label: 'None (Clean Flat)' },
];

/** The text shadow of a caption by its edge type. */
export function subtitleShadow(edgeType: string, edgeColor: string, edgeSize: number): string {
  if (edgeType === 'outline') {
    const s = edgeSize;
    return [`${-s}px ${-s}px 0 ${edgeColor}`, `${s}px ${-s}px 0 ${edgeColor}`, `${-s}px ${s}px 0 ${edgeColor}`, `${s}px ${s}px 0 ${edgeColor}`].join(', ');
  }
  if (edgeType === 'drop_shadow') return `2px 3px 4px ${edgeColor}`;
  return 'none';
}

/** The colour picker's value: the stored colour when it is a hex text, else white. */
export const colourPickerValue = (colour: string): string => (colour.startsWith('#') ? colour : '#FFFFFF');

// ── Accounts ────────────────────────────────────────────────────────────────────────────────

export type SyncService = 'mal' | 'anilist' | 'simkl' | 'kitsu';
export type KeyService = 'openSubtitles' | 'subDl' | 'animeSkip';

export interface SyncTile {
  key: SyncService;
  title: string;
  badge: string;
  button: string;
  idle: string;
}

export const SYNC_TILES: readonly SyncTile[] = [
  { key: 'mal', title: 'MyAnimeList', badge: 'MAL', button: 'Connect MAL', idle: 'Not Connected' },
  { key: 'anilist', title: 'AniList', badge: 'AL', button: 'Connect AniList', idle: 'Not Connected' },
  { key: 'simkl', title: 'Simkl (Movies & TV)', badge: 'SK', button: 'Pair via PIN', idle: 'Not Connected (PIN Flow)' },
  { key: 'kitsu', title: 'Kitsu', badge: 'KT', button: 'Connect Kitsu', idle: 'Not Connected' },
];

export const OPEN_SUBTITLES_SITE = 'OpenSubtitles.com';

export interface KeyTile {
  key: KeyService;
  title: string;
  active: string;
  idle: string;
  button: string;
}

export const KEY_TILES: readonly KeyTile[] = [
  { key: 'openSubtitles', title: OPEN_SUBTITLES_SITE, active: 'Active API Key', idle: 'Unregistered (Public limit)', button: 'Configure Key' },
  { key: 'subDl', title: 'SubDL API', active: 'Active API Key', idle: 'Unregistered', button: 'Configure Key' },
  { key: 'animeSkip', title: 'AnimeSkip Token', active: 'Authenticated Client', idle: 'Public Read-only', button: 'Configure Token' },
];

/** The texts of a username dialog. */
export interface UserDialogText {
  title: string;
  text: string;
  field: string;
}

export const USER_DIALOGS: Record<'mal' | 'anilist' | 'kitsu', UserDialogText> = {
  mal: { title: 'Connect MyAnimeList Account', text: 'Enter your MyAnimeList username to synchronize your anime list.', field: 'MAL Username' },
  anilist: { title: 'Connect AniList Account', text: 'Enter your AniList handle or GraphQL token for automated scrobbling.', field: 'AniList Username' },
  kitsu: { title: 'Connect Kitsu Account', text: 'Enter your Kitsu username to synchronize your library.', field: 'Kitsu Username' },
};

export const SIMKL_PAIRING_PAGE = 'https://simkl.com/pin';
/** The pairing code shown by the Simkl dialog: fixed, the same every time. */
export const SIMKL_PAIRING_CODE = 'RH7K-2QXM';
export const SIMKL_POLL_MS = 2500;

/** A public avatar image seeded by a name. */
export const avatarUrl = (seed: string): string => `https://api.dicebear.com/7.x/identicon/svg?seed=${encodeURIComponent(seed)}`;

/** A linked account for a username, or null when the trimmed name is empty. */
export function accountRecord(service: SyncService, typedName: string, now: number): AccountRecord | null {
  const name = typedName.trim();
  if (!name) return null;
  return { id: `${service}_${now}`, username: name, name, isAuthenticated: true, lastSyncedAt: now, avatarUrl: avatarUrl(typedName) };
}

export function simklRecord(now: number): AccountRecord {
  return { id: `simkl_${now}`, username: 'SimklUser', name: 'Simkl Explorer', isAuthenticated: true, lastSyncedAt: now, avatarUrl: avatarUrl('Simkl') };
}

/** The settings changes that link an account: the record and the active sync service. */
export function connectAccount(accounts: Accounts, service: SyncService, record: AccountRecord): Accounts {
  return { ...accounts, [service]: record };
}

/** The key record to store (OpenSubtitles keeps a user name too), or null when the key is blank. */
export function keyRecord(service: KeyService, username: string, apiKey: string): KeyRecord | null {
  const key = apiKey.trim();
  if (!key) return null;
  return service === 'openSubtitles' ? { username: username.trim(), apiKey: key, isAuthenticated: true } : { apiKey: key, isAuthenticated: true };
}

/** The accounts and active sync service after disconnecting one service. */
export function disconnectAccount(
  accounts: Accounts,
  active: string | undefined,
  service: SyncService | KeyService,
): { accounts: Accounts; activeSyncService: string | undefined } {
  const next: Accounts = { ...accounts };
  delete next[service];
  return { accounts: next, activeSyncService: active === service ? undefined : active };
}

export const isConnected = (record: { isAuthenticated?: boolean } | undefined): boolean => record?.isAuthenticated === true;

/**
 * A secret as the screen may show it: never in the clear. Long keys keep their last four
 * characters so the user can tell which key is stored.
 */
export function maskSecret(secret: string | undefined | null): string {
  if (!secret) return '';
  return secret.length >= 12 ? `••••••••${secret.slice(-4)}` : '••••••••';
}

// ── Shortcuts ───────────────────────────────────────────────────────────────────────────────

export interface ShortcutGroup {
  group: string;
  rows: ReadonlyArray<{ action: string; keys: readonly string[] }>;
}

// Every key listed here is one the player's key handling or the window acts on, and every key the
// player acts on is listed.
export const SHORTCUTS: readonly ShortcutGroup[] = [
  {
    group: 'Playback',
    rows: [
      { action: 'Play / Pause', keys: ['Space', 'K'] },
      { action: 'Seek forward 10 seconds', keys: ['Right Arrow', 'L'] },
      { action: 'Seek backward 10 seconds', keys: ['Left Arrow', 'J'] },
      { action: 'Volume up', keys: ['Up Arrow'] },
      { action: 'Volume down', keys: ['Down Arrow'] },
      { action: 'Mute / Unmute audio', keys: ['M'] },
      { action: 'Next episode', keys: ['N'] },
      { action: 'Previous episode', keys: ['P'] },
      { action: 'Episode list', keys: ['E'] },
      { action: 'Select source', keys: ['O'] },
      { action: 'Speed up playback', keys: [']'] },
      { action: 'Slow down playback', keys: ['['] },
    ],
  },
  {
    group: 'Display & Screen',
    rows: [
      { action: 'Toggle full screen', keys: ['F'] },
      { action: 'Exit full screen', keys: ['Esc'] },
      { action: 'Cycle aspect ratio / crop', keys: ['Z'] },
      { action: 'Show / hide playback diagnostics', keys: ['D'] },
    ],
  },
  {
    group: 'Subtitles & Audio',
    rows: [
      { action: 'Cycle subtitle track / off', keys: ['S'] },
      { action: 'Cycle audio track', keys: ['A'] },
      { action: 'Subtitle delay (-100ms)', keys: ['G'] },
      { action: 'Subtitle delay (+100ms)', keys: ['H'] },
    ],
  },
  {
    group: 'Navigation & App',
    rows: [{ action: 'Search catalog', keys: ['Ctrl + F', '/'] }],
  },
];

/** The shortcut table with the seek rows naming the seek step that the player uses. */
export function shortcutsFor(seekStep: number): readonly ShortcutGroup[] {
  return SHORTCUTS.map((group) => ({
    ...group,
    rows: group.rows.map((row) => ({ ...row, action: row.action.replace(/^(Seek (?:forward|backward)) 10 seconds$/, `$1 ${seekStep} seconds`) })),
  }));
}

// ── Diagnostics ─────────────────────────────────────────────────────────────────────────────

export type StepState = 'passed' | 'failed' | 'pending' | 'running';

export interface ProviderTestRow {
  providerName: string;
  homeStatus: StepState;
  searchStatus: StepState;
  loadStatus: StepState;
  linksStatus: StepState;
  errorDetails?: string;
}

export const STEP_LABELS: ReadonlyArray<{ key: 'homeStatus' | 'searchStatus' | 'loadStatus' | 'linksStatus'; label: string }> = [
  { key: 'homeStatus', label: 'Home' },
  { key: 'searchStatus', label: 'Search' },
  { key: 'loadStatus', label: 'Load' },
  { key: 'linksStatus', label: 'Extract' },
];

/** The fixed sample rows of the provider health table. */
export function sampleProviderRows(): ProviderTestRow[] {
  const pass = { homeStatus: 'passed', searchStatus: 'passed', loadStatus: 'passed', linksStatus: 'passed' } as const;
  return [
    { providerName: 'SuperStream', ...pass },
    { providerName: 'FlixHQ', ...pass },
    {
      providerName: 'GogoAnime',
      ...pass,
      linksStatus: 'failed',
      errorDetails: 'HTTP 403 Forbidden from stream host: the signed segment token has expired',
    },
    { providerName: 'SoraStream', ...pass },
    {
      providerName: 'AnimePahe',
      ...pass,
      loadStatus: 'failed',
      linksStatus: 'pending',
      errorDetails: 'Captcha challenge on the provider site blocked the details request',
    },
  ];
}

export const rowPassed = (row: ProviderTestRow): boolean => STEP_LABELS.every((s) => row[s.key] === 'passed');
export const rowFailed = (row: ProviderTestRow): boolean => STEP_LABELS.some((s) => row[s.key] === 'failed');

export type DiagnosticsFilter = 'all' | 'passed' | 'failed';

/** Passed: all four steps passed; Failed: every row that has not passed all four. */
export function filterProviderRows(rows: readonly ProviderTestRow[], filter: DiagnosticsFilter): ProviderTestRow[] {
  if (filter === 'passed') return rows.filter(rowPassed);
  if (filter === 'failed') return rows.filter((r) => !rowPassed(r));
  return [...rows];
}

export function diagnosticsCounts(rows: readonly ProviderTestRow[]): { all: number; passed: number; failed: number; passedShare: number; failedShare: number } {
  const passed = rows.filter(rowPassed).length;
  const anyFailed = rows.filter(rowFailed).length;
  const share = (n: number) => (rows.length === 0 ? 0 : (n / rows.length) * 100);
  return { all: rows.length, passed, failed: rows.length - passed, passedShare: share(passed), failedShare: share(anyFailed) };
}

export const runningRows = (rows: readonly ProviderTestRow[]): ProviderTestRow[] =>
  rows.map((r) => ({ ...r, homeStatus: 'running', searchStatus: 'running', loadStatus: 'running', linksStatus: 'running' }));

export const DIAGNOSTICS_RUN_MS = 1800;

export const logStart = (time: string): string => `[${time}] [TEST] Initiating provider diagnostics batch run...`;
export const logDone = (time: string): string => `[${time}] [TEST] Provider diagnostics complete: 3 Passed, 2 Failed`;

/** The sample lines the log view starts with, stamped with the time of mount. */
export function sampleLogLines(time: string): string[] {
  return [
    `[${time}] [INFO] Extension engine initialised (.rh3 runner ready)`,
    `[${time}] [INFO] Command bridge established with the desktop shell`,
    `[${time}] [INFO] Stream proxy listening on 127.0.0.1`,
    `[${time}] [DEBUG] DNS-over-HTTPS client connected (cloudflare)`,
    `[${time}] [INFO] 12 provider plugins loaded`,
    `[${time}] [INFO] Hardware decoding detected: auto-safe`,
  ];
}

export type LogLevel = 'error' | 'warn' | 'debug' | 'info';

export function logLevel(line: string): LogLevel {
  if (line.includes('[ERROR]')) return 'error';
  if (line.includes('[WARN]')) return 'warn';
  if (line.includes('[DEBUG]')) return 'debug';
  return 'info';
}

/** The lines containing the filter text, ignoring case. */
export function filterLogLines(lines: readonly string[], filter: string): string[] {
  const needle = filter.toLowerCase();
  return needle ? lines.filter((l) => l.toLowerCase().includes(needle)) : [...lines];
}

export const timeOfDay = (now: Date = new Date()): string => now.toLocaleTimeString();

// ── Notices ─────────────────────────────────────────────────────────────────────────────────

export const NOTICE_MS = 4000;
export const COPIED_MS = 2000;
export const NAVIGATING_MS = 800;
export const BANNER_MS = 5000;
