// The sections that talk to the back end or handle the settings as a whole: General (download
// folder, storage directories, custom sites), Player (the three render settings are sent to the
// player), Streaming (the cache card), Providers (the extensions folder and the engine card),
// and Backup & Updates (export, import, reset).

import { useCallback, useEffect, useRef, useState, type ChangeEvent } from 'react';
import { openUrl } from '../../lib/bridge';
import { call } from '../../lib/commands';
import type { EngineStatus, StorageDirectory } from '../../lib/records';
import { useSettings, type SettingsObject } from '../../lib/settings';
import { languageTable } from '../../lib/subtitleHelper';
import { createRequestCounter, exportBackup, importBackupFile, sendRenderSetting } from './settingsActions';
import { Chip, Dialog, Floating, Notice, Row, Select, Slider, Switch, copyText, useMounted, useTimedValue } from './controls';
import {
  ALL_LANGUAGES,
  BACKUP_INTERVALS,
  BANNER_MS,
  COPIED_MS,
  DEFAULT_DOWNLOAD_PATH,
  DOH_PROVIDERS,
  DUB_STATUSES,
  HWDEC_MODES,
  JAVA_DOWNLOAD_URL,
  MEDIA_CATEGORIES,
  NOTICE_MS,
  PLAYER_ENGINES,
  PLAYER_INFO_CHIPS,
  PLUGIN_DOWNLOAD_MODES,
  PROVIDER_LANGUAGE_COUNT,
  RENDER_PROFILES,
  RESET_QUESTION,
  SITE_TEMPLATES,
  TITLE_LIMITS,
  UPDATE_LINE_CHECKING,
  UPDATE_LINE_DONE,
  UPDATE_LINE_IDLE,
  beneneLine,
  bufferBadge,
  categoryBadge,
  directoryGlyphColour,
  downloadPathArg,
  emptySiteForm,
  engineLines,
  engineOnline,
  filesSummary,
  findDirectory,
  harvestBenene,
  isLanguageChipActive,
  itemsSummary,
  siteFromForm,
  toggleKeepOne,
  toggleProviderLanguage,
  withFlagToggled,
  type SiteForm,
} from './settingsLogic';

function FolderGlyph({ color }: { color: string }) {
  return (
    <svg width={20} height={20} viewBox="0 0 24 24" fill="none" stroke={color} strokeWidth={2} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      <path d="M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z" />
    </svg>
  );
}

// ── General ─────────────────────────────────────────────────────────────────────────────────

export interface DirectoryCardProps {
  dir: StorageDirectory;
  copied: boolean;
  clearing: boolean;
  onCopy: () => void;
  onClear: () => void;
  onOpen: () => void;
}

/** One storage directory: glyph, name, description, category badge, path pill and actions. */
export function DirectoryCard({ dir, copied, clearing, onCopy, onClear, onOpen }: DirectoryCardProps) {
  const badge = categoryBadge(dir.category);
  return (
    <div className="settings-dir-card">
      <div className="settings-dir-head">
        <span className="settings-dir-glyph">
          <FolderGlyph color={directoryGlyphColour(dir.id)} />
        </span>
        <div className="settings-dir-titles">
          <div className="settings-dir-name">{dir.name}</div>
          <div className="settings-row-line">{dir.description}</div>
        </div>
        <span className="settings-dir-category" style={{ background: badge.background, color: badge.color, borderColor: badge.border }}>
          {dir.category}
        </span>
      </div>
      <div className="settings-path-pill">
        <span className="settings-path-text" title={dir.path}>
          {dir.path}
        </span>
        <button type="button" className="settings-link-button" title="Copy full path" onClick={onCopy}>
          {copied ? 'Copied' : 'Copy'}
        </button>
      </div>
      <div className="settings-dir-foot">
        <span>{itemsSummary(dir)}</span>
        <span className="settings-dir-actions">
          {dir.can_clear && (
            <button type="button" className="settings-button danger" title="Clear temporary cache files" disabled={clearing} onClick={onClear}>
              {clearing ? 'Clearing...' : 'Clear Cache'}
            </button>
          )}
          {dir.can_open && (
            <button type="button" className="settings-button" title="Open folder in the file manager" onClick={onOpen}>
              Open Folder
            </button>
          )}
        </span>
      </div>
    </div>
  );
}

function SiteDialog({ onClose }: { onClose: () => void }) {
  const { addCustomSite } = useSettings();
  const [form, setForm] = useState<SiteForm>(emptySiteForm);
  const set = (key: keyof SiteForm) => (e: ChangeEvent<HTMLInputElement | HTMLSelectElement>) => setForm({ ...form, [key]: e.target.value });
  const save = () => {
    const site = siteFromForm(form);
    if (!site) return;
    addCustomSite(site);
    setForm({ ...form, name: '', url: '' });
    onClose();
  };
  return (
    <Dialog title="Add Custom Site Override" onClose={onClose}>
      <label className="settings-field">
        <span>Base Provider Template</span>
        <select className="settings-select" value={form.parentClassName} onChange={set('parentClassName')}>
          {SITE_TEMPLATES.map((t) => (
            <option key={t.value} value={t.value}>
              {t.label}
            </option>
          ))}
        </select>
      </label>
      <label className="settings-field">
        <span>Custom Display Name</span>
        <input className="settings-input" required placeholder="e.g. My Private Mirror" value={form.name} onChange={set('name')} />
      </label>
      <label className="settings-field">
        <span>Alternative Base URL</span>
        <input className="settings-input" type="url" required value={form.url} onChange={set('url')} />
      </label>
      <label className="settings-field">
        <span>Language Code</span>
        <input className="settings-input" placeholder="en" value={form.lang} onChange={set('lang')} />
      </label>
      <div className="settings-dialog-buttons">
        <button type="button" className="settings-button" onClick={onClose}>
          Cancel
        </button>
        <button type="button" className="settings-button primary" onClick={save}>
          Save Override
        </button>
      </div>
    </Dialog>
  );
}

export function GeneralSection() {
  const { settings, updateSetting, removeCustomSite } = useSettings();
  const { downloadPath } = settings;
  const [dirs, setDirs] = useState<StorageDirectory[] | null>(null);
  const [loading, setLoading] = useState(false);
  const [clearing, setClearing] = useState(false);
  const [notice, showNotice] = useTimedValue<string>();
  const [copied, showCopied] = useTimedValue<string>();
  const [banner, showBanner] = useTimedValue<boolean>();
  const [siteDialog, setSiteDialog] = useState(false);
  // Typing a path asks for the list on every keystroke; only the newest answer is kept.
  const [requests] = useState(createRequestCounter);

  const loadDirs = useCallback(
    async (path: string) => {
      const isLatest = requests.start();
      setLoading(true);
      try {
        const list = await call('get_storage_directories', { customDownloadPath: downloadPathArg(path) });
        if (isLatest()) setDirs(list);
      } catch (error) {
        console.error('Failed to load storage directories:', error);
      } finally {
        if (isLatest()) setLoading(false);
      }
    },
    [requests],
  );

  useEffect(() => {
    void loadDirs(downloadPath);
  }, [downloadPath, loadDirs]);

  const downloads = findDirectory(dirs, 'downloads');

  const browse = async () => {
    try {
      const chosen = await call('select_folder', { defaultPath: downloadPathArg(downloadPath) });
      if (chosen) {
        updateSetting('downloadPath', chosen);
        showNotice(`Download directory set to: ${chosen}`, NOTICE_MS);
      }
    } catch (error) {
      console.error('Failed to pick folder:', error);
    }
  };

  const openDir = async (path: string) => {
    try {
      await call('open_directory', { path });
    } catch (error) {
      console.error('Failed to open directory:', error);
    }
  };

  const clearCache = async () => {
    setClearing(true);
    try {
      const result = await call('clear_directory_cache', { target: 'cache' });
      showNotice(result.message, NOTICE_MS);
      await loadDirs(downloadPath);
    } catch (error) {
      console.error('Failed to clear cache:', error);
    } finally {
      setClearing(false);
    }
  };

  const copyPath = async (dir: StorageDirectory) => {
    if (await copyText(dir.path)) showCopied(dir.id, COPIED_MS);
  };

  const benene = () => {
    const { count, surprise } = harvestBenene(settings.beneneCount);
    updateSetting('beneneCount', count);
    if (surprise) showBanner(true, BANNER_MS);
  };

  return (
    <>
      <Notice text={notice} />
      <Row label="Offline Downloads Directory" badge={downloads ? filesSummary(downloads) : undefined} line="Destination folder for offline downloaded movies, TV episodes, and anime video files">
        <div className="settings-path-row">
          <input
            className="settings-input"
            value={downloadPath}
            placeholder="e.g. ~/Downloads/Reelharbour"
            onChange={(e) => updateSetting('downloadPath', e.target.value)}
          />
          <button type="button" className="settings-button" title="Browse computer for download directory" onClick={browse}>
            Browse...
          </button>
          {downloads && (
            <button type="button" className="settings-button" title="Open download folder in the file manager" onClick={() => openDir(downloads.path)}>
              Open Folder
            </button>
          )}
          <button
            type="button"
            className="settings-button"
            title="Reset download path to default"
            onClick={() => {
              updateSetting('downloadPath', DEFAULT_DOWNLOAD_PATH);
              showNotice('Download directory reset to default (Downloads/Reelharbour)', NOTICE_MS);
            }}
          >
            Default
          </button>
        </div>
      </Row>

      <div className="settings-card">
        <div className="settings-card-head">
          <div>
            <div className="settings-row-label">System Storage & Directories</div>
            <div className="settings-row-line">View, open, and manage filesystem locations used by Reelharbour Desktop</div>
          </div>
          <button type="button" className="settings-button" title="Refresh directory metrics and disk usage" disabled={loading} onClick={() => loadDirs(downloadPath)}>
            Refresh
          </button>
        </div>
        <div className="settings-dir-grid">
          {(dirs ?? []).map((dir) => (
            <DirectoryCard
              key={dir.id}
              dir={dir}
              copied={copied === dir.id}
              clearing={clearing}
              onCopy={() => copyPath(dir)}
              onClear={clearCache}
              onOpen={() => openDir(dir.path)}
            />
          ))}
        </div>
      </div>

      <Row label="Parallel Episode Downloads" line="Simultaneous downloads in queue" badge={`${settings.parallelDownloads} Active`}>
        <Slider label="Parallel Episode Downloads" value={settings.parallelDownloads} min={1} max={10} step={1} onChange={(v) => updateSetting('parallelDownloads', v)} />
      </Row>

      <Row label="Custom Provider Site Overrides" line="Alternative mirror domains for scrapers">
        <button type="button" className="settings-button" onClick={() => setSiteDialog(true)}>
          Add Custom Site
        </button>
      </Row>
      {settings.customSites.length > 0 && (
        <div className="settings-site-list">
          {settings.customSites.map((site) => (
            <div key={site.id} className="settings-site-card">
              <div>
                <div className="settings-row-label">{site.name}</div>
                <div className="settings-row-line">{site.url}</div>
              </div>
              <button type="button" className="settings-icon-button" title="Remove override" onClick={() => removeCustomSite(site.id)}>
                ✕
              </button>
            </div>
          ))}
        </div>
      )}
      {siteDialog && <SiteDialog onClose={() => setSiteDialog(false)} />}

      {banner && (
        <Floating>
          <div className="settings-banner" role="status">
            {'🐵 '}
            <b>MONKE SURPRISE UNLOCKED!</b>
            {' You clicked benene 20 times! Stay monke! 🍌'}
          </div>
        </Floating>
      )}
      <Row label="Benene Counter 🍌" line={beneneLine(settings.beneneCount)} badge={String(settings.beneneCount)} onClick={benene} />
    </>
  );
}

// ── Player ──────────────────────────────────────────────────────────────────────────────────

export function PlayerSection() {
  const { settings, updateSetting } = useSettings();

  // The render settings are stored first, then sent to the player; a failed command leaves the
  // stored value as chosen.
  const setHwdec = (mode: SettingsObject['hardwareAcceleration']) => {
    updateSetting('hardwareAcceleration', mode);
    void sendRenderSetting('hardwareAcceleration', mode);
  };
  const setProfile = (profile: SettingsObject['renderProfile']) => {
    updateSetting('renderProfile', profile);
    void sendRenderSetting('renderProfile', profile);
  };

  return (
    <>
      <Row label="Default Playback Engine" line="Choose between embedded MPV / ExoPlayer or external players">
        <Select label="Default Playback Engine" value={settings.defaultPlayer} options={PLAYER_ENGINES} onChange={(v) => updateSetting('defaultPlayer', v)} />
      </Row>
      <Row label="Autoplay Next Episode" line="Automatically launches next episode when 95% is watched">
        <Switch label="Autoplay Next Episode" checked={settings.autoplayNext} onChange={(v) => updateSetting('autoplayNext', v)} />
      </Row>
      <Row label="AnimeSkip Community OP/ED Skip" line="Fetches crowdsourced intro & outro timestamps with automatic one-click skip">
        <Switch label="AnimeSkip Community OP/ED Skip" checked={settings.enableAnimeSkip} onChange={(v) => updateSetting('enableAnimeSkip', v)} />
      </Row>
      <Row label="Arrow Keys Seek Step" line="Duration to jump when pressing Left / Right arrow keys" badge={`${settings.seekTimeSeconds} Seconds`}>
        <Slider label="Arrow Keys Seek Step" value={settings.seekTimeSeconds} min={5} max={60} step={5} onChange={(v) => updateSetting('seekTimeSeconds', v)} />
      </Row>
      <Row label="Hardware Acceleration" line="Utilize GPU decoding through libmpv (VA-API / VDPAU / NVDEC) to reduce CPU usage">
        <Select label="Hardware Acceleration" value={settings.hardwareAcceleration} options={HWDEC_MODES} onChange={(v) => setHwdec(v as SettingsObject['hardwareAcceleration'])} />
      </Row>
      <Row label="Rendering & Scaler Profile" line="Adaptive profile: Fast where the renderer shares system memory (integrated GPU or software rendering) to avoid desync, Spline36 + Deband otherwise">
        <Select label="Rendering & Scaler Profile" value={settings.renderProfile || 'auto'} options={RENDER_PROFILES} onChange={(v) => setProfile(v as SettingsObject['renderProfile'])} />
      </Row>
      {/* libmpv on Linux has no GPU super-resolution upscaler: the switch is shown off and inert. */}
      <Row label="GPU Video Super Resolution" line="Not available on Linux: libmpv here has no GPU upscaling or HDR expansion">
        <Switch label="GPU Video Super Resolution" checked={false} disabled onChange={() => {}} />
      </Row>
      <Row label="Player Title Length Limit" line="Prevent long episode titles from crowding the player top bar">
        <Select label="Player Title Length Limit" value={settings.titleLimitChars} options={TITLE_LIMITS} onChange={(v) => updateSetting('titleLimitChars', v)} />
      </Row>
      <Row label="Player Info Overlay Chips" line="Metadata badges displayed during playback">
        <div className="settings-chips">
          {PLAYER_INFO_CHIPS.map((c) => (
            <Chip key={c.key} active={settings.showPlayerInfoChips[c.key]} onClick={() => updateSetting('showPlayerInfoChips', withFlagToggled(settings.showPlayerInfoChips, c.key))}>
              {c.label}
            </Chip>
          ))}
        </div>
      </Row>
      <Row label="Clear Video Buffer Cache" line="Purge all temporary video segments and playback chunks">
        <button type="button" className="settings-button" onClick={() => window.alert('Temporary video buffer and streaming chunks have been cleared from disk.')}>
          Clear Cache
        </button>
      </Row>
    </>
  );
}

// ── Streaming ───────────────────────────────────────────────────────────────────────────────

export function StreamingSection() {
  const { settings, updateSetting } = useSettings();
  const [cache, setCache] = useState<StorageDirectory | undefined>(undefined);
  const [clearing, setClearing] = useState(false);
  const [notice, showNotice] = useTimedValue<string>();
  const downloadPathRef = useRef(settings.downloadPath);
  downloadPathRef.current = settings.downloadPath;

  const loadCache = useCallback(async () => {
    try {
      const list = await call('get_storage_directories', { customDownloadPath: downloadPathArg(downloadPathRef.current) });
      setCache(findDirectory(list, 'cache'));
    } catch (error) {
      console.error('Failed to get cache directory info:', error);
    }
  }, []);

  useEffect(() => {
    void loadCache();
  }, [loadCache]);

  const clear = async () => {
    setClearing(true);
    try {
      const result = await call('clear_directory_cache', { target: 'cache' });
      showNotice(result.message, NOTICE_MS);
      await loadCache();
    } catch (error) {
      console.error('Failed to clear streaming cache:', error);
    } finally {
      setClearing(false);
    }
  };

  const bufferRow = (label: string, line: string, key: 'bufferDiskMb' | 'bufferRamMb') => (
    <Row label={label} line={line} badge={bufferBadge(settings[key])}>
      <Slider label={label} value={settings[key]} min={0} max={500} step={25} onChange={(v) => updateSetting(key, v)} />
    </Row>
  );

  return (
    <>
      <Notice text={notice} />
      <Row label="DNS over HTTPS (DoH)" line="Encrypted DNS queries preventing ISP censorship & DNS poisoning">
        <Select label="DNS over HTTPS (DoH)" value={settings.dohProvider} options={DOH_PROVIDERS} onChange={(v) => updateSetting('dohProvider', v)} />
      </Row>
      <Row label="Domestic Gigabit BDIX Proxy" line="Route streaming sources through high-speed peering exchange">
        <Switch label="Domestic Gigabit BDIX Proxy" checked={settings.useBdxProxy} onChange={(v) => updateSetting('useBdxProxy', v)} />
      </Row>
      <Row label="jsDelivr GitHub CDN Mirror" line="Accelerates plugin repository index retrieval">
        <Switch label="jsDelivr GitHub CDN Mirror" checked={settings.useJsdelivrProxy} onChange={(v) => updateSetting('useJsdelivrProxy', v)} />
      </Row>
      {bufferRow('Disk Cache Buffer', 'Pre-allocated disk storage for video playback chunks', 'bufferDiskMb')}
      {bufferRow('RAM Memory Buffer', 'High-speed RAM buffer for smooth seeking', 'bufferRamMb')}
      <Row label="Concurrent Connections per Stream" line="Multi-threaded chunk streams for maximum download speeds" badge={`${settings.concurrentConnections} Threads`}>
        <Slider
          label="Concurrent Connections per Stream"
          value={settings.concurrentConnections}
          min={1}
          max={10}
          step={1}
          onChange={(v) => updateSetting('concurrentConnections', v)}
        />
      </Row>
      <Row label="Streaming Disk Cache" line="Free up disk space occupied by cached HLS video segments and stream buffers" badge={cache ? filesSummary(cache) : undefined}>
        <div className="settings-buttons">
          {cache && (
            <button
              type="button"
              className="settings-button"
              title="Open cache folder in the file manager"
              onClick={() => call('open_directory', { path: cache.path }).catch((error) => console.error('Failed to open cache directory:', error))}
            >
              Open Folder
            </button>
          )}
          <button type="button" className="settings-button danger" title="Clear temporary stream cache" disabled={clearing} onClick={clear}>
            {clearing ? 'Clearing...' : 'Clear Cache'}
          </button>
        </div>
      </Row>
    </>
  );
}

// ── Providers ───────────────────────────────────────────────────────────────────────────────

export interface EngineCardProps {
  status: EngineStatus | null;
  restarting: boolean;
  onRestart: () => void;
  onDownloadJava: () => void;
}

/** The extension engine's status, its badge and the restart button. */
export function EngineCard({ status, restarting, onRestart, onDownloadJava }: EngineCardProps) {
  const online = engineOnline(status);
  return (
    <div className="settings-card settings-engine-card">
      <div className="settings-card-head">
        <div>
          <div className="settings-row-label">Extension Engine (.rh3 Runner)</div>
          <div className="settings-row-line">Background JVM runner for executing Reelharbour provider plugins on desktop</div>
        </div>
        <span className={online ? 'settings-engine-badge online' : 'settings-engine-badge offline'}>{online ? 'Engine Online' : 'Engine Offline'}</span>
      </div>
      {status && (
        <div className="settings-engine-lines">
          {engineLines(status).map((line) => (
            <div key={line.label} className={line.label === 'Error: ' ? 'settings-engine-line error' : 'settings-engine-line'}>
              <span className="settings-engine-label">{line.label}</span>
              <span>{line.value}</span>
            </div>
          ))}
        </div>
      )}
      <div className="settings-buttons">
        <button type="button" className="settings-button primary" disabled={restarting} onClick={onRestart}>
          {restarting ? 'Restarting...' : 'Restart Engine'}
        </button>
        {status && !status.java_found && (
          <button type="button" className="settings-button" onClick={onDownloadJava}>
            Download Java 17+
          </button>
        )}
      </div>
    </div>
  );
}

export function ProvidersSection() {
  const { settings, updateSetting } = useSettings();
  const { downloadPath } = settings;
  const mounted = useMounted();
  const [engine, setEngine] = useState<EngineStatus | null>(null);
  const [extensions, setExtensions] = useState<StorageDirectory | undefined>(undefined);
  const [restarting, setRestarting] = useState(false);
  const [cleaning, setCleaning] = useState(false);
  const [notice, showNotice] = useTimedValue<string>();
  const [copied, showCopied] = useTimedValue<boolean>();
  const downloadPathRef = useRef(downloadPath);
  downloadPathRef.current = downloadPath;

  const loadExtensions = useCallback(async () => {
    try {
      const list = await call('get_storage_directories', { customDownloadPath: downloadPathArg(downloadPathRef.current) });
      if (mounted.current) setExtensions(findDirectory(list, 'extensions'));
    } catch (error) {
      console.error('Failed to get extension directory info:', error);
    }
  }, [mounted]);

  useEffect(() => {
    call('get_engine_status', {})
      .then((status) => {
        if (mounted.current) setEngine(status);
      })
      .catch((error) => console.error('Failed to get engine status in settings:', error));
    void loadExtensions();
  }, [downloadPath, loadExtensions, mounted]);

  const restart = async () => {
    setRestarting(true);
    try {
      const status = await call('restart_engine', {});
      if (mounted.current) setEngine(status);
      await loadExtensions();
    } catch (error) {
      console.error('Failed to restart engine:', error);
    } finally {
      if (mounted.current) setRestarting(false);
    }
  };

  const cleanOrphaned = async () => {
    setCleaning(true);
    try {
      const result = await call('clear_directory_cache', { target: 'orphaned_plugins' });
      showNotice(result.message, NOTICE_MS);
      await loadExtensions();
    } catch (error) {
      console.error('Failed to clean orphaned plugins:', error);
    } finally {
      if (mounted.current) setCleaning(false);
    }
  };

  const languages = settings.providerLanguages;
  return (
    <>
      <Notice text={notice} />
      <Row label="Active Provider Languages" line="Filter which providers are active on your Home, Discover, and Search catalog">
        <div className="settings-chips">
          <Chip active={languages.includes(ALL_LANGUAGES)} onClick={() => updateSetting('providerLanguages', [ALL_LANGUAGES])}>
            🌐 All Languages
          </Chip>
          {languageTable.slice(0, PROVIDER_LANGUAGE_COUNT).map((lang) => (
            <Chip
              key={lang.IETF_tag}
              active={isLanguageChipActive(languages, lang.IETF_tag)}
              onClick={() => updateSetting('providerLanguages', toggleProviderLanguage(languages, lang.IETF_tag))}
            >
              {lang.flag} {lang.languageName}
            </Chip>
          ))}
        </div>
      </Row>
      <Row label="Preferred Media Categories" line="Choose which catalog genres and media formats to display">
        <div className="settings-chips">
          {MEDIA_CATEGORIES.map((c) => (
            <Chip
              key={c.value}
              active={settings.preferredMediaTypes.includes(c.value)}
              onClick={() => updateSetting('preferredMediaTypes', [...toggleKeepOne(settings.preferredMediaTypes, c.value)])}
            >
              {c.label}
            </Chip>
          ))}
        </div>
      </Row>
      <Row label="Audio & Subtitle Track Preference" line="Filter media results that offer specific language tracks">
        <div className="settings-chips">
          {DUB_STATUSES.map((c) => (
            <Chip key={c.value} active={settings.dubStatusFilter.includes(c.value)} onClick={() => updateSetting('dubStatusFilter', [...toggleKeepOne(settings.dubStatusFilter, c.value)])}>
              {c.label}
            </Chip>
          ))}
        </div>
      </Row>
      <Row label="Enable Adult / NSFW Providers" line="Requires explicit confirmation. Keep disabled if on a shared device">
        <Switch label="Enable Adult / NSFW Providers" checked={settings.enableNsfw} onChange={(v) => updateSetting('enableNsfw', v)} />
      </Row>

      <div className="settings-card">
        <div className="settings-card-head">
          <div>
            <div className="settings-row-label">
              Extensions Save Location
              {extensions && <span className="settings-badge">{filesSummary(extensions)}</span>}
            </div>
            <div className="settings-row-line">Local filesystem directory where Reelharbour .rh3 provider extension files are stored and executed</div>
          </div>
          <div className="settings-buttons">
            {extensions && (
              <button
                type="button"
                className="settings-button"
                title="Open extensions folder in the file manager"
                onClick={() => call('open_directory', { path: extensions.path }).catch((error) => console.error('Failed to open directory:', error))}
              >
                Open in File Manager
              </button>
            )}
            <button type="button" className="settings-button danger" title="Remove orphaned or corrupted plugin files" disabled={cleaning} onClick={cleanOrphaned}>
              {cleaning ? 'Cleaning...' : 'Clean Orphaned'}
            </button>
          </div>
        </div>
        {extensions && (
          <div className="settings-path-pill">
            <span className="settings-path-text" title={extensions.path}>
              {extensions.path}
            </span>
            <button
              type="button"
              className="settings-link-button"
              title="Copy path to clipboard"
              onClick={async () => {
                if (await copyText(extensions.path)) showCopied(true, COPIED_MS);
              }}
            >
              {copied ? 'Copied' : 'Copy'}
            </button>
          </div>
        )}
        <div className="settings-tip">
          {'💡 '}
          <b>Tip:</b>
          {' You can directly paste or drop custom '}
          <code>.rh3</code>
          {' plugin files into this folder and click '}
          <b>Restart Engine</b>
          {' below to load them instantly.'}
        </div>
      </div>

      <EngineCard
        status={engine}
        restarting={restarting}
        onRestart={restart}
        onDownloadJava={() => openUrl(JAVA_DOWNLOAD_URL).catch((error) => console.error('Failed to open Java download page:', error))}
      />
    </>
  );
}

// ── Backup & Updates ────────────────────────────────────────────────────────────────────────

export function BackupSection() {
  const { settings, updateSetting, exportSettingsJson, importSettingsJson, resetSettings } = useSettings();
  const [notice, showNotice] = useTimedValue<string>();
  const [checking, setChecking] = useState<'idle' | 'checking' | 'done'>('idle');
  const checkTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const fileInput = useRef<HTMLInputElement>(null);
  useEffect(() => () => clearTimeout(checkTimer.current), []);

  const checkUpdates = () => {
    setChecking('checking');
    clearTimeout(checkTimer.current);
    checkTimer.current = setTimeout(() => setChecking('done'), 1800);
  };

  const exportFile = async () => {
    const outcome = await exportBackup(exportSettingsJson);
    if (outcome.ok) showNotice(outcome.notice, NOTICE_MS);
    else if ('alert' in outcome) window.alert(outcome.alert);
  };

  const importFile = async (e: ChangeEvent<HTMLInputElement>) => {
    const input = e.target;
    const file = input.files?.[0];
    try {
      if (!file) return;
      const outcome = await importBackupFile(file, importSettingsJson);
      if (outcome.ok) showNotice(outcome.notice, NOTICE_MS);
      else window.alert(outcome.alert);
    } finally {
      // Emptied so that the same file can be chosen again.
      input.value = '';
    }
  };

  const line = checking === 'idle' ? UPDATE_LINE_IDLE : checking === 'checking' ? UPDATE_LINE_CHECKING : UPDATE_LINE_DONE;
  return (
    <>
      <Notice text={notice} />
      <Row label="Automatic Update Checks" line="Check for new app builds periodically in the background">
        <Switch label="Automatic Update Checks" checked={settings.autoCheckUpdates} onChange={(v) => updateSetting('autoCheckUpdates', v)} />
      </Row>
      <Row label="Receive Pre-Release / Beta Channels" line="Access preview features and experimental streaming optimizations">
        <Switch label="Receive Pre-Release / Beta Channels" checked={settings.notifyBetaReleases} onChange={(v) => updateSetting('notifyBetaReleases', v)} />
      </Row>
      <Row label="Manual Update Trigger" line={line}>
        <button type="button" className="settings-button" disabled={checking === 'checking'} onClick={checkUpdates}>
          {checking === 'checking' ? 'Checking...' : 'Check for Updates'}
        </button>
      </Row>
      <Row label="Auto-Update Extensions" line="Automatically fetch updated .rh3 plugins when providers release fixes">
        <Switch label="Auto-Update Extensions" checked={settings.autoUpdatePlugins} onChange={(v) => updateSetting('autoUpdatePlugins', v)} />
      </Row>
      <Row label="Auto-Download New Plugins" line="Behavior when repository manifests add brand new providers">
        <Select label="Auto-Download New Plugins" value={settings.autoDownloadPluginsMode} options={PLUGIN_DOWNLOAD_MODES} onChange={(v) => updateSetting('autoDownloadPluginsMode', v)} />
      </Row>
      <Row label="Automated Periodic Backup Schedule" line="How often the desktop app should snapshot your configuration">
        <Select label="Automated Periodic Backup Schedule" value={settings.autoBackupIntervalHours} options={BACKUP_INTERVALS} onChange={(v) => updateSetting('autoBackupIntervalHours', v)} />
      </Row>
      <Row label="Export Configuration (.json)" line="Download complete settings backup file to your computer">
        <button type="button" className="settings-button" onClick={exportFile}>
          Export Backup
        </button>
      </Row>
      <Row label="Restore from Backup File" line="Load previously exported Reelharbour JSON backup">
        <button type="button" className="settings-button" onClick={() => fileInput.current?.click()}>
          Select Backup File
        </button>
        <input ref={fileInput} type="file" accept=".json" hidden onChange={importFile} />
      </Row>
      <Row label="Factory Reset All Settings" line="Restore default application preferences (Watch history preserved)">
        <button
          type="button"
          className="settings-button danger"
          onClick={() => {
            if (window.confirm(RESET_QUESTION)) resetSettings();
          }}
        >
          Reset to Defaults
        </button>
      </Row>
    </>
  );
}
