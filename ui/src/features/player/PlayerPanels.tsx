// The panels drawn over the playback: sources menu, episode drawer, subtitle and audio menus,
// online subtitle search, subtitle sync tuner, settings popover and diagnostics card.

import { FallbackImage } from '../../components/FallbackImage';
import { useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from 'react';
import type { Episode, ExtractorLink, PlayerDiagnostics, SubtitleTrack } from '../../lib/records';
import { languageTable } from '../../lib/subtitleHelper';
import {
  DELAY_STEPS,
  SPEEDS,
  diagnosticsRows,
  drawerEpisodes,
  drawerSeasons,
  sourceDetail,
  speedLabel,
  type MenuEntry,
} from './controlsModel';
import { formatDelay } from './playerTime';
import { episodeName, sameEpisode } from './playbackModel';
import { Icon } from './icons';

/** Marks a panel so that the wheel over it scrolls it instead of changing the volume. */
const PANEL = { 'data-player-panel': '' };

export function SourcesMenu(props: {
  links: readonly ExtractorLink[];
  current: number;
  onChoose: (index: number) => void;
}) {
  return (
    <div className="rh-player-menu rh-player-menu--sources" {...PANEL}>
      <div className="rh-player-menu__title">Sources</div>
      {props.links.map((link, i) => (
        <button
          key={i}
          type="button"
          className={`rh-player-menu__entry${i === props.current ? ' is-marked' : ''}`}
          onClick={() => props.onChoose(i)}
        >
          <span className="rh-player-menu__label">{link.name}</span>
          <span className="rh-player-menu__detail">{sourceDetail(link)}</span>
          {i === props.current && <Icon name="check" size={16} className="rh-player-menu__check" />}
        </button>
      ))}
    </div>
  );
}

export function TrackMenu(props: {
  title: string;
  entries: readonly MenuEntry[];
  onChoose: (entry: MenuEntry) => void;
  actions?: readonly { label: string; onClick: () => void }[];
}) {
  return (
    <div className="rh-player-menu" {...PANEL}>
      <div className="rh-player-menu__title">{props.title}</div>
      {props.actions && (
        <div className="rh-player-menu__actions">
          {props.actions.map((a) => (
            <button key={a.label} type="button" className="rh-player-pill" onClick={a.onClick}>
              {a.label}
            </button>
          ))}
        </div>
      )}
      {props.entries.map((entry) => (
        <button
          key={entry.key}
          type="button"
          className={`rh-player-menu__entry${entry.marked ? ' is-marked' : ''}`}
          onClick={() => props.onChoose(entry)}
        >
          <span className="rh-player-menu__label">{entry.label}</span>
          {entry.detail && <span className="rh-player-menu__detail">{entry.detail}</span>}
          {entry.marked && <Icon name="check" size={16} className="rh-player-menu__check" />}
        </button>
      ))}
    </div>
  );
}

export function EpisodeDrawer(props: {
  episodes: readonly Episode[];
  shown: Episode;
  season: number;
  filter: string;
  fallbackPoster: string | null | undefined;
  onSeason: (season: number) => void;
  onFilter: (text: string) => void;
  onChoose: (episode: Episode) => void;
  onClose: () => void;
}) {
  const seasons = drawerSeasons(props.episodes);
  const list = drawerEpisodes(props.episodes, props.season, props.filter);
  const seasonRow = useRef<HTMLDivElement>(null);
  return (
    <>
      <div className="rh-player-drawer-scrim" onClick={props.onClose} />
      <aside className="rh-player-drawer" {...PANEL}>
        <div className="rh-player-drawer__head">
          <span className="rh-player-menu__title">Episodes</span>
          <button type="button" className="rh-player-icon-button" onClick={props.onClose} aria-label="Close">
            <Icon name="close" size={18} />
          </button>
        </div>
        {seasons.length > 1 && (
          <div
            className="rh-player-drawer__seasons"
            ref={seasonRow}
            onWheel={(e) => {
              if (seasonRow.current) seasonRow.current.scrollLeft += e.deltaY;
            }}
          >
            {seasons.map((n) => (
              <button
                key={n}
                type="button"
                className={`rh-player-pill${n === props.season ? ' is-marked' : ''}`}
                onClick={() => props.onSeason(n)}
              >
                Season {n}
              </button>
            ))}
          </div>
        )}
        <div className="rh-player-drawer__filter">
          <input
            type="text"
            value={props.filter}
            placeholder="Search episodes..."
            onChange={(e) => props.onFilter(e.target.value)}
          />
          {props.filter && (
            <button type="button" className="rh-player-icon-button" onClick={() => props.onFilter('')} aria-label="Clear">
              <Icon name="close" size={14} />
            </button>
          )}
        </div>
        <div className="rh-player-drawer__list">
          {list.length === 0 && <div className="rh-player-empty">No episodes found</div>}
          {list.map((e) => {
            const poster = e.poster_url || props.fallbackPoster;
            const playing = sameEpisode(e, props.shown);
            return (
              <button
                key={`${e.season ?? 1}_${e.episode}_${e.data}`}
                type="button"
                className={`rh-player-episode${playing ? ' is-playing' : ''}`}
                onClick={() => props.onChoose(e)}
              >
                <span className="rh-player-episode__thumb">
                  <FallbackImage src={poster} alt="" loading="lazy" fallback={<span className="rh-player-episode__placeholder" />} />
                  {playing && <span className="rh-player-episode__tag">PLAYING</span>}
                </span>
                <span className="rh-player-episode__text">
                  <span className="rh-player-episode__name">
                    {e.episode}. {episodeName(e)}
                  </span>
                  {e.release_date && <span className="rh-player-episode__date">{e.release_date}</span>}
                </span>
              </button>
            );
          })}
        </div>
      </aside>
    </>
  );
}

export function SyncTuner(props: { delay: number; onStep: (delta: number) => void; onReset: () => void; onClose: () => void }) {
  return (
    <div className="rh-player-menu rh-player-tuner" {...PANEL}>
      <div className="rh-player-drawer__head">
        <span className="rh-player-menu__title">Subtitle Sync &amp; Delay</span>
        <button type="button" className="rh-player-icon-button" onClick={props.onClose} aria-label="Close">
          <Icon name="close" size={16} />
        </button>
      </div>
      <div className="rh-player-tuner__value">{formatDelay(props.delay)}</div>
      <div className="rh-player-tuner__steps">
        {DELAY_STEPS.map((s) => (
          <button key={s.label} type="button" className="rh-player-pill" onClick={() => props.onStep(s.delta)}>
            {s.label}
          </button>
        ))}
      </div>
      <button type="button" className="rh-player-pill" onClick={props.onReset}>
        Reset (0s)
      </button>
    </div>
  );
}

export function OnlineSubtitleDialog(props: {
  itemName: string;
  initialLang: string;
  search: (query: string, lang: string) => Promise<SubtitleTrack[]>;
  onChoose: (track: SubtitleTrack) => void;
  onClose: () => void;
}) {
  const [query, setQuery] = useState('');
  const [lang, setLang] = useState(props.initialLang || 'en');
  const [results, setResults] = useState<SubtitleTrack[]>([]);
  const [searching, setSearching] = useState(false);

  const run = async () => {
    if (searching) return;
    setSearching(true);
    try {
      setResults(await props.search(query.trim() || props.itemName, lang));
    } catch (e) {
      console.error('Online sub search error:', e);
    } finally {
      setSearching(false);
    }
  };

  const onKey = (e: ReactKeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') void run();
  };

  return (
    <div className="rh-player-dialog-scrim">
      <div className="rh-player-dialog" {...PANEL} role="dialog" aria-label="Search Online Subtitles">
        <div className="rh-player-drawer__head">
          <span className="rh-player-menu__title">Search Online Subtitles</span>
          <button type="button" className="rh-player-icon-button" onClick={props.onClose} aria-label="Close">
            <Icon name="close" size={16} />
          </button>
        </div>
        <div className="rh-player-dialog__form">
          <input
            type="text"
            value={query}
            placeholder="Title search query..."
            onChange={(e) => setQuery(e.target.value)}
            onKeyDown={onKey}
          />
          <select value={lang} onChange={(e) => setLang(e.target.value)}>
            {languageTable.map((l) => (
              <option key={l.IETF_tag} value={l.IETF_tag}>
                {`${l.flag} ${l.languageName}`}
              </option>
            ))}
          </select>
          <button type="button" className="rh-player-button" disabled={searching} onClick={() => void run()}>
            {searching ? 'Searching...' : 'Search'}
          </button>
        </div>
        <div className="rh-player-dialog__results">
          {results.length === 0 && !searching && (
            <div className="rh-player-empty">No subtitles found. Try another query.</div>
          )}
          {results.map((r, i) => (
            <button key={`${r.url}_${i}`} type="button" className="rh-player-result" onClick={() => props.onChoose(r)}>
              <span className="rh-player-result__lang">{r.language || 'Subtitle'}</span>
              <span className="rh-player-result__badge">{r.origin || 'Online'}</span>
              <span className="rh-player-result__url">{r.url}</span>
            </button>
          ))}
        </div>
      </div>
    </div>
  );
}

export function SettingsPopover(props: {
  speed: number;
  panscan: number;
  autoSkip: boolean;
  onSpeed: (speed: number) => void;
  onPanscan: (panscan: number) => void;
  onAutoSkip: (on: boolean) => void;
  onDiagnostics: () => void;
}) {
  return (
    <div className="rh-player-menu rh-player-settings" {...PANEL}>
      <div className="rh-player-menu__title">Settings</div>
      <div className="rh-player-settings__label">Speed</div>
      <div className="rh-player-settings__pills">
        {SPEEDS.map((s) => (
          <button
            key={s}
            type="button"
            className={`rh-player-pill${s === props.speed ? ' is-marked' : ''}`}
            onClick={() => props.onSpeed(s)}
          >
            {speedLabel(s)}
          </button>
        ))}
      </div>
      <div className="rh-player-settings__label">Aspect Ratio</div>
      <div className="rh-player-settings__pills">
        <button
          type="button"
          className={`rh-player-pill${props.panscan === 0 ? ' is-marked' : ''}`}
          onClick={() => props.onPanscan(0)}
        >
          Fit
        </button>
        <button
          type="button"
          className={`rh-player-pill${props.panscan === 1 ? ' is-marked' : ''}`}
          onClick={() => props.onPanscan(1)}
        >
          Fill
        </button>
      </div>
      <label className="rh-player-switch">
        <span>Auto-Skip Intro &amp; Outro</span>
        <input type="checkbox" checked={props.autoSkip} onChange={(e) => props.onAutoSkip(e.target.checked)} />
        <span className="rh-player-switch__track" aria-hidden="true" />
      </label>
      <button type="button" className="rh-player-button rh-player-button--wide" onClick={props.onDiagnostics}>
        <Icon name="cpu" size={16} /> Diagnostics
      </button>
    </div>
  );
}

export function DiagnosticsCard(props: { record: PlayerDiagnostics; onClose: () => void }) {
  return (
    <div className="rh-player-menu rh-player-diagnostics" {...PANEL}>
      <div className="rh-player-drawer__head">
        <span className="rh-player-menu__title">Native MPV Diagnostics</span>
        <button type="button" className="rh-player-icon-button" onClick={props.onClose} aria-label="Close">
          <Icon name="close" size={16} />
        </button>
      </div>
      <dl>
        {diagnosticsRows(props.record).map((row) => (
          <div key={row.label} className="rh-player-diagnostics__row">
            <dt>{row.label}</dt>
            <dd className={row.tone ? `is-${row.tone}` : undefined}>{row.value}</dd>
          </div>
        ))}
      </dl>
    </div>
  );
}
