// The sections that call no back-end command: Interface and Subtitles edit stored preferences,
// Accounts keeps local records of linked services (no request is sent anywhere), Shortcuts is a
// fixed reference table, and Diagnostics shows sample provider checks and a log view.

import { useEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import { accentPalette, themeCatalog, useSettings, type SettingsObject, type SubtitleStyle } from '../../lib/settings';
import { languageTable } from '../../lib/subtitleHelper';
import { CheckGlyph, Chip, Dialog, Row, Select, Slider, Switch, copyText } from './controls';
import {
  CARD_BADGE_CHIPS,
  DIAGNOSTICS_RUN_MS,
  KEY_TILES,
  OPEN_SUBTITLES_SITE,
  shortcutsFor,
  SIMKL_PAIRING_CODE,
  SIMKL_PAIRING_PAGE,
  SIMKL_POLL_MS,
  STEP_LABELS,
  SUBTITLE_BACKGROUNDS,
  SUBTITLE_EDGES,
  SUBTITLE_FONTS,
  SUBTITLE_TEST_PHRASE,
  SYNC_TILES,
  USER_DIALOGS,
  accentBadge,
  accentRing,
  accountRecord,
  colourPickerValue,
  connectAccount,
  diagnosticsCounts,
  disconnectAccount,
  filterLogLines,
  filterProviderRows,
  isConnected,
  keyRecord,
  logDone,
  logLevel,
  logStart,
  maskSecret,
  runningRows,
  sampleLogLines,
  sampleProviderRows,
  simklRecord,
  subtitleShadow,
  timeOfDay,
  withFlagToggled,
  type DiagnosticsFilter,
  type KeyService,
  type Option,
  type SyncService,
} from './settingsLogic';

const LANGUAGE_OPTIONS: readonly Option[] = languageTable.map((l) => ({ value: l.IETF_tag, label: l.languageName }));

// ── Interface ───────────────────────────────────────────────────────────────────────────────

export function InterfaceSection() {
  const { settings, updateSetting } = useSettings();
  const badge = accentBadge(accentPalette, settings.primaryAccent);
  const flag = (label: string, line: string, key: keyof SettingsObject & ('quitOnClose' | 'escapeExitFullscreen' | 'blurUnwatchedThumbnails' | 'enableGamepadSupport' | 'bottomTitles' | 'advancedSearch' | 'searchSuggestions' | 'showTrailers' | 'showCast' | 'showFillers')) => (
    <Row label={label} line={line}>
      <Switch label={label} checked={settings[key]} onChange={(v) => updateSetting(key, v)} />
    </Row>
  );
  return (
    <>
      <Row label="UI Language" line="Primary language for application interface labels">
        <Select label="UI Language" value={settings.language} options={LANGUAGE_OPTIONS} onChange={(v) => updateSetting('language', v)} />
      </Row>
      {flag('Quit on close', 'Exit process completely when window close button is clicked', 'quitOnClose')}
      {flag('Escape key exit full screen', 'Pressing Esc returns from full screen playback to windowed mode', 'escapeExitFullscreen')}
      {flag('Blur unwatched episodes image', 'Hides episode thumbnail spoilers until marked as watched', 'blurUnwatchedThumbnails')}
      {flag('Enable gamepad support', 'Navigate media shelves and player with Xbox / PlayStation controllers', 'enableGamepadSupport')}
      <Row label="Theme & Contrast" line="Tailored dark aesthetics for OLED & cinema monitors" />
      <div className="settings-theme-grid">
        {themeCatalog.map((theme) => {
          const active = settings.theme === theme.id;
          return (
            <button key={theme.id} type="button" className={active ? 'settings-theme-card active' : 'settings-theme-card'} onClick={() => updateSetting('theme', theme.id)}>
              <span
                className="settings-theme-marker"
                style={active ? { background: theme.cardAccent, borderColor: theme.cardAccent } : { background: 'transparent', borderColor: 'rgba(255, 255, 255, 0.2)' }}
              >
                {active && <CheckGlyph size={10} />}
              </span>
              <span className="settings-theme-name">{theme.name}</span>
              <span className="settings-row-line">{theme.subtitle}</span>
              <span className="settings-theme-bar">
                {theme.preview.map((c, i) => (
                  <span key={i} style={{ background: c }} />
                ))}
              </span>
            </button>
          );
        })}
      </div>
      <Row
        label="Accent Color"
        line="System highlights, focus rings, and action states"
        badge={
          <span className="settings-accent-badge" style={{ color: badge.hex, background: badge.background, borderColor: badge.border }}>
            {badge.text}
          </span>
        }
      >
        <div className="settings-accents">
          {accentPalette.map((accent) => {
            const active = accent.name === settings.primaryAccent;
            return (
              <button
                key={accent.name}
                type="button"
                className="settings-accent"
                title={`${accent.name} (${accent.hex})`}
                aria-pressed={active}
                style={{ background: accent.hex, boxShadow: active ? accentRing(accent.hex, accent.glow) : undefined }}
                onClick={() => updateSetting('primaryAccent', accent.name)}
              >
                {active && <CheckGlyph size={12} />}
              </button>
            );
          })}
        </div>
      </Row>
      <Row label="Poster Card Scale" line="Adjust poster density on shelves and catalog grid" badge={`Level ${settings.posterScale} of 15`}>
        <Slider label="Poster Card Scale" value={settings.posterScale} min={0} max={15} step={1} onChange={(v) => updateSetting('posterScale', v)} />
      </Row>
      {flag('Show full title below poster', 'Display complete media name underneath thumbnail artwork', 'bottomTitles')}
      <Row label="Media Card Badges" line="Information chips displayed over poster art">
        <div className="settings-chips">
          {CARD_BADGE_CHIPS.map((c) => (
            <Chip key={c.key} active={settings.showCardBadges[c.key]} onClick={() => updateSetting('showCardBadges', withFlagToggled(settings.showCardBadges, c.key))}>
              {c.label}
            </Chip>
          ))}
        </div>
      </Row>
      {flag('Advanced Multi-Provider Search', 'Query all active extensions simultaneously', 'advancedSearch')}
      {flag('Search Auto-Complete Suggestions', 'Instant dropdown match while typing queries', 'searchSuggestions')}
      {flag('Show YouTube trailers in details', 'Embed official trailer previews inside media detail modal', 'showTrailers')}
      {flag('Show cast & crew in details', 'Display actor photos, character names, and director bios', 'showCast')}
      {flag('Highlight anime filler episodes', 'Tag non-canon filler anime episodes with an orange indicator', 'showFillers')}
    </>
  );
}

// ── Subtitles ───────────────────────────────────────────────────────────────────────────────

/** The caption's style in the preview. */
export function captionStyle(style: SubtitleStyle): CSSProperties {
  return {
    color: style.foregroundColor,
    background: style.backgroundColor,
    fontFamily: style.fontFamily,
    fontSize: `${style.fontSize}px`,
    borderRadius: `${style.backgroundRadius}px`,
    fontWeight: style.bold ? 700 : 400,
    fontStyle: style.italic ? 'italic' : 'normal',
    textTransform: style.upperCase ? 'uppercase' : 'none',
    textShadow: subtitleShadow(style.edgeType, style.edgeColor, style.edgeSize),
  };
}

export function SubtitlePreview({ style, phrase }: { style: SubtitleStyle; phrase: string }) {
  return (
    <div className="settings-subtitle-preview">
      <div className={`settings-caption-box ${style.alignment}`} style={{ bottom: `${style.elevation}px` }}>
        <span className="settings-caption" style={captionStyle(style)}>
          {phrase}
        </span>
      </div>
    </div>
  );
}

export function SubtitlesSection() {
  const { settings, updateSubtitleStyle } = useSettings();
  const style = settings.subtitles;
  const [phrase, setPhrase] = useState(SUBTITLE_TEST_PHRASE);
  return (
    <>
      <SubtitlePreview style={style} phrase={phrase} />
      <input className="settings-input" value={phrase} placeholder="Type custom test phrase..." onChange={(e) => setPhrase(e.target.value)} />
      <Row label="Font Family" line="Select typeface for on-screen subtitle rendering">
        <Select label="Font Family" value={style.fontFamily} options={SUBTITLE_FONTS} onChange={(v) => updateSubtitleStyle('fontFamily', v)} />
      </Row>
      <Row label="Font Size" line="Scale text size on your display" badge={`${style.fontSize} px`}>
        <Slider label="Font Size" value={style.fontSize} min={14} max={44} step={1} onChange={(v) => updateSubtitleStyle('fontSize', v)} />
      </Row>
      <Row label="Bottom Elevation" line="Distance from the bottom edge of the player" badge={`${style.elevation} px`}>
        <Slider label="Bottom Elevation" value={style.elevation} min={8} max={80} step={2} onChange={(v) => updateSubtitleStyle('elevation', v)} />
      </Row>
      <Row label="Text Color" line="Foreground subtitle font color">
        <div className="settings-buttons">
          <input type="color" aria-label="Text Color" value={colourPickerValue(style.foregroundColor)} onChange={(e) => updateSubtitleStyle('foregroundColor', e.target.value)} />
          <span className="settings-mono">{style.foregroundColor}</span>
        </div>
      </Row>
      <Row label="Background Box" line="Shading box behind subtitle text">
        <Select label="Background Box" value={style.backgroundColor} options={SUBTITLE_BACKGROUNDS} onChange={(v) => updateSubtitleStyle('backgroundColor', v)} />
      </Row>
      <Row label="Edge Contrast" line="Outline stroke or shadow around letters">
        <Select label="Edge Contrast" value={style.edgeType} options={SUBTITLE_EDGES} onChange={(v) => updateSubtitleStyle('edgeType', v)} />
      </Row>
      <Row label="Style Modifiers" line="Bold, Italic, and All-Caps formatting">
        <div className="settings-chips">
          <Chip active={style.bold} onClick={() => updateSubtitleStyle('bold', !style.bold)}>
            Bold
          </Chip>
          <Chip active={style.italic} onClick={() => updateSubtitleStyle('italic', !style.italic)}>
            Italic
          </Chip>
          <Chip active={style.upperCase} onClick={() => updateSubtitleStyle('upperCase', !style.upperCase)}>
            ALL CAPS
          </Chip>
        </div>
      </Row>
      <Row label="Clean Hearing Impaired (CC) Tags" line="Automatically strips noise cues like [Applause] or (Music)">
        <Switch label="Clean Hearing Impaired (CC) Tags" checked={style.removeCaptions} onChange={(v) => updateSubtitleStyle('removeCaptions', v)} />
      </Row>
      <Row label="Default Subtitle Language" line="Automatically loads matching subtitle track on video start">
        <Select label="Default Subtitle Language" value={style.autoSelectLanguage} options={LANGUAGE_OPTIONS} onChange={(v) => updateSubtitleStyle('autoSelectLanguage', v)} />
      </Row>
    </>
  );
}

// ── Accounts ────────────────────────────────────────────────────────────────────────────────

type PendingDialog = { kind: 'user'; service: 'mal' | 'anilist' | 'kitsu' } | { kind: 'simkl' } | { kind: 'key'; service: KeyService } | null;

function UserDialog({ service, onClose, onAuthorize }: { service: 'mal' | 'anilist' | 'kitsu'; onClose: () => void; onAuthorize: (name: string) => boolean }) {
  const text = USER_DIALOGS[service];
  const [name, setName] = useState('');
  return (
    <Dialog title={text.title} onClose={onClose}>
      <p className="settings-row-line">{text.text}</p>
      <label className="settings-field">
        <span>{text.field}</span>
        <input className="settings-input" value={name} autoComplete="off" onChange={(e) => setName(e.target.value)} />
      </label>
      <div className="settings-dialog-buttons">
        <button type="button" className="settings-button" onClick={onClose}>
          Cancel
        </button>
        <button
          type="button"
          className="settings-button primary"
          onClick={() => {
            if (onAuthorize(name)) setName('');
          }}
        >
          Authorize & Link
        </button>
      </div>
    </Dialog>
  );
}

function SimklDialog({ onClose, onPaired }: { onClose: () => void; onPaired: () => void }) {
  const [polling, setPolling] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  return (
    <Dialog title="Pair Simkl via Device Code" onClose={onClose}>
      <p className="settings-row-line">
        Visit <span className="settings-mono">{SIMKL_PAIRING_PAGE}</span> and enter the code below:
      </p>
      <div className="settings-pair-code">{SIMKL_PAIRING_CODE}</div>
      <p className="settings-row-line">Code expires in 15 minutes.</p>
      {polling && <p className="settings-row-line">Waiting for authorization on Simkl...</p>}
      <div className="settings-dialog-buttons">
        <button type="button" className="settings-button" onClick={onClose}>
          Cancel
        </button>
        <button
          type="button"
          className="settings-button primary"
          disabled={polling}
          onClick={() => {
            setPolling(true);
            timer.current = setTimeout(onPaired, SIMKL_POLL_MS);
          }}
        >
          {polling ? 'Polling Status...' : "I've Entered the Code"}
        </button>
      </div>
    </Dialog>
  );
}

function KeyDialog({ service, onClose, onSave }: { service: KeyService; onClose: () => void; onSave: (username: string, apiKey: string) => boolean }) {
  const [username, setUsername] = useState('');
  const [apiKey, setApiKey] = useState('');
  const openSubtitles = service === 'openSubtitles';
  const title = openSubtitles ? `${OPEN_SUBTITLES_SITE} Credentials` : service === 'subDl' ? 'SubDL API Key' : 'AnimeSkip Token';
  return (
    <Dialog title={title} onClose={onClose}>
      {openSubtitles && (
        <label className="settings-field">
          <span>Username</span>
          <input className="settings-input" placeholder="OpenSubtitles username" autoComplete="off" value={username} onChange={(e) => setUsername(e.target.value)} />
        </label>
      )}
      <label className="settings-field">
        <span>{service === 'animeSkip' ? 'Client Token' : 'API Key'}</span>
        <input
          className="settings-input"
          type="password"
          autoComplete="off"
          placeholder={openSubtitles ? 'OpenSubtitles REST API Key' : service === 'subDl' ? 'SubDL API Key' : 'AnimeSkip client token'}
          value={apiKey}
          onChange={(e) => setApiKey(e.target.value)}
        />
      </label>
      <div className="settings-dialog-buttons">
        <button type="button" className="settings-button" onClick={onClose}>
          Cancel
        </button>
        <button
          type="button"
          className="settings-button primary"
          onClick={() => {
            if (onSave(username, apiKey)) {
              setUsername('');
              setApiKey('');
            }
          }}
        >
          Save Credentials
        </button>
      </div>
    </Dialog>
  );
}

export function AccountsSection() {
  const { settings, updateSetting } = useSettings();
  const accounts = settings.accounts ?? {};
  const [dialog, setDialog] = useState<PendingDialog>(null);
  // Each connect writes the newest accounts object; a ref keeps the value current for the
  // Simkl pairing, which completes after a delay.
  const latest = useRef(settings);
  latest.current = settings;

  const connect = (service: SyncService, record: ReturnType<typeof simklRecord>) => {
    updateSetting('accounts', connectAccount(latest.current.accounts ?? {}, service, record));
    updateSetting('activeSyncService', service);
  };

  const disconnect = (service: SyncService | KeyService) => {
    const next = disconnectAccount(latest.current.accounts ?? {}, latest.current.activeSyncService, service);
    updateSetting('accounts', next.accounts);
    if (next.activeSyncService !== latest.current.activeSyncService) updateSetting('activeSyncService', next.activeSyncService);
  };

  const openConnect = (service: SyncService) => setDialog(service === 'simkl' ? { kind: 'simkl' } : { kind: 'user', service });

  return (
    <>
      <div className="settings-card">
        <div className="settings-row-label">Scrobbling & Anime / Movie Tracking</div>
        <div className="settings-row-line">Automatically sync episode watch progress, scores, and status across your libraries.</div>
        <div className="settings-tile-grid">
          {SYNC_TILES.map((tile) => {
            const record = accounts[tile.key];
            const connected = isConnected(record);
            return (
              <div key={tile.key} className={connected ? 'settings-tile connected' : 'settings-tile'}>
                <span className="settings-tile-badge">{tile.badge}</span>
                <div className="settings-tile-text">
                  <div className="settings-row-label">{tile.title}</div>
                  <div className="settings-row-line">{connected ? `Connected as ${record?.username}` : tile.idle}</div>
                </div>
                {connected ? (
                  <button type="button" className="settings-button danger" onClick={() => disconnect(tile.key)}>
                    Disconnect
                  </button>
                ) : (
                  <button type="button" className="settings-button" onClick={() => openConnect(tile.key)}>
                    {tile.button}
                  </button>
                )}
              </div>
            );
          })}
        </div>
      </div>

      <div className="settings-card">
        <div className="settings-row-label">Subtitle Services & AnimeSkip Authentication</div>
        <div className="settings-row-line">API keys for downloading subtitles and fetching crowd-sourced intro/outro markers.</div>
        <div className="settings-tile-grid">
          {KEY_TILES.map((tile) => {
            const record = accounts[tile.key];
            const active = isConnected(record);
            return (
              <div key={tile.key} className={active ? 'settings-tile connected' : 'settings-tile'}>
                <div className="settings-tile-text">
                  <div className="settings-row-label">{tile.title}</div>
                  <div className="settings-row-line">{active ? tile.active : tile.idle}</div>
                  {active && record?.apiKey && <div className="settings-mono settings-masked">{maskSecret(record.apiKey)}</div>}
                </div>
                <span className="settings-buttons">
                  <button type="button" className="settings-button" onClick={() => setDialog({ kind: 'key', service: tile.key })}>
                    {tile.button}
                  </button>
                  {active && (
                    <button type="button" className="settings-button danger" onClick={() => disconnect(tile.key)}>
                      Remove
                    </button>
                  )}
                </span>
              </div>
            );
          })}
        </div>
      </div>

      {dialog?.kind === 'user' && (
        <UserDialog
          service={dialog.service}
          onClose={() => setDialog(null)}
          onAuthorize={(name) => {
            const record = accountRecord(dialog.service, name, Date.now());
            if (!record) return false;
            connect(dialog.service, record);
            setDialog(null);
            return true;
          }}
        />
      )}
      {dialog?.kind === 'simkl' && (
        <SimklDialog
          onClose={() => setDialog(null)}
          onPaired={() => {
            connect('simkl', simklRecord(Date.now()));
            setDialog(null);
          }}
        />
      )}
      {dialog?.kind === 'key' && (
        <KeyDialog
          service={dialog.service}
          onClose={() => setDialog(null)}
          onSave={(username, apiKey) => {
            const record = keyRecord(dialog.service, username, apiKey);
            if (!record) return false;
            updateSetting('accounts', { ...(latest.current.accounts ?? {}), [dialog.service]: record });
            setDialog(null);
            return true;
          }}
        />
      )}
    </>
  );
}

// ── Shortcuts ───────────────────────────────────────────────────────────────────────────────

export function ShortcutsSection() {
  const { settings } = useSettings();
  return (
    <div className="settings-shortcuts">
      {shortcutsFor(settings.seekTimeSeconds).map((group) => (
        <div key={group.group} className="settings-card">
          <div className="settings-row-label">{group.group}</div>
          {group.rows.map((row) => (
            <div key={row.action} className="settings-shortcut-row">
              <span>{row.action}</span>
              <span className="settings-keys">
                {row.keys.map((k) => (
                  <kbd key={k}>{k}</kbd>
                ))}
              </span>
            </div>
          ))}
        </div>
      ))}
    </div>
  );
}

// ── Diagnostics ─────────────────────────────────────────────────────────────────────────────

export function DiagnosticsSection() {
  const [rows, setRows] = useState(sampleProviderRows);
  const [filter, setFilter] = useState<DiagnosticsFilter>('all');
  const [running, setRunning] = useState(false);
  const [lines, setLines] = useState(() => sampleLogLines(timeOfDay()));
  const [logFilter, setLogFilter] = useState('');
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  const counts = diagnosticsCounts(rows);
  const shown = filterProviderRows(rows, filter);
  const shownLines = useMemo(() => filterLogLines(lines, logFilter), [lines, logFilter]);

  const run = () => {
    setRunning(true);
    setRows((current) => runningRows(current));
    setLines((current) => [...current, logStart(timeOfDay())]);
    timer.current = setTimeout(() => {
      setRows(sampleProviderRows());
      setLines((current) => [...current, logDone(timeOfDay())]);
      setRunning(false);
    }, DIAGNOSTICS_RUN_MS);
  };

  const tabs: Array<{ id: DiagnosticsFilter; label: string }> = [
    { id: 'all', label: `All Extensions (${counts.all})` },
    { id: 'passed', label: `Passed (${counts.passed})` },
    { id: 'failed', label: `Failed (${counts.failed})` },
  ];

  return (
    <>
      <div className="settings-card">
        <div className="settings-card-head">
          <div>
            <div className="settings-row-label">Provider Health Diagnostics Engine</div>
            <div className="settings-row-line">Runs end-to-end verification across HomePage, Search, Details, and Stream links.</div>
          </div>
          <button type="button" className="settings-button primary" disabled={running} onClick={run}>
            {running ? 'Testing...' : 'Run Diagnostics'}
          </button>
        </div>
        <div className="settings-health-bar">
          <span className="passed" style={{ width: `${counts.passedShare}%` }} />
          <span className="failed" style={{ width: `${counts.failedShare}%` }} />
        </div>
        <div className="settings-tabs">
          {tabs.map((t) => (
            <button key={t.id} type="button" className={filter === t.id ? 'settings-tab active' : 'settings-tab'} onClick={() => setFilter(t.id)}>
              {t.label}
            </button>
          ))}
        </div>
        {shown.map((row) => (
          <div key={row.providerName} className="settings-diag-row">
            <div>
              <div className="settings-row-label">{row.providerName}</div>
              {row.errorDetails && <div className="settings-diag-error">{row.errorDetails}</div>}
            </div>
            <span className="settings-steps">
              {STEP_LABELS.map((s) => (
                <span key={s.key} className={`settings-step ${row[s.key]}`}>
                  {s.label}
                </span>
              ))}
            </span>
          </div>
        ))}
      </div>

      <div className="settings-card">
        <div className="settings-card-head">
          <div>
            <div className="settings-row-label">Live Diagnostic Log Stream</div>
            <div className="settings-row-line">Real-time application output, network calls, and background thread execution traces.</div>
          </div>
          <span className="settings-buttons">
            <button
              type="button"
              className="settings-button"
              title="Copy to Clipboard"
              onClick={async () => {
                if (await copyText(lines.join('\n'))) window.alert('Log buffer copied to clipboard!');
              }}
            >
              Copy
            </button>
            <button type="button" className="settings-button" title="Clear Buffer" onClick={() => setLines([])}>
              Clear
            </button>
          </span>
        </div>
        <input className="settings-input" placeholder="Filter logs (e.g. [INFO], [ERROR], network)..." value={logFilter} onChange={(e) => setLogFilter(e.target.value)} />
        <div className="settings-log">
          {shownLines.length === 0 ? (
            <div className="settings-log-empty">No matching log messages found.</div>
          ) : (
            shownLines.map((line, i) => (
              <div key={i} className={`settings-log-line ${logLevel(line)}`}>
                {line}
              </div>
            ))
          )}
        </div>
      </div>
    </>
  );
}
