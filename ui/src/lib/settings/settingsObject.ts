// The user's preferences: one settings object, its defaults, and how it is read from and written
// to local storage, imported and exported. Everything here is a pure function of its inputs (the
// storage is passed in), so the React provider stays a thin layer over it.

/** Caption appearance for the player's subtitles. */
export interface SubtitleStyle {
  foregroundColor: string;
  backgroundColor: string;
  windowColor: string;
  edgeType: 'outline' | 'drop_shadow' | 'none' | (string & {});
  edgeColor: string;
  edgeSize: number;
  fontFamily: string;
  fontSize: number;
  elevation: number;
  backgroundRadius: number;
  bold: boolean;
  italic: boolean;
  upperCase: boolean;
  removeCaptions: boolean;
  removeBloat: boolean;
  alignment: string;
  autoSelectLanguage: string;
  autoDownloadLanguages: string[];
  encoding: string;
}

/** Which chips the player shows over the picture. */
export interface PlayerInfoChips {
  source: boolean;
  resolution: boolean;
  codecs: boolean;
}

/** Which badges a media card shows. */
export interface CardBadges {
  hd: boolean;
  dub: boolean;
  sub: boolean;
  rating: boolean;
  title: boolean;
  episodes: boolean;
}

/** A user-entered alternative address for a scraper. */
export interface CustomSite {
  id: string;
  name: string;
  url: string;
  lang: string;
  parentClassName: string;
}

/** A linked tracking-service account (kept locally only). */
export interface AccountRecord {
  id: string;
  username: string;
  name: string;
  isAuthenticated: boolean;
  lastSyncedAt: number;
  avatarUrl: string;
}

/** Credentials of a subtitle or skip-time service (kept locally only). */
export interface KeyRecord {
  username?: string;
  apiKey: string;
  isAuthenticated: boolean;
}

/** Accounts keyed by service. */
export interface Accounts {
  mal?: AccountRecord;
  anilist?: AccountRecord;
  simkl?: AccountRecord;
  kitsu?: AccountRecord;
  openSubtitles?: KeyRecord;
  subDl?: KeyRecord;
  animeSkip?: KeyRecord;
}

export type HardwareAcceleration = 'auto' | 'hardware' | 'software';
export type RenderProfile = 'auto' | 'fast' | 'high_quality';

/**
 * Every preference of the front-end. Fields read from storage or an imported backup that are not
 * listed here are carried along unchanged (a newer version may have written them).
 */
export interface SettingsObject {
  language: string;
  downloadPath: string;
  parallelDownloads: number;
  concurrentConnections: number;
  dohProvider: string;
  useJsdelivrProxy: boolean;
  useBdxProxy: boolean;
  customSites: CustomSite[];
  beneneCount: number;
  quitOnClose: boolean;
  escapeExitFullscreen: boolean;
  blurUnwatchedThumbnails: boolean;
  enableGamepadSupport: boolean;
  defaultPlayer: string;
  autoplayNext: boolean;
  enableAnimeSkip: boolean;
  seekTimeSeconds: number;
  titleLimitChars: number;
  showPlayerInfoChips: PlayerInfoChips;
  hardwareAcceleration: HardwareAcceleration;
  renderProfile: RenderProfile;
  gpuVideoProcessing: boolean;
  bufferDiskMb: number;
  bufferRamMb: number;
  bufferDurationMinutes: number;
  extraBrightness: boolean;
  subtitles: SubtitleStyle;
  theme: string;
  primaryAccent: string;
  posterScale: number;
  bottomTitles: boolean;
  showCardBadges: CardBadges;
  advancedSearch: boolean;
  searchSuggestions: boolean;
  showTrailers: boolean;
  showKitsuPosters: boolean;
  showCast: boolean;
  showFillers: boolean;
  showPlayerMetadata: boolean;
  providerLanguages: string[];
  preferredMediaTypes: string[];
  dubStatusFilter: string[];
  enableNsfw: boolean;
  accounts: Accounts;
  autoCheckUpdates: boolean;
  notifyBetaReleases: boolean;
  autoUpdatePlugins: boolean;
  autoDownloadPluginsMode: string;
  autoBackupIntervalHours: number;
  backupPath: string;
  /** The sync service connected last; not part of the defaults. */
  activeSyncService?: string;
}

/** The local-storage key of the settings object. */
export const SETTINGS_STORAGE_KEY = 'reelharbour_desktop_settings_v1';

/**
 * Where stored settings text that could not be read is kept, so that the defaults written over
 * it do not destroy it (it can still be mended by hand and imported).
 */
export const UNREADABLE_SETTINGS_KEY = 'reelharbour_desktop_settings_v1_unreadable';

/** The part of the Web Storage interface the settings need. */
export type SettingsStorage = Pick<Storage, 'getItem' | 'setItem'>;

/** A new object holding the default subtitle style. */
export function createDefaultSubtitleStyle(): SubtitleStyle {
  return {
    foregroundColor: '#FFFFFF',
    backgroundColor: 'rgba(0, 0, 0, 0.75)',
    windowColor: 'transparent',
    edgeType: 'outline',
    edgeColor: '#000000',
    edgeSize: 2,
    fontFamily: 'Inter',
    fontSize: 24,
    elevation: 24,
    backgroundRadius: 6,
    bold: false,
    italic: false,
    upperCase: false,
    removeCaptions: false,
    removeBloat: true,
    alignment: 'bottom-center',
    autoSelectLanguage: 'en',
    autoDownloadLanguages: ['en'],
    encoding: 'UTF-8',
  };
}

/** A new settings object holding every default (nothing is shared between calls). */
export function createDefaultSettings(): SettingsObject {
  return {
    language: 'en',
    downloadPath: 'Downloads/Reelharbour',
    parallelDownloads: 3,
    concurrentConnections: 3,
    dohProvider: 'cloudflare',
    useJsdelivrProxy: false,
    useBdxProxy: true,
    customSites: [],
    beneneCount: 0,
    quitOnClose: true,
    escapeExitFullscreen: true,
    blurUnwatchedThumbnails: false,
    enableGamepadSupport: false,
    defaultPlayer: 'builtin',
    autoplayNext: true,
    enableAnimeSkip: true,
    seekTimeSeconds: 10,
    titleLimitChars: 0,
    showPlayerInfoChips: { source: true, resolution: true, codecs: false },
    hardwareAcceleration: 'auto',
    renderProfile: 'auto',
    gpuVideoProcessing: false,
    bufferDiskMb: 0,
    bufferRamMb: 0,
    bufferDurationMinutes: 0,
    extraBrightness: false,
    subtitles: createDefaultSubtitleStyle(),
    theme: 'dark',
    primaryAccent: 'Purple',
    posterScale: 7,
    bottomTitles: true,
    showCardBadges: { hd: true, dub: true, sub: true, rating: true, title: true, episodes: true },
    advancedSearch: true,
    searchSuggestions: true,
    showTrailers: true,
    showKitsuPosters: true,
    showCast: true,
    showFillers: false,
    showPlayerMetadata: true,
    providerLanguages: ['all'],
    preferredMediaTypes: ['Movie', 'TvSeries', 'Anime', 'Cartoon', 'AsianDrama'],
    dubStatusFilter: ['Subbed', 'Dubbed'],
    enableNsfw: false,
    accounts: {},
    autoCheckUpdates: true,
    notifyBetaReleases: false,
    autoUpdatePlugins: true,
    autoDownloadPluginsMode: 'matching_language',
    autoBackupIntervalHours: 24,
    backupPath: 'Backups/Reelharbour',
  };
}

type Fields = Record<string, unknown>;

/** Any JSON object, arrays included (their elements overlay as fields "0", "1", ...). */
function isJsonObject(value: unknown): value is Fields {
  return typeof value === 'object' && value !== null;
}

/** A nested settings object must be a plain object; anything else counts as missing. */
function nestedFields(value: unknown): Fields {
  return isJsonObject(value) && !Array.isArray(value) ? value : {};
}

/** `defaults` overlaid by the fields of `value`, or the defaults when `value` is no object. */
function overlay<T extends object>(defaults: T, value: unknown): T {
  return { ...defaults, ...nestedFields(value) };
}

/**
 * The settings built from a stored object: the defaults overlaid by its fields, with the four
 * nested objects each merged field by field, so an object written by an older version gains
 * whatever has been added since.
 */
export function mergeStoredSettings(stored: object): SettingsObject {
  const defaults = createDefaultSettings();
  const fields = stored as Fields;
  return {
    ...defaults,
    ...fields,
    subtitles: overlay(defaults.subtitles, fields.subtitles),
    showCardBadges: overlay(defaults.showCardBadges, fields.showCardBadges),
    showPlayerInfoChips: overlay(defaults.showPlayerInfoChips, fields.showPlayerInfoChips),
    accounts: overlay(defaults.accounts, fields.accounts),
  };
}

/**
 * The settings built from an imported backup: the defaults overlaid by its fields, with the
 * subtitle style merged field by field and the other nested objects taken whole as imported
 * (a nested value that is no object falls back to its default, so readers always find one).
 */
export function mergeImportedSettings(imported: object): SettingsObject {
  const defaults = createDefaultSettings();
  const fields = imported as Fields;
  const whole = <T extends object>(value: unknown, fallback: T): T =>
    isJsonObject(value) && !Array.isArray(value) ? (value as T) : fallback;
  return {
    ...defaults,
    ...fields,
    subtitles: overlay(defaults.subtitles, fields.subtitles),
    showCardBadges: whole(fields.showCardBadges, defaults.showCardBadges),
    showPlayerInfoChips: whole(fields.showPlayerInfoChips, defaults.showPlayerInfoChips),
    accounts: whole(fields.accounts, defaults.accounts),
  };
}

/**
 * Reads the settings from storage. Absent: the defaults. Present but unreadable (not JSON, or
 * JSON that is no object): the failure is logged, the text is copied to
 * `UNREADABLE_SETTINGS_KEY` so that the next save does not destroy it, and the defaults are used.
 * No storage, or storage that fails: the defaults.
 */
export function loadSettings(storage: SettingsStorage | null): SettingsObject {
  let text: string | null;
  try {
    if (!storage) throw new Error('local storage is not available');
    text = storage.getItem(SETTINGS_STORAGE_KEY);
  } catch (error) {
    console.error('Failed to load settings from storage:', error);
    return createDefaultSettings();
  }
  if (text === null) return createDefaultSettings();

  try {
    const stored: unknown = JSON.parse(text);
    if (!isJsonObject(stored)) throw new Error('stored settings are not a JSON object');
    return mergeStoredSettings(stored);
  } catch (error) {
    console.error('Failed to load settings from storage:', error);
    keepUnreadableText(storage, text);
    return createDefaultSettings();
  }
}

function keepUnreadableText(storage: SettingsStorage, text: string): void {
  try {
    storage.setItem(UNREADABLE_SETTINGS_KEY, text);
  } catch (error) {
    console.error('Failed to save settings:', error);
  }
}

/** Writes the settings as compact JSON under the storage key; a failure is logged. */
export function saveSettings(settings: SettingsObject, storage: SettingsStorage | null): boolean {
  try {
    if (!storage) throw new Error('local storage is not available');
    storage.setItem(SETTINGS_STORAGE_KEY, JSON.stringify(settings));
    return true;
  } catch (error) {
    console.error('Failed to save settings:', error);
    return false;
  }
}

/** The settings as a backup text: JSON indented by 2 spaces. */
export function exportSettingsJson(settings: SettingsObject): string {
  return JSON.stringify(settings, null, 2);
}

/**
 * The settings a backup text stands for, or null when the text is not JSON (logged) or not a
 * JSON object.
 */
export function parseImportedSettings(text: string): SettingsObject | null {
  let imported: unknown;
  try {
    imported = JSON.parse(text);
  } catch (error) {
    console.error('Failed to import settings:', error);
    return null;
  }
  return isJsonObject(imported) ? mergeImportedSettings(imported) : null;
}

/** One field replaced; a nested object is replaced whole. */
export function withSetting<K extends keyof SettingsObject>(
  settings: SettingsObject,
  key: K,
  value: SettingsObject[K],
): SettingsObject {
  return { ...settings, [key]: value };
}

/** One field of the subtitle style replaced. */
export function withSubtitleStyle<K extends keyof SubtitleStyle>(
  settings: SettingsObject,
  key: K,
  value: SubtitleStyle[K],
): SettingsObject {
  return { ...settings, subtitles: { ...settings.subtitles, [key]: value } };
}

const ID_ALPHABET = '0123456789abcdefghijklmnopqrstuvwxyz';

/** "site_" + the time in milliseconds + "_" + 5 random base-36 characters. */
export function newCustomSiteId(now: number = Date.now(), random: () => number = Math.random): string {
  let suffix = '';
  for (let i = 0; i < 5; i++) {
    suffix += ID_ALPHABET[Math.min(35, Math.floor(random() * 36))];
  }
  return `site_${now}_${suffix}`;
}

function customSitesOf(settings: SettingsObject): CustomSite[] {
  return Array.isArray(settings.customSites) ? settings.customSites : [];
}

/** A site override appended under a new id. */
export function withCustomSite(
  settings: SettingsObject,
  site: Omit<CustomSite, 'id'>,
  id: string = newCustomSiteId(),
): SettingsObject {
  return { ...settings, customSites: [...customSitesOf(settings), { ...site, id }] };
}

/** The site override with that id removed. */
export function withoutCustomSite(settings: SettingsObject, id: string): SettingsObject {
  return { ...settings, customSites: customSitesOf(settings).filter((site) => site.id !== id) };
}
