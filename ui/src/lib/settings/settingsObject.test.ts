import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest';
import {
  SETTINGS_STORAGE_KEY,
  UNREADABLE_SETTINGS_KEY,
  createDefaultSettings,
  exportSettingsJson,
  loadSettings,
  newCustomSiteId,
  parseImportedSettings,
  saveSettings,
  withCustomSite,
  withoutCustomSite,
  withSetting,
  withSubtitleStyle,
  type SettingsObject,
  type SettingsStorage,
} from './settingsObject';

/** A Storage-shaped map; `failWrites` makes every write throw as a full storage does. */
class MemoryStorage implements SettingsStorage {
  items = new Map<string, string>();
  failWrites = false;
  constructor(initial: Record<string, string> = {}) {
    for (const [key, value] of Object.entries(initial)) this.items.set(key, value);
  }
  getItem(key: string): string | null {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    if (this.failWrites) throw new Error('QuotaExceededError');
    this.items.set(key, value);
  }
}

const stored = (value: unknown) => new MemoryStorage({ [SETTINGS_STORAGE_KEY]: JSON.stringify(value) });

let consoleError: MockInstance<typeof console.error>;
beforeEach(() => {
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => consoleError.mockRestore());

describe('defaults', () => {
  it('lists every field in order, with the nested defaults', () => {
    const defaults = createDefaultSettings();
    expect(Object.keys(defaults)).toEqual([
      'language', 'downloadPath', 'parallelDownloads', 'concurrentConnections', 'dohProvider',
      'useJsdelivrProxy', 'useBdxProxy', 'customSites', 'beneneCount', 'quitOnClose',
      'escapeExitFullscreen', 'blurUnwatchedThumbnails', 'enableGamepadSupport', 'defaultPlayer',
      'autoplayNext', 'enableAnimeSkip', 'seekTimeSeconds', 'titleLimitChars', 'showPlayerInfoChips',
      'hardwareAcceleration', 'renderProfile', 'gpuVideoProcessing', 'bufferDiskMb', 'bufferRamMb',
      'bufferDurationMinutes', 'extraBrightness', 'subtitles', 'theme', 'primaryAccent', 'posterScale',
      'bottomTitles', 'showCardBadges', 'advancedSearch', 'searchSuggestions', 'showTrailers',
      'showKitsuPosters', 'showCast', 'showFillers', 'showPlayerMetadata', 'providerLanguages',
      'preferredMediaTypes', 'dubStatusFilter', 'enableNsfw', 'accounts', 'autoCheckUpdates',
      'notifyBetaReleases', 'autoUpdatePlugins', 'autoDownloadPluginsMode', 'autoBackupIntervalHours',
      'backupPath',
    ]);
    expect(defaults).not.toHaveProperty('activeSyncService');
    expect(defaults.subtitles).toEqual({
      foregroundColor: '#FFFFFF', backgroundColor: 'rgba(0, 0, 0, 0.75)', windowColor: 'transparent',
      edgeType: 'outline', edgeColor: '#000000', edgeSize: 2, fontFamily: 'Inter', fontSize: 24,
      elevation: 24, backgroundRadius: 6, bold: false, italic: false, upperCase: false,
      removeCaptions: false, removeBloat: true, alignment: 'bottom-center', autoSelectLanguage: 'en',
      autoDownloadLanguages: ['en'], encoding: 'UTF-8',
    });
    expect(defaults.showPlayerInfoChips).toEqual({ source: true, resolution: true, codecs: false });
    expect(defaults.showCardBadges).toEqual({ hd: true, dub: true, sub: true, rating: true, title: true, episodes: true });
    expect(defaults.preferredMediaTypes).toEqual(['Movie', 'TvSeries', 'Anime', 'Cartoon', 'AsianDrama']);
  });

  it('shares nothing between calls, so editing one copy cannot change the defaults', () => {
    const first = createDefaultSettings();
    first.subtitles.autoDownloadLanguages.push('fr');
    first.showCardBadges.hd = false;
    first.providerLanguages.push('de');
    const second = createDefaultSettings();
    expect(second.subtitles.autoDownloadLanguages).toEqual(['en']);
    expect(second.showCardBadges.hd).toBe(true);
    expect(second.providerLanguages).toEqual(['all']);
  });
});

describe('loadSettings', () => {
  it('gives the defaults when nothing is stored', () => {
    expect(loadSettings(new MemoryStorage())).toEqual(createDefaultSettings());
    expect(consoleError).not.toHaveBeenCalled();
  });

  it('fills every field a stored object lacks, and merges the nested objects field by field', () => {
    const settings = loadSettings(
      stored({
        theme: 'amoled',
        subtitles: { fontSize: 30 },
        showCardBadges: { hd: false },
        showPlayerInfoChips: {},
        accounts: { subDl: { apiKey: 'k', isAuthenticated: true } },
        activeSyncService: 'mal',
        fieldOfANewerVersion: [1, 2],
      }),
    );
    const defaults = createDefaultSettings();
    expect(settings).toEqual({
      ...defaults,
      theme: 'amoled',
      subtitles: { ...defaults.subtitles, fontSize: 30 },
      showCardBadges: { ...defaults.showCardBadges, hd: false },
      accounts: { subDl: { apiKey: 'k', isAuthenticated: true } },
      activeSyncService: 'mal',
      fieldOfANewerVersion: [1, 2],
    });
  });

  it('treats a stored nested value that is no object as missing', () => {
    const settings = loadSettings(stored({ subtitles: null, showCardBadges: 'all', accounts: [1], showPlayerInfoChips: 3 }));
    expect(settings).toEqual(createDefaultSettings());
  });

  it.each([
    ['not JSON', '{"theme": "amoled"'],
    ['null', 'null'],
    ['a number', '42'],
    ['a string', '"text"'],
  ])('falls back to the defaults for %s, logs it, and keeps the unreadable text aside', (_, text) => {
    const storage = new MemoryStorage({ [SETTINGS_STORAGE_KEY]: text });
    expect(loadSettings(storage)).toEqual(createDefaultSettings());
    expect(consoleError).toHaveBeenCalledWith('Failed to load settings from storage:', expect.any(Error));
    expect(storage.getItem(UNREADABLE_SETTINGS_KEY)).toBe(text);
    expect(storage.getItem(SETTINGS_STORAGE_KEY)).toBe(text);
  });

  it('falls back to the defaults when storage is missing or cannot be read', () => {
    const throwing: SettingsStorage = {
      getItem: () => {
        throw new Error('SecurityError');
      },
      setItem: () => {},
    };
    expect(loadSettings(null)).toEqual(createDefaultSettings());
    expect(loadSettings(throwing)).toEqual(createDefaultSettings());
    expect(consoleError).toHaveBeenCalledTimes(2);
    expect(consoleError).toHaveBeenLastCalledWith('Failed to load settings from storage:', expect.any(Error));
  });
});

describe('saveSettings', () => {
  it('writes compact JSON under the key that loads back to the same object', () => {
    const storage = new MemoryStorage();
    const settings: SettingsObject = { ...createDefaultSettings(), theme: 'dracula', activeSyncService: 'anilist' };
    expect(saveSettings(settings, storage)).toBe(true);
    const text = storage.getItem(SETTINGS_STORAGE_KEY)!;
    expect(text).toBe(JSON.stringify(settings));
    expect(text).not.toContain('\n');
    expect([...storage.items.keys()]).toEqual([SETTINGS_STORAGE_KEY]);
    expect(loadSettings(storage)).toEqual(settings);
  });

  it('logs a failed write and reports it', () => {
    const storage = new MemoryStorage();
    storage.failWrites = true;
    expect(saveSettings(createDefaultSettings(), storage)).toBe(false);
    expect(saveSettings(createDefaultSettings(), null)).toBe(false);
    expect(consoleError).toHaveBeenCalledWith('Failed to save settings:', expect.any(Error));
    expect(storage.items.size).toBe(0);
  });
});

describe('import and export', () => {
  it('round-trips an exported text to an equal object', () => {
    const settings: SettingsObject = {
      ...withCustomSite(createDefaultSettings(), { name: 'M', url: 'https://m.example', lang: 'en', parentClassName: 'FlixHQ' }),
      showCardBadges: { hd: false, dub: true, sub: true, rating: false, title: true, episodes: true },
      activeSyncService: 'mal',
    };
    const text = exportSettingsJson(settings);
    expect(text).toBe(JSON.stringify(settings, null, 2));
    expect(parseImportedSettings(text)).toEqual(settings);
  });

  it('merges an imported subtitle style but takes the other nested objects whole', () => {
    const imported = parseImportedSettings(JSON.stringify({ subtitles: { bold: true }, showCardBadges: { hd: false } }))!;
    expect(imported.subtitles).toEqual({ ...createDefaultSettings().subtitles, bold: true });
    expect(imported.showCardBadges).toEqual({ hd: false });
    expect(imported.theme).toBe('dark');
  });

  it('replaces an imported nested value that is no object by its default', () => {
    const imported = parseImportedSettings('{"showCardBadges": null, "accounts": "x", "subtitles": 5}')!;
    const defaults = createDefaultSettings();
    expect(imported.showCardBadges).toEqual(defaults.showCardBadges);
    expect(imported.accounts).toEqual({});
    expect(imported.subtitles).toEqual(defaults.subtitles);
  });

  it('accepts a JSON array, its elements becoming fields "0", "1", ...', () => {
    const imported = parseImportedSettings('["a", "b"]') as unknown as Record<string, unknown>;
    expect(imported['0']).toBe('a');
    expect(imported['1']).toBe('b');
    expect(imported.theme).toBe('dark');
  });

  it.each(['null', '42', '"text"', 'true'])('refuses %s without logging', (text) => {
    expect(parseImportedSettings(text)).toBeNull();
    expect(consoleError).not.toHaveBeenCalled();
  });

  it('refuses text that is not JSON and logs it', () => {
    expect(parseImportedSettings('{broken')).toBeNull();
    expect(consoleError).toHaveBeenCalledWith('Failed to import settings:', expect.any(SyntaxError));
  });
});

describe('changes', () => {
  it('replaces one field, a nested object whole, without touching the original', () => {
    const defaults = createDefaultSettings();
    const changed = withSetting(defaults, 'showPlayerInfoChips', { source: false, resolution: true, codecs: true });
    expect(changed.showPlayerInfoChips).toEqual({ source: false, resolution: true, codecs: true });
    expect(defaults.showPlayerInfoChips.source).toBe(true);
    expect(withSetting(defaults, 'seekTimeSeconds', 30).seekTimeSeconds).toBe(30);
  });

  it('replaces one subtitle field and keeps the others', () => {
    const changed = withSubtitleStyle(createDefaultSettings(), 'fontSize', 40);
    expect(changed.subtitles).toEqual({ ...createDefaultSettings().subtitles, fontSize: 40 });
  });

  it('builds site ids of the time and exactly five base-36 characters', () => {
    expect(newCustomSiteId(1700000000000, () => 0)).toBe('site_1700000000000_00000');
    expect(newCustomSiteId(5, () => 0.9999999999)).toBe('site_5_zzzzz');
    expect(newCustomSiteId()).toMatch(/^site_\d+_[0-9a-z]{5}$/);
  });

  it('appends a site override under a new id and removes only the one asked for', () => {
    const site = { name: 'Mirror', url: 'https://mirror.example', lang: 'en', parentClassName: 'SuperStream' };
    let settings = withCustomSite(createDefaultSettings(), site, 'site_1_aaaaa');
    settings = withCustomSite(settings, { ...site, id: 'chosen-by-caller' } as typeof site, 'site_2_bbbbb');
    expect(settings.customSites.map((s) => s.id)).toEqual(['site_1_aaaaa', 'site_2_bbbbb']);
    expect(settings.customSites[0]).toEqual({ ...site, id: 'site_1_aaaaa' });
    expect(withoutCustomSite(settings, 'site_1_aaaaa').customSites.map((s) => s.id)).toEqual(['site_2_bbbbb']);
    expect(withoutCustomSite(settings, 'unknown').customSites).toHaveLength(2);
  });

  it('copes with a stored customSites value that is no list', () => {
    const broken = { ...createDefaultSettings(), customSites: 'x' as unknown as [] };
    const site = { name: 'A', url: 'https://a.example', lang: 'en', parentClassName: 'FlixHQ' };
    expect(withCustomSite(broken, site, 'site_1_abcde').customSites).toEqual([{ ...site, id: 'site_1_abcde' }]);
    expect(withoutCustomSite(broken, 'site_1_abcde').customSites).toEqual([]);
  });
});
