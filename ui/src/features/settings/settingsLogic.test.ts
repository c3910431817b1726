import { describe, expect, it } from 'vitest';
import type { EngineStatus } from '../../lib/records';
import { accentPalette } from '../../lib/settings';
import { windowKeyAction } from '../../app/keys';
import { keyAction } from '../player/controlsModel';
import {
  SECTIONS,
  accentBadge,
  accountRecord,
  backupFileName,
  beneneLine,
  categoryBadge,
  colourPickerValue,
  diagnosticsCounts,
  directoryGlyphColour,
  disconnectAccount,
  downloadPathArg,
  engineLines,
  engineOnline,
  filterLogLines,
  filterProviderRows,
  harvestBenene,
  isLanguageChipActive,
  itemsSummary,
  keyRecord,
  logLevel,
  maskSecret,
  runningRows,
  sampleLogLines,
  sampleProviderRows,
  sectionAtScroll,
  shortcutsFor,
  siteFromForm,
  sliderBackground,
  sliderPercent,
  subtitleShadow,
  toggleKeepOne,
  toggleProviderLanguage,
  withFlagToggled,
} from './settingsLogic';

const engine = (over: Partial<EngineStatus> = {}): EngineStatus => ({
  is_healthy: true,
  engine_jar_found: true,
  engine_jar_path: '/opt/rh/engine.jar',
  stubs_jar_found: true,
  java_found: true,
  java_is_bundled: false,
  java_path: '/usr/bin/java',
  providers_count: 12,
  error: null,
  ...over,
});

describe('page and navigation', () => {
  it('has the ten sections in page order', () => {
    expect(SECTIONS.map((s) => s.label)).toEqual([
      'General',
      'Interface',
      'Player',
      'Streaming',
      'Subtitles',
      'Providers',
      'Accounts',
      'Shortcuts',
      'Backup & Updates',
      'Diagnostics',
    ]);
  });

  it.each([
    [0, 'general'],
    [459, 'general'],
    [460, 'interface'],
    [5000, 'player'],
  ] as const)('at scroll %i the active section is %s (140 px look-ahead, last match wins)', (scroll, id) => {
    const offsets = [
      { id: 'general' as const, top: 0 },
      { id: 'interface' as const, top: 600 },
      { id: 'player' as const, top: 1200 },
    ];
    expect(sectionAtScroll(offsets, scroll)).toBe(id);
  });

  it('keeps the current section when no section is reached', () => {
    expect(sectionAtScroll([{ id: 'general', top: 500 }], 0)).toBeNull();
  });
});

describe('presentation helpers', () => {
  it('fills sliders by the share of the range', () => {
    expect(sliderPercent(7, 0, 15)).toBeCloseTo(46.667, 2);
    expect(sliderPercent(25, 0, 500)).toBe(5);
    expect(sliderPercent(5, 5, 5)).toBe(0);
    expect(sliderBackground(1, 1, 10)).toBe(
      'linear-gradient(to right, var(--lumen-purple, #7c3aed) 0%, var(--lumen-purple, #7c3aed) 0%, rgba(255, 255, 255, 0.1) 0%, rgba(255, 255, 255, 0.1) 100%)',
    );
  });

  it('writes item counts and sends an empty download path as null', () => {
    expect(itemsSummary({ file_count: 1, formatted_size: '2.0 KB' })).toBe('1 item • 2.0 KB');
    expect(itemsSummary({ file_count: 0, formatted_size: '0 B' })).toBe('0 items • 0 B');
    expect(downloadPathArg('')).toBeNull();
    expect(downloadPathArg('D')).toBe('D');
  });

  it('colours directory cards by id and category, with fallbacks', () => {
    expect(directoryGlyphColour('cache')).toBe('#f43f5e');
    expect(directoryGlyphColour('other')).toBe('#94a3b8');
    expect(categoryBadge('Runtime')).toEqual({ background: 'rgba(245, 158, 11, 0.15)', color: '#fcd34d', border: 'rgba(245, 158, 11, 0.3)' });
    expect(categoryBadge('Misc').color).toBe('#e2e8f0');
  });
});

describe('general section', () => {
  it('adds a custom site only with a name and an address, trimmed', () => {
    expect(siteFromForm({ parentClassName: 'FlixHQ', name: '  ', url: 'https://m.example', lang: 'en' })).toBeNull();
    expect(siteFromForm({ parentClassName: 'FlixHQ', name: 'Mine', url: ' ', lang: 'en' })).toBeNull();
    expect(siteFromForm({ parentClassName: 'FlixHQ', name: ' Mine ', url: ' https://m.example ', lang: ' fr ' })).toEqual({
      parentClassName: 'FlixHQ',
      name: 'Mine',
      url: 'https://m.example',
      lang: 'fr',
    });
  });

  it('counts benene and shows the surprise on every twentieth click', () => {
    expect(harvestBenene(0)).toEqual({ count: 1, surprise: false });
    expect(harvestBenene(19)).toEqual({ count: 20, surprise: true });
    expect(harvestBenene(39).surprise).toBe(true);
    expect(beneneLine(0)).toBe('Click to harvest benene!');
    expect(beneneLine(3)).toBe('You currently have 3 benene!');
  });
});

describe('chips', () => {
  it('toggles provider languages around "all"', () => {
    expect(toggleProviderLanguage(['all'], 'en')).toEqual(['en']);
    expect(toggleProviderLanguage(['en'], 'en')).toEqual(['all']);
    expect(toggleProviderLanguage(['en', 'fr'], 'fr')).toEqual(['en']);
    expect(isLanguageChipActive(['all', 'en'], 'en')).toBe(false);
    expect(isLanguageChipActive(['en'], 'en')).toBe(true);
  });

  it('never deselects the last category or track preference', () => {
    expect(toggleKeepOne(['Movie'], 'Movie')).toEqual(['Movie']);
    expect(toggleKeepOne(['Movie', 'Anime'], 'Movie')).toEqual(['Anime']);
    expect(toggleKeepOne(['Subbed'], 'None')).toEqual(['Subbed', 'None']);
  });

  it('inverts one flag of a nested object and keeps the rest', () => {
    const chips = { source: true, resolution: true, codecs: false };
    expect(withFlagToggled(chips, 'codecs')).toEqual({ source: true, resolution: true, codecs: true });
    expect(chips.codecs).toBe(false);
  });
});

describe('engine card', () => {
  it.each([
    [{}, ['Java Runtime: /usr/bin/java', 'Engine JAR: /opt/rh/engine.jar', 'Active Providers: 12']],
    [{ java_path: null, java_is_bundled: true }, ['Java Runtime: Detected (Bundled JRE)', 'Engine JAR: /opt/rh/engine.jar', 'Active Providers: 12']],
    [
      { java_path: null, java_found: false, engine_jar_found: false, providers_count: 0, error: 'no java' },
      ['Java Runtime: Not Found', 'Engine JAR: Missing', 'Active Providers: 0', 'Error: no java'],
    ],
    [{ engine_jar_path: null }, ['Java Runtime: /usr/bin/java', 'Engine JAR: Found', 'Active Providers: 12']],
  ] as const)('status %j gives its lines', (over, lines) => {
    expect(engineLines(engine(over)).map((l) => l.label + l.value)).toEqual(lines);
  });

  it('is offline until a healthy status is known', () => {
    expect(engineOnline(null)).toBe(false);
    expect(engineOnline(engine({ is_healthy: false }))).toBe(false);
    expect(engineOnline(engine())).toBe(true);
  });
});

describe('backup', () => {
  it('names the file by the UTC date, not the local one', () => {
    expect(backupFileName(new Date('2026-03-01T23:30:00-05:00'))).toBe('reelharbour_backup_2026-03-02.json');
    expect(backupFileName(new Date('2026-12-31T00:10:00+02:00'))).toBe('reelharbour_backup_2026-12-30.json');
  });
});

describe('interface and subtitles', () => {
  it('shows an unknown accent name in Purple colours', () => {
    expect(accentBadge(accentPalette, 'Teal')).toEqual({ text: 'Teal', hex: '#7c3aed', background: '#7c3aed22', border: '#7c3aed55' });
    expect(accentBadge(accentPalette, 'Rose').hex).toBe('#f43f5e');
  });

  it('builds the caption shadow by edge type', () => {
    expect(subtitleShadow('outline', '#000', 2)).toBe('-2px -2px 0 #000, 2px -2px 0 #000, -2px 2px 0 #000, 2px 2px 0 #000');
    expect(subtitleShadow('drop_shadow', '#111', 2)).toBe('2px 3px 4px #111');
    expect(subtitleShadow('none', '#000', 2)).toBe('none');
  });

  it('shows white in the colour picker for a colour that is no hex text', () => {
    expect(colourPickerValue('rgba(255, 0, 0, 0.5)')).toBe('#FFFFFF');
    expect(colourPickerValue('#ff0000')).toBe('#ff0000');
  });
});

describe('accounts', () => {
  it('links an account only for a non-blank name, trimmed, with the avatar seeded as typed', () => {
    expect(accountRecord('mal', '   ', 1)).toBeNull();
    const record = accountRecord('anilist', ' Neo ', 1700000000000);
    expect(record).toMatchObject({ id: 'anilist_1700000000000', username: 'Neo', name: 'Neo', isAuthenticated: true, lastSyncedAt: 1700000000000 });
    expect(record?.avatarUrl).toContain('seed=%20Neo%20');
  });

  it('clears the active sync service only when disconnecting that service', () => {
    const mal = accountRecord('mal', 'a', 1)!;
    const simkl = accountRecord('simkl', 'b', 2)!;
    const accounts = { mal, simkl };
    expect(disconnectAccount(accounts, 'mal', 'mal')).toEqual({ accounts: { simkl }, activeSyncService: undefined });
    expect(disconnectAccount(accounts, 'simkl', 'mal')).toEqual({ accounts: { simkl }, activeSyncService: 'simkl' });
    expect(accounts.mal).toBe(mal);
  });

  it('stores keys trimmed, the OpenSubtitles one with its user name', () => {
    expect(keyRecord('openSubtitles', ' me ', ' k1 ')).toEqual({ username: 'me', apiKey: 'k1', isAuthenticated: true });
    expect(keyRecord('subDl', 'ignored', 'k2')).toEqual({ apiKey: 'k2', isAuthenticated: true });
    expect(keyRecord('animeSkip', '', '  ')).toBeNull();
  });

  it('never shows a key in the clear', () => {
    const key = 'sk_live_0123456789abcdef';
    expect(maskSecret(key)).toBe('••••••••cdef');
    expect(maskSecret('short-key')).toBe('••••••••');
    expect(maskSecret(undefined)).toBe('');
  });
});

describe('shortcuts', () => {
  it('names the seek step in the seek rows only', () => {
    const rows = shortcutsFor(25).flatMap((g) => g.rows.map((r) => r.action));
    expect(rows).toContain('Seek forward 25 seconds');
    expect(rows).toContain('Seek backward 25 seconds');
    expect(rows.filter((r) => r.includes('25'))).toHaveLength(2);
  });

  it('lists only keys that do what their row says', () => {
    // What each row's keys must do: the player's action (Space is the player's tap-to-toggle),
    // or the window's for the search keys.
    const effect: Record<string, string> = {
      'Play / Pause': 'toggle',
      'Seek forward 10 seconds': 'seek +10',
      'Seek backward 10 seconds': 'seek -10',
      'Volume up': 'volume +',
      'Volume down': 'volume -',
      'Mute / Unmute audio': 'mute',
      'Next episode': 'next',
      'Previous episode': 'previous',
      'Episode list': 'episodes',
      'Select source': 'sources',
      'Speed up playback': 'speed +',
      'Slow down playback': 'speed -',
      'Toggle full screen': 'fullscreen',
      'Exit full screen': 'escape',
      'Cycle aspect ratio / crop': 'aspect',
      'Show / hide playback diagnostics': 'diagnostics',
      'Cycle subtitle track / off': 'subtitle',
      'Cycle audio track': 'audio',
      'Subtitle delay (-100ms)': 'delay -',
      'Subtitle delay (+100ms)': 'delay +',
      'Search catalog': 'focus-search',
    };
    const names: Record<string, string> = { 'Right Arrow': 'ArrowRight', 'Left Arrow': 'ArrowLeft', 'Up Arrow': 'ArrowUp', 'Down Arrow': 'ArrowDown', Esc: 'Escape' };
    const does = (label: string): string => {
      const ctrl = label.startsWith('Ctrl + ');
      const key = names[label.replace('Ctrl + ', '')] ?? label.replace('Ctrl + ', '').toLowerCase();
      if (key === 'space') return 'toggle';
      const win = windowKeyAction({ key, ctrlKey: ctrl, targetTag: 'body' });
      if (win === 'focus-search') return win;
      const a = keyAction({ key, ctrlKey: ctrl });
      if (!a) return 'nothing';
      if (a.type === 'seek') return `seek ${a.offset > 0 ? '+' : ''}${a.offset}`;
      if (a.type === 'volume') return `volume ${a.step > 0 ? '+' : '-'}`;
      if (a.type === 'speed') return `speed ${a.direction > 0 ? '+' : '-'}`;
      if (a.type === 'delay') return `delay ${a.delta > 0 ? '+' : '-'}`;
      return a.type;
    };
    for (const row of shortcutsFor(10).flatMap((g) => g.rows))
      for (const label of row.keys) expect([row.action, label, does(label)]).toEqual([row.action, label, effect[row.action]]);
  });

  it('lists every key the player acts on', () => {
    const listed = new Set(shortcutsFor(10).flatMap((g) => g.rows.flatMap((r) => r.keys)));
    const label: Record<string, string> = { ArrowRight: 'Right Arrow', ArrowLeft: 'Left Arrow', ArrowUp: 'Up Arrow', ArrowDown: 'Down Arrow', Escape: 'Esc' };
    const keys = [...'abcdefghijklmnopqrstuvwxyz[]', ...Object.keys(label)];
    const missing = keys.filter((key) => keyAction({ key }) !== null && !listed.has(label[key] ?? key.toUpperCase()));
    expect(missing).toEqual([]);
  });
});

describe('diagnostics', () => {
  it('puts AnimePahe and GogoAnime under Failed, and counts 3 passed and 2 failed', () => {
    const rows = sampleProviderRows();
    expect(filterProviderRows(rows, 'failed').map((r) => r.providerName).sort()).toEqual(['AnimePahe', 'GogoAnime']);
    expect(filterProviderRows(rows, 'passed').map((r) => r.providerName)).toEqual(['SuperStream', 'FlixHQ', 'SoraStream']);
    expect(diagnosticsCounts(rows)).toEqual({ all: 5, passed: 3, failed: 2, passedShare: 60, failedShare: 40 });
  });

  it('marks every step running during a run and counts every running row as not passed', () => {
    const running = runningRows(sampleProviderRows());
    expect(running.every((r) => r.homeStatus === 'running' && r.linksStatus === 'running')).toBe(true);
    expect(diagnosticsCounts(running)).toMatchObject({ passed: 0, failed: 5, failedShare: 0 });
  });

  it('filters log lines ignoring case and styles them by level', () => {
    const lines = [...sampleLogLines('10:00:00'), '[10:00:01] [ERROR] boom', '[10:00:02] [WARN] slow'];
    expect(filterLogLines(lines, '[debug]')).toHaveLength(1);
    expect(filterLogLines(lines, 'PROXY')).toHaveLength(1);
    expect(filterLogLines(lines, 'nothing here')).toEqual([]);
    expect(filterLogLines(lines, '')).toHaveLength(8);
    expect(lines.map(logLevel).slice(-2)).toEqual(['error', 'warn']);
    expect(sampleLogLines('t').filter((l) => logLevel(l) === 'info')).toHaveLength(5);
  });
});
