import { createElement, type ReactNode } from 'react';
import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
import type { EngineStatus, StorageDirectory } from '../../lib/records';
import { SETTINGS_STORAGE_KEY, SettingsProvider, createDefaultSettings, type SettingsObject } from '../../lib/settings';
import { DirectoryCard, EngineCard } from './MainSections';
import { AccountsSection, InterfaceSection, SubtitlePreview } from './PreferenceSections';
import SettingsScreenDefault, { SettingsScreen } from './SettingsScreen';

const noop = () => {};

/** Renders inside a settings provider whose storage holds `settings`. */
function withSettings(node: ReactNode, settings: Partial<SettingsObject> = {}): string {
  const text = JSON.stringify({ ...createDefaultSettings(), ...settings });
  const storage = { getItem: (k: string) => (k === SETTINGS_STORAGE_KEY ? text : null), setItem: noop };
  return renderToStaticMarkup(createElement(SettingsProvider, { storage, rootStyle: { setProperty: noop } }, node));
}

const text = (html: string) =>
  html
    .replace(/<[^>]+>/g, ' ')
    .replace(/&amp;/g, '&')
    .replace(/&quot;/g, '"')
    .replace(/&#x27;/g, "'")
    .replace(/\s+/g, ' ')
    .trim();

const directory = (over: Partial<StorageDirectory> = {}): StorageDirectory => ({
  id: 'cache',
  name: 'Stream Cache',
  category: 'Cache',
  description: 'Cached segments',
  path: '/home/u/.local/share/reelharbour/cache',
  exists: true,
  file_count: 1,
  total_bytes: 2048,
  formatted_size: '2.0 KB',
  can_browse: false,
  can_clear: true,
  can_open: true,
  ...over,
});

describe('SettingsScreen', () => {
  it('renders ten sections with their element ids, the navigation on General (shown at the top) and the version block', () => {
    expect(SettingsScreenDefault).toBe(SettingsScreen);
    const html = withSettings(createElement(SettingsScreen));
    const ids = [...html.matchAll(/<section id="([^"]+)"/g)].map((m) => m[1]);
    expect(ids).toEqual([
      'settings-section-general',
      'settings-section-interface',
      'settings-section-player',
      'settings-section-streaming',
      'settings-section-subtitles',
      'settings-section-providers',
      'settings-section-accounts',
      'settings-section-shortcuts',
      'settings-section-backup',
      'settings-section-diagnostics',
    ]);
    expect([...html.matchAll(/aria-current="true">([^<]+)</g)].map((m) => m[1])).toEqual(['General']);
    const t = text(html);
    expect(t).toContain('App Version: 6.0.1-beta.09 Build Version: 6ed4463d94ba... Server Version: 4.21.0 Shell Version: 5.0.25');
    expect(t).toContain('Engine Offline');
    expect(t).toContain('Click to verify GitHub releases and plugin manifests now');
    expect(html).toContain('placeholder="e.g. ~/Downloads/Reelharbour"');
  });

  it('shows the stored render profile and falls back to Automatic when it is unset', () => {
    const html = withSettings(createElement(SettingsScreen), { renderProfile: '' as never });
    expect(html).toMatch(/<select class="settings-select" aria-label="Rendering &amp; Scaler Profile"><option value="auto" selected="">/);
  });
});

describe('section pieces', () => {
  it('offers Clear Cache only on a clearable directory and counts items', () => {
    const card = (dir: StorageDirectory) => renderToStaticMarkup(createElement(DirectoryCard, { dir, copied: false, clearing: false, onCopy: noop, onClear: noop, onOpen: noop }));
    const cache = card(directory());
    expect(text(cache)).toContain('1 item • 2.0 KB');
    expect(text(cache)).toContain('Clear Cache');
    expect(cache).toContain('background:rgba(244, 63, 94, 0.15);color:#fda4af');
    const downloads = card(directory({ id: 'downloads', category: 'Storage', can_clear: false, file_count: 3 }));
    expect(text(downloads)).not.toContain('Clear Cache');
    expect(text(downloads)).toContain('3 items • 2.0 KB');
  });

  it('shows the engine status and the Java button only when Java is missing', () => {
    const status: EngineStatus = {
      is_healthy: false,
      engine_jar_found: false,
      engine_jar_path: null,
      stubs_jar_found: false,
      java_found: false,
      java_is_bundled: false,
      java_path: null,
      providers_count: 0,
      error: 'Java runtime not found',
    };
    const html = renderToStaticMarkup(createElement(EngineCard, { status, restarting: true, onRestart: noop, onDownloadJava: noop }));
    const t = text(html);
    expect(t).toContain('Engine Offline');
    expect(t).toContain('Java Runtime: Not Found Engine JAR: Missing Active Providers: 0 Error: Java runtime not found');
    expect(t).toContain('Restarting...');
    expect(t).toContain('Download Java 17+');
    const online = text(renderToStaticMarkup(createElement(EngineCard, { status: { ...status, is_healthy: true, java_found: true }, restarting: false, onRestart: noop, onDownloadJava: noop })));
    expect(online).toContain('Engine Online');
    expect(online).not.toContain('Download Java 17+');
  });

  it('marks no accent for an unknown name and keeps the theme card of the stored theme', () => {
    const html = withSettings(createElement(InterfaceSection), { primaryAccent: 'Teal', theme: 'amoled' });
    expect(html).not.toContain('aria-pressed="true"');
    expect(html).toContain('color:#7c3aed;background:#7c3aed22;border-color:#7c3aed55">Teal');
    expect(text(html.match(/<button type="button" class="settings-theme-card active".*?<\/button>/)?.[0] ?? '')).toContain('Pure AMOLED Black');
  });

  it('shows linked accounts and stored keys without the key in the clear', () => {
    const secret = 'os_key_0123456789SECRET';
    const html = withSettings(createElement(AccountsSection), {
      accounts: {
        mal: { id: 'mal_1', username: 'neo', name: 'neo', isAuthenticated: true, lastSyncedAt: 1, avatarUrl: '' },
        openSubtitles: { username: 'me', apiKey: secret, isAuthenticated: true },
      },
      activeSyncService: 'mal',
    });
    const t = text(html);
    expect(t).toContain('MAL MyAnimeList Connected as neo Disconnect');
    expect(t).toContain('SK Simkl (Movies & TV) Not Connected (PIN Flow) Pair via PIN');
    expect(t).toContain('OpenSubtitles.com Active API Key ••••••••CRET');
    expect(t).toContain('SubDL API Unregistered Configure Key');
    expect(t).toContain('AnimeSkip Token Public Read-only Configure Token');
    expect(html).not.toContain(secret);
  });

  it('previews a caption with the stored colour even when the picker cannot show it', () => {
    const style = { ...createDefaultSettings().subtitles, foregroundColor: 'rgba(255, 0, 0, 0.8)', upperCase: true, elevation: 40 };
    const html = renderToStaticMarkup(createElement(SubtitlePreview, { style, phrase: 'Hi' }));
    expect(html).toContain('class="settings-caption-box bottom-center" style="bottom:40px"');
    expect(html).toContain('color:rgba(255, 0, 0, 0.8)');
    expect(html).toContain('text-transform:uppercase');
  });
});
