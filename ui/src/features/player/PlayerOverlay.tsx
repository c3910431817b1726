// The full-window player screen. The native player draws the picture into the window under the
// web page, so the overlay is transparent wherever the picture shows and paints black only while
// there is no picture (loading, an episode switch, a fatal error). Playback is driven by
// `PlayerSession`; this file draws the HUD, the centre feedback and the cards, and handles the
// keyboard and pointer.

import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { useSettings } from '../../lib/settings';
import type { Episode, PlayerDiagnostics, SubtitleTrack } from '../../lib/records';
import { pickAutoAudio, pickAutoSubtitle, type PlayerTrack } from '../../lib/subtitleHelper';
import { INITIAL_CONTROLS, PlayerSession, type PlaybackState, type PlayerOverlayProps } from './PlayerSession';
import {
  HUD_HIDE_MS,
  SpaceBoost,
  VOLUME_STEP,
  aspectLabel,
  audioMenu,
  clockText,
  delayAnnouncement,
  episodeLine,
  escapeOutcome,
  keyAction,
  nextAudioId,
  nextPanscan,
  nextSubtitleId,
  pauseEpisodeLine,
  speedLabel,
  stepDelay,
  stepSpeed,
  stepVolume,
  subtitleMenu,
  timelineBars,
  timelineTime,
  togglePanel,
  trackName,
  type MenuEntry,
  type PanelName,
} from './controlsModel';
import { audioTracks, isEnding, seasonOf, skipLabel, subtitleTracks, upNextLine } from './playbackModel';
import { formatTime } from './playerTime';
import {
  DiagnosticsCard,
  EpisodeDrawer,
  OnlineSubtitleDialog,
  SettingsPopover,
  SourcesMenu,
  SyncTuner,
  TrackMenu,
} from './PlayerPanels';
import { Icon } from './icons';
import './player.css';

export type { PlayerOverlayProps } from './PlayerSession';

const BACKDROP_FADE_MS = 350;

/** The player overlay: creates the playback session on open and ends it on close. */
export function PlayerOverlay(props: PlayerOverlayProps) {
  const { settings } = useSettings();
  const propsRef = useRef(props);
  propsRef.current = props;
  const [session, setSession] = useState<PlayerSession | null>(null);
  const renderKey = `${settings.hardwareAcceleration}|${settings.renderProfile}|${settings.gpuVideoProcessing}`;
  const appliedKey = useRef<string | null>(null);
  const settingsRef = useRef(settings);
  settingsRef.current = settings;

  useEffect(() => {
    // The frame's props stay the same while the overlay is open; `onClose` is read when called.
    const s = new PlayerSession({ ...propsRef.current, onClose: () => propsRef.current.onClose() });
    const st = settingsRef.current;
    s.applyRenderSettings(st.hardwareAcceleration, st.renderProfile, st.gpuVideoProcessing);
    s.applyPreferences({
      autoplayNext: st.autoplayNext,
      animeSkip: st.enableAnimeSkip,
      subtitleLanguage: st.subtitles.autoSelectLanguage,
      seekStep: st.seekTimeSeconds,
    });
    appliedKey.current = `${st.hardwareAcceleration}|${st.renderProfile}|${st.gpuVideoProcessing}`;
    s.start();
    setSession(s);
    return () => s.dispose();
  }, []);

  useEffect(() => {
    if (!session || appliedKey.current === renderKey) return;
    appliedKey.current = renderKey;
    const st = settingsRef.current;
    session.applyRenderSettings(st.hardwareAcceleration, st.renderProfile, st.gpuVideoProcessing);
  }, [session, renderKey]);

  if (!session) {
    return (
      <div className="rh-player">
        <div className="rh-player-backdrop" />
      </div>
    );
  }
  return <PlayerView session={session} />;
}

export default PlayerOverlay;

type Backdrop = 'shown' | 'fading' | 'gone';

function useFullscreen(): boolean {
  const [full, setFull] = useState(() => typeof document !== 'undefined' && !!document.fullscreenElement);
  useEffect(() => {
    const onChange = () => setFull(!!document.fullscreenElement);
    document.addEventListener('fullscreenchange', onChange);
    return () => document.removeEventListener('fullscreenchange', onChange);
  }, []);
  return full;
}

function toggleFullscreen(): void {
  try {
    const done = document.fullscreenElement ? document.exitFullscreen() : document.documentElement.requestFullscreen();
    void done?.catch(() => {});
  } catch {
    // Full screen is not available here.
  }
}

/** Inputs that take no typed text: with one of them focused the player's keys still act. */
const KEYLESS_INPUTS = new Set(['range', 'checkbox', 'radio', 'button', 'submit', 'reset', 'color', 'file', 'image']);

/**
 * Whether the keys belong to a field the user types in (a text field, a text area or a select).
 * A slider or a switch keeps its focus after a click, and the player's keys must still work then.
 */
function isFormField(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable || target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement) return true;
  return target instanceof HTMLInputElement && !KEYLESS_INPUTS.has(target.type);
}

export function PlayerView({ session }: { session: PlayerSession }) {
  const state = useSyncExternalStore(session.subscribe, session.getState, session.getState);
  const item = session.item;
  const details = session.mediaDetails;
  const fullscreen = useFullscreen();

  // ── Control state ──
  const [hud, setHud] = useState(true);
  const [pauseInfo, setPauseInfo] = useState(false);
  const [panels, setPanels] = useState<Set<PanelName>>(() => new Set());
  // The session sets these in the player when it starts (see `INITIAL_CONTROLS`).
  const [volume, setVolume] = useState<number>(INITIAL_CONTROLS.volume);
  const [muted, setMuted] = useState<boolean>(INITIAL_CONTROLS.muted);
  const [boost, setBoost] = useState(false);
  const [panscan, setPanscan] = useState<number>(INITIAL_CONTROLS.panscan);
  const [hover, setHover] = useState<{ time: number; percent: number } | null>(null);
  const [drawerSeason, setDrawerSeason] = useState(() => seasonOf(state.episode));
  const [drawerFilter, setDrawerFilter] = useState('');
  const [diagnostics, setDiagnostics] = useState<PlayerDiagnostics | null>(null);

  const hideTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const rootRef = useRef<HTMLDivElement>(null);

  // Every handler reads the values current at the moment it runs.
  const live = useRef({ state, panels, volume, muted, panscan, fullscreen });
  live.current = { state, panels, volume, muted, panscan, fullscreen };

  const showHud = useCallback(() => {
    setHud(true);
    setPauseInfo(false);
    if (hideTimer.current) clearTimeout(hideTimer.current);
    hideTimer.current = setTimeout(() => {
      const s = live.current.state;
      // After the end nothing plays and there is no picture: the controls stay on the black
      // screen, or the viewer would face an empty one.
      if (s.ended) return;
      setHud(false);
      if (!s.playing && s.ready) setPauseInfo(true);
    }, HUD_HIDE_MS);
  }, []);

  useEffect(() => {
    showHud();
    return () => {
      if (hideTimer.current) clearTimeout(hideTimer.current);
    };
  }, [showHud]);

  useEffect(() => showHud(), [state.playing, showHud]);

  // While a menu, card or dialog is open, and once the episode has ended, the HUD stays up.
  const holdingPanels = [...panels].filter((p) => p !== 'episodes').join(',');
  const holding = holdingPanels !== '' || state.countdown !== null || state.fatal !== null || state.ended;
  useEffect(() => {
    if (!holding) return;
    if (hideTimer.current) clearTimeout(hideTimer.current);
    setHud(true);
    setPauseInfo(false);
  }, [holding, holdingPanels, state.countdown, state.fatal, state.ended]);

  useEffect(() => {
    if (panels.has('episodes')) setPauseInfo(false);
  }, [panels]);

  // ── Backdrop: black in solid mode, then a 350 ms fade ──
  const solid = !state.ready || state.fatal !== null || state.loadingEpisode;
  const [backdrop, setBackdrop] = useState<Backdrop>('shown');
  useEffect(() => {
    if (solid) {
      setBackdrop('shown');
      return;
    }
    setBackdrop((b) => (b === 'gone' ? b : 'fading'));
    const t = setTimeout(() => setBackdrop('gone'), BACKDROP_FADE_MS);
    return () => clearTimeout(t);
  }, [solid]);

  // ── Operations ──
  const announce = session.announce.bind(session);

  const togglePlay = useCallback(() => {
    const s = live.current.state;
    // After the end there is nothing to pause or resume: play starts the episode again, unless
    // the next one is on its way (its countdown runs or its links load).
    if (s.ended) {
      if (session.playAgain()) session.announce('play');
      return;
    }
    if (!s.ready) return;
    if (s.playing) {
      void session.command('player_pause', {});
      session.update({ playing: false });
      session.announce('pause');
    } else {
      void session.command('player_play', {});
      session.update({ playing: true });
      session.announce('play');
      setPauseInfo(false);
    }
  }, [session]);

  const seekBy = (offset: number) => {
    void session.command('player_seek_relative', { offset });
    announce(offset >= 0 ? 'forward' : 'rewind');
  };

  const stepVol = (step: number) => {
    const { volume: v, label } = stepVolume(live.current.volume, step);
    setVolume(v);
    void session.command('player_set_volume', { volume: v * 100 });
    announce('volume', label);
  };

  const setVolumeFromSlider = (value: number) => {
    setVolume(value);
    setMuted(false);
    void session.command('player_set_volume', { volume: value * 100 });
    void session.command('player_set_mute', { muted: false });
  };

  const toggleMute = () => {
    const next = !live.current.muted;
    setMuted(next);
    void session.command('player_set_mute', { muted: next });
    announce('volume', next ? 'Muted' : `${Math.round(live.current.volume * 100)}%`);
  };

  const setSpeed = (speed: number) => {
    void session.command('player_set_speed', { speed });
    session.update({ speed });
    announce('speed', speedLabel(speed));
  };

  const cycleAspect = () => {
    const next = nextPanscan(live.current.panscan);
    setPanscan(next);
    void session.command('player_set_panscan', { panscan: next });
    announce('aspect', aspectLabel(next));
  };

  const choosePanscan = (value: number) => {
    setPanscan(value);
    void session.command('player_set_panscan', { panscan: value });
  };

  const changeDelay = (delta: number) => {
    const next = stepDelay(live.current.state.subDelay, delta);
    void session.command('player_set_subtitle_delay', { delay: next });
    session.update({ subDelay: next });
    announce('speed', delayAnnouncement(next));
  };

  const resetDelay = () => {
    void session.command('player_set_subtitle_delay', { delay: 0 });
    session.update({ subDelay: 0 });
    announce('speed', delayAnnouncement(0));
  };

  const closePanel = (p: PanelName) =>
    setPanels((open) => {
      const next = new Set(open);
      next.delete(p);
      return next;
    });
  const openPanel = (p: PanelName) => setPanels((open) => new Set(open).add(p));
  const toggle = (p: PanelName) => setPanels((open) => togglePanel(open, p));

  const toggleDiagnostics = () => {
    if (live.current.panels.has('diagnostics')) {
      closePanel('diagnostics');
      return;
    }
    session.request('player_get_diagnostics', {}).then(
      (record) => {
        if (record && typeof record === 'object') setDiagnostics(record as PlayerDiagnostics);
      },
      (e: unknown) => console.error('Failed to get diagnostics:', e),
    );
    openPanel('diagnostics');
  };

  const chooseEpisode = (e: Episode) => {
    closePanel('episodes');
    void session.chooseEpisode(e);
  };

  const subs = subtitleTracks(state.tracks);
  const audio = audioTracks(state.tracks);
  const autoSub = pickAutoSubtitle(subs, state.onlineSubs, state.preferredSubLang);
  const autoAudio = pickAutoAudio(audio, 'auto');

  const chooseSubtitle = (choice: MenuEntry['choice'], tracks: readonly PlayerTrack[] = subs) => {
    if (choice === 'auto') {
      session.setAutoSub(true);
      const pick = pickAutoSubtitle(tracks, live.current.state.onlineSubs, live.current.state.preferredSubLang);
      if (pick?.track) {
        void session.command('player_set_subtitle_track', { sid: pick.track.id });
        session.update({ sid: pick.track.id });
      } else {
        void session.command('player_set_subtitle_track', { sid: -1 });
      }
      return;
    }
    session.setAutoSub(false);
    if (choice === 'off' || choice === 0) {
      void session.command('player_set_subtitle_track', { sid: 0 });
      session.update({ sid: 0 });
      announce('speed', 'Subtitles: Off');
      return;
    }
    const track = tracks.find((t) => t.id === choice);
    void session.command('player_set_subtitle_track', { sid: choice });
    session.update({ sid: choice });
    announce('speed', `Subtitle: ${track ? trackName(track) : `Track ${choice}`}`);
  };

  const chooseAudio = (choice: MenuEntry['choice'], tracks: readonly PlayerTrack[] = audio) => {
    if (choice === 'auto') {
      session.setAutoAudio(true);
      const pick = pickAutoAudio(tracks, 'auto');
      if (pick?.track) {
        void session.command('player_set_audio_track', { aid: pick.track.id });
        session.update({ aid: pick.track.id });
      } else {
        void session.command('player_set_audio_track', { aid: -1 });
      }
      return;
    }
    if (choice === 'off') return;
    session.setAutoAudio(false);
    const track = tracks.find((t) => t.id === choice);
    void session.command('player_set_audio_track', { aid: choice });
    session.update({ aid: choice });
    announce('speed', `Audio: ${track ? trackName(track) : `Track ${choice}`}`);
  };

  const addOnlineSubtitle = (track: SubtitleTrack) => {
    session.request('player_add_subtitle', { urlOrPath: track.url }).then(
      () => {
        session.addOnlineSubtitle(track);
        closePanel('online');
        announce('speed', `Loaded: ${track.language || 'Subtitle'}`);
      },
      (e: unknown) => {
        console.error('Failed to load online subtitle:', e);
        window.alert(`Failed to load subtitle: ${String(e)}`);
      },
    );
  };

  const searchSubtitles = async (query: string, lang: string): Promise<SubtitleTrack[]> => {
    const answer = await session.request('search_subtitles', { query, lang });
    return Array.isArray(answer) ? (answer as SubtitleTrack[]) : [];
  };

  const { previous, next } = session.neighbours();
  const multi = session.multiEpisode;

  // ── Keyboard ──
  const handlers = useRef({ togglePlay, seekBy, stepVol, toggleMute, cycleAspect, changeDelay, setSpeed });
  handlers.current = { togglePlay, seekBy, stepVol, toggleMute, cycleAspect, changeDelay, setSpeed };
  const keyContext = useRef({ chooseSubtitle, chooseAudio, toggleDiagnostics, previous, next, multi, subs, audio });
  keyContext.current = { chooseSubtitle, chooseAudio, toggleDiagnostics, previous, next, multi, subs, audio };

  useEffect(() => {
    const space = new SpaceBoost(
      { setTimeout: (fn, ms) => setTimeout(fn, ms), clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>) },
      {
        setSpeed: (speed) => void session.command('player_set_speed', { speed }),
        togglePlay: () => handlers.current.togglePlay(),
        boostChanged: setBoost,
      },
    );
    const onDown = (e: KeyboardEvent) => {
      if (isFormField(e.target)) return;
      showHud();
      const h = handlers.current;
      const k = keyContext.current;
      const { state: s, panels: open, fullscreen: full } = live.current;
      if (e.key === ' ' || e.code === 'Space') {
        e.preventDefault();
        space.press(e.repeat, s.playing, s.speed, e.timeStamp);
        return;
      }
      const action = keyAction(e, session.seekStep);
      if (!action) return;
      e.preventDefault();
      switch (action.type) {
        case 'toggle':
          return h.togglePlay();
        case 'seek':
          return h.seekBy(action.offset);
        case 'volume':
          return h.stepVol(action.step);
        case 'mute':
          return h.toggleMute();
        case 'fullscreen':
          return toggleFullscreen();
        case 'next':
          if (k.next && !s.loadingEpisode) void session.chooseEpisode(k.next);
          return;
        case 'previous':
          if (k.previous && !s.loadingEpisode) void session.chooseEpisode(k.previous);
          return;
        case 'episodes':
          if (k.multi) setPanels((o) => togglePanel(o, 'episodes'));
          return;
        case 'subtitle': {
          const id = nextSubtitleId(k.subs, s.sid);
          if (id !== null) k.chooseSubtitle(id === 0 ? 'off' : id, k.subs);
          return;
        }
        case 'audio': {
          const id = nextAudioId(k.audio, s.aid);
          if (id !== null) k.chooseAudio(id, k.audio);
          return;
        }
        case 'diagnostics':
          return k.toggleDiagnostics();
        case 'aspect':
          return h.cycleAspect();
        case 'speed': {
          const speed = stepSpeed(s.speed, action.direction);
          if (speed !== null) h.setSpeed(speed);
          return;
        }
        case 'delay':
          return h.changeDelay(action.delta);
        case 'sources':
          setPanels((o) => togglePanel(o, 'sources'));
          return;
        case 'escape': {
          const out = escapeOutcome(open, s.countdown !== null, full);
          if ('close' in out) setPanels((o) => togglePanel(o, out.close));
          else if ('cancelCountdown' in out) session.cancelCountdown();
          else if ('exitFullscreen' in out) toggleFullscreen();
          else session.close();
          return;
        }
      }
    };
    const onUp = (e: KeyboardEvent) => {
      if (!(e.key === ' ' || e.code === 'Space') || isFormField(e.target)) return;
      e.preventDefault();
      space.release(e.timeStamp);
    };
    window.addEventListener('keydown', onDown);
    window.addEventListener('keyup', onUp);
    return () => {
      space.dispose();
      window.removeEventListener('keydown', onDown);
      window.removeEventListener('keyup', onUp);
    };
  }, [session, showHud]);

  // ── The keyboard is the player's from the moment it opens ──
  // A search box or form field left focused behind the player would keep every key to itself
  // (the keys above ignore form fields), so Space, the arrows and Escape would do nothing.
  useEffect(() => {
    const active = document.activeElement;
    if (active instanceof HTMLElement && isFormField(active) && !rootRef.current?.contains(active)) active.blur();
  }, []);

  // ── Wheel: volume, unless over a panel or a form field ──
  useEffect(() => {
    const root = rootRef.current;
    if (!root) return;
    const onWheel = (e: WheelEvent) => {
      const target = e.target instanceof HTMLElement ? e.target : null;
      if (target?.closest('[data-player-panel], input, textarea, select')) return;
      e.preventDefault();
      handlers.current.stepVol(e.deltaY < 0 ? VOLUME_STEP : -VOLUME_STEP);
      showHud();
    };
    root.addEventListener('wheel', onWheel, { passive: false });
    return () => root.removeEventListener('wheel', onWheel);
  }, [showHud]);

  const link = session.currentLink();
  const bars = timelineBars(state.position, state.cacheTime, state.duration);
  const drawerOpen = panels.has('episodes');
  const subtitleOn = state.sid > 0;
  const showSpinner = (state.buffering || state.loadingEpisode) && !state.fatal;
  const percent = Math.round(state.bufferingPercent);

  const subtitleEntries = useMemo(
    () => subtitleMenu(subs, autoSub, state.autoSub, state.sid),
    [subs, autoSub, state.autoSub, state.sid],
  );
  const audioEntries = useMemo(
    () => audioMenu(audio, autoAudio, state.autoAudio, state.aid),
    [audio, autoAudio, state.autoAudio, state.aid],
  );

  const timelineFraction = (e: React.MouseEvent<HTMLDivElement>) => {
    const rect = e.currentTarget.getBoundingClientRect();
    return rect.width > 0 ? (e.clientX - rect.left) / rect.width : 0;
  };

  return (
    <div
      ref={rootRef}
      className={`rh-player${hud ? '' : ' is-idle'}`}
      onMouseMove={showHud}
      data-solid={solid ? 'true' : 'false'}
    >
      {backdrop !== 'gone' && (
        <div className={`rh-player-backdrop${backdrop === 'fading' ? ' is-fading' : ''}`}>
          {state.loadingEpisode && <div className="rh-player-backdrop__text">Loading episode streams...</div>}
        </div>
      )}

      <div
        className="rh-player-video"
        onClick={togglePlay}
        onDoubleClick={toggleFullscreen}
        aria-hidden="true"
      />

      {showSpinner && (
        <div className="rh-player-spinner">
          <span className="rh-player-spinner__ring" />
          {state.bufferingPercent > 0 && state.bufferingPercent < 100 && (
            <span className="rh-player-spinner__percent">{percent}%</span>
          )}
        </div>
      )}

      {state.announcement && (
        <div key={state.announcement.seq} className="rh-player-announce">
          {['play', 'pause', 'forward', 'rewind'].includes(state.announcement.kind) ? (
            <Icon name={state.announcement.kind as 'play'} size={44} />
          ) : (
            <span>{state.announcement.label}</span>
          )}
        </div>
      )}

      {boost && <div className="rh-player-boost">2.0X SPEED</div>}

      {state.notice && (
        <div className="rh-player-notice">
          <Icon name="rotate" size={16} className="rh-player-spin" />
          <span>{state.notice}</span>
        </div>
      )}

      {state.currentSkip && (
        <button
          type="button"
          className="rh-player-skip"
          onClick={() => session.skipSegment()}
        >
          {skipLabel(state.currentSkip)}
        </button>
      )}

      {pauseInfo && !drawerOpen && (
        <div className="rh-player-pauseinfo" onClick={togglePlay}>
          <div className="rh-player-pauseinfo__content" onClick={(e) => e.stopPropagation()}>
            <div className="rh-player-pauseinfo__title">{item.name}</div>
            <div className="rh-player-pauseinfo__episode">{pauseEpisodeLine(state.episode)}</div>
            <div className="rh-player-pauseinfo__meta">
              {details?.year != null && <span>{details.year}</span>}
              {details?.score != null && <span>★ {details.score.toFixed(1)}</span>}
              {(details?.tags ?? []).slice(0, 3).map((t) => (
                <span key={t} className="rh-player-tag">
                  {t}
                </span>
              ))}
            </div>
            {details?.plot && <p className="rh-player-pauseinfo__plot">{details.plot}</p>}
          </div>
        </div>
      )}

      {hud && !drawerOpen && (
        <>
          <TopBar
            state={state}
            itemName={item.name ?? ''}
            linkName={link?.name}
            linkSource={link?.source}
            multi={multi}
            onBack={() => session.close()}
            onEpisodes={() => toggle('episodes')}
            onSources={() => toggle('sources')}
          />
          <div className="rh-player-bottom">
            <div
              className="rh-player-timeline"
              onMouseMove={(e) => {
                if (state.duration <= 0) return;
                const f = Math.min(1, Math.max(0, timelineFraction(e)));
                setHover({ time: timelineTime(f, state.duration), percent: f * 100 });
              }}
              onMouseLeave={() => setHover(null)}
              onClick={(e) => {
                if (state.duration === 0) return;
                const position = Math.min(state.duration, Math.max(0, timelineTime(timelineFraction(e), state.duration)));
                session.update({ position });
                void session.command('player_seek', { position });
              }}
            >
              <div className="rh-player-timeline__track">
                <div className="rh-player-timeline__buffered" style={{ width: `${bars.buffered}%` }} />
                <div className="rh-player-timeline__played" style={{ width: `${bars.played}%` }} />
                {state.duration > 0 &&
                  state.skips.map((seg, i) => (
                    <div
                      key={i}
                      className={`rh-player-timeline__segment ${isEnding(seg) ? 'is-ending' : 'is-opening'}`}
                      style={{
                        left: `${(seg.start / state.duration) * 100}%`,
                        width: `${((seg.end - seg.start) / state.duration) * 100}%`,
                      }}
                      title={`${seg.skip_type} (${formatTime(seg.start)} - ${formatTime(seg.end)})`}
                    />
                  ))}
                <div className="rh-player-timeline__thumb" style={{ left: `${bars.played}%` }} />
              </div>
              {hover && state.duration > 0 && (
                <div className="rh-player-timeline__hover" style={{ left: `${hover.percent}%` }}>
                  {formatTime(hover.time)}
                </div>
              )}
            </div>
            <div className="rh-player-controls">
              <div className="rh-player-controls__group">
                {multi && (
                  <button
                    type="button"
                    className="rh-player-icon-button"
                    title="Previous Episode (P)"
                    disabled={!previous || state.loadingEpisode}
                    onClick={() => previous && void session.chooseEpisode(previous)}
                  >
                    <Icon name="previous" />
                  </button>
                )}
                <button
                  type="button"
                  className="rh-player-icon-button rh-player-icon-button--main"
                  title={state.playing ? 'Pause (K)' : 'Play (K)'}
                  onClick={togglePlay}
                >
                  <Icon name={state.playing ? 'pause' : 'play'} size={26} />
                </button>
                {multi && (
                  <button
                    type="button"
                    className="rh-player-icon-button"
                    title="Next Episode (N)"
                    disabled={!next || state.loadingEpisode}
                    onClick={() => next && void session.chooseEpisode(next)}
                  >
                    <Icon name="next" />
                  </button>
                )}
                <button
                  type="button"
                  className="rh-player-icon-button"
                  title={muted ? 'Unmute (M)' : 'Mute (M)'}
                  onClick={toggleMute}
                >
                  <Icon name={muted || volume === 0 ? 'muted' : 'volume'} />
                </button>
                <input
                  className="rh-player-volume"
                  type="range"
                  min={0}
                  max={1}
                  step={0.05}
                  value={muted ? 0 : volume}
                  onChange={(e) => setVolumeFromSlider(Number(e.target.value))}
                  aria-label="Volume"
                />
                <span className="rh-player-time">{clockText(state.position, state.duration)}</span>
              </div>
              <div className="rh-player-controls__group">
                <button
                  type="button"
                  className="rh-player-icon-button"
                  title="Toggle Aspect Ratio / Crop (Z)"
                  onClick={cycleAspect}
                >
                  <Icon name="aspect" />
                </button>
                <button
                  type="button"
                  className={`rh-player-icon-button${panels.has('subtitles') || subtitleOn ? ' is-active' : ''}`}
                  title="Subtitles & Sync (S)"
                  onClick={() => toggle('subtitles')}
                >
                  <Icon name="subtitles" />
                </button>
                <button type="button" className="rh-player-icon-button" title="Audio Tracks (A)" onClick={() => toggle('audio')}>
                  <Icon name="audio" />
                </button>
                <button type="button" className="rh-player-icon-button" title="Playback Settings" onClick={() => toggle('settings')}>
                  <Icon name="settings" />
                </button>
                <button
                  type="button"
                  className="rh-player-icon-button"
                  title={fullscreen ? 'Exit fullscreen (F)' : 'Fullscreen (F)'}
                  onClick={toggleFullscreen}
                >
                  <Icon name={fullscreen ? 'exitFullscreen' : 'fullscreen'} />
                </button>
              </div>
            </div>
          </div>
        </>
      )}

      {panels.has('sources') && (
        <div className="rh-player-anchor rh-player-anchor--top">
          <SourcesMenu
            links={state.links}
            current={state.linkIndex < state.links.length ? state.linkIndex : 0}
            onChoose={(i) => {
              session.chooseLink(i);
              closePanel('sources');
            }}
          />
        </div>
      )}

      {panels.has('subtitles') && (
        <div className="rh-player-anchor">
          <TrackMenu
            title="Subtitles"
            entries={subtitleEntries}
            onChoose={(entry) => chooseSubtitle(entry.choice)}
            actions={[
              {
                label: 'Search Online',
                onClick: () => {
                  closePanel('subtitles');
                  openPanel('online');
                },
              },
              {
                label: 'Sync Delay',
                onClick: () => {
                  closePanel('subtitles');
                  openPanel('sync');
                },
              },
            ]}
          />
        </div>
      )}

      {panels.has('audio') && (
        <div className="rh-player-anchor">
          <TrackMenu title="Audio" entries={audioEntries} onChoose={(entry) => chooseAudio(entry.choice)} />
        </div>
      )}

      {panels.has('settings') && (
        <div className="rh-player-anchor">
          <SettingsPopover
            speed={state.speed}
            panscan={panscan}
            autoSkip={state.autoSkip}
            onSpeed={setSpeed}
            onPanscan={choosePanscan}
            onAutoSkip={(on) => session.setAutoSkip(on)}
            onDiagnostics={() => {
              closePanel('settings');
              toggleDiagnostics();
            }}
          />
        </div>
      )}

      {panels.has('sync') && (
        <div className="rh-player-anchor">
          <SyncTuner delay={state.subDelay} onStep={changeDelay} onReset={resetDelay} onClose={() => closePanel('sync')} />
        </div>
      )}

      {panels.has('diagnostics') && diagnostics && (
        <div className="rh-player-anchor rh-player-anchor--left">
          <DiagnosticsCard record={diagnostics} onClose={() => closePanel('diagnostics')} />
        </div>
      )}

      {panels.has('online') && (
        <OnlineSubtitleDialog
          itemName={item.name ?? ''}
          initialLang={state.preferredSubLang}
          search={searchSubtitles}
          onChoose={addOnlineSubtitle}
          onClose={() => closePanel('online')}
        />
      )}

      {drawerOpen && multi && (
        <EpisodeDrawer
          episodes={session.episodeList}
          shown={state.episode}
          season={drawerSeason}
          filter={drawerFilter}
          fallbackPoster={item.poster_url}
          onSeason={setDrawerSeason}
          onFilter={setDrawerFilter}
          onChoose={chooseEpisode}
          onClose={() => closePanel('episodes')}
        />
      )}

      {state.countdown !== null && next && (
        <div className="rh-player-card rh-player-upnext">
          <button
            type="button"
            className="rh-player-icon-button rh-player-card__close"
            aria-label="Close"
            onClick={() => session.cancelCountdown()}
          >
            <Icon name="close" size={16} />
          </button>
          <div className="rh-player-upnext__count">UP NEXT IN {state.countdown}s</div>
          <div className="rh-player-upnext__title">{upNextLine(next)}</div>
          <div className="rh-player-card__buttons">
            <button
              type="button"
              className="rh-player-button"
              disabled={state.loadingEpisode}
              onClick={() => void session.chooseEpisode(next)}
            >
              {state.loadingEpisode ? 'Loading...' : 'Play Now'}
            </button>
            <button type="button" className="rh-player-button rh-player-button--ghost" onClick={() => session.cancelCountdown()}>
              Cancel
            </button>
          </div>
        </div>
      )}

      {state.fatal && (
        <div className="rh-player-card rh-player-fatal" role="alert">
          <div className="rh-player-fatal__title">Playback Error</div>
          <div className="rh-player-fatal__reason">{state.fatal.reason}</div>
          <div className="rh-player-fatal__message">{state.fatal.message}</div>
          <div className="rh-player-card__buttons">
            <button type="button" className="rh-player-button" onClick={() => session.retry()}>
              Retry Mirror 1
            </button>
            <button type="button" className="rh-player-button rh-player-button--ghost" onClick={() => session.close()}>
              Close Player
            </button>
          </div>
        </div>
      )}
    </div>
  );
}

function TopBar(props: {
  state: PlaybackState;
  itemName: string;
  linkName: string | undefined;
  linkSource: string | undefined;
  multi: boolean;
  onBack: () => void;
  onEpisodes: () => void;
  onSources: () => void;
}) {
  return (
    <div className="rh-player-top">
      <button type="button" className="rh-player-icon-button" title="Back (Esc)" onClick={props.onBack}>
        <Icon name="back" size={24} />
      </button>
      <div className="rh-player-top__titles">
        <div className="rh-player-top__title">{props.itemName}</div>
        <div className="rh-player-top__episode">{episodeLine(props.state.episode, props.linkName ? { name: props.linkName } : undefined)}</div>
      </div>
      <div className="rh-player-top__actions">
        {props.multi && (
          <button type="button" className="rh-player-pill" title="Episodes List (E)" onClick={props.onEpisodes}>
            <Icon name="episodes" size={16} /> Episodes
          </button>
        )}
        <button type="button" className="rh-player-pill" title="Select Source (O)" onClick={props.onSources}>
          <Icon name="server" size={16} /> {props.linkSource || 'Sources'}
        </button>
      </div>
    </div>
  );
}
