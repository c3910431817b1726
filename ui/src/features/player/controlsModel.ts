// The player controls' rules as pure functions: volume, speed, aspect and subtitle-delay steps,
// the track cycles and menus, the sources menu, the episode drawer's seasons and filter, the
// timeline bars and clock, the diagnostics rows, the top bar and pause texts, and the key map.

import type { Episode, ExtractorLink, PlayerDiagnostics } from '../../lib/records';
import { describeTrack, type AutoChoice, type PlayerTrack } from '../../lib/subtitleHelper';
import { formatDelay, formatTime, round2 } from './playerTime';
import { episodeName, seasonOf } from './playbackModel';

export const SPEEDS = [0.5, 0.75, 1, 1.25, 1.5, 2] as const;
export const VOLUME_STEP = 0.05;
export const HUD_HIDE_MS = 3200;
export const BOOST_DELAY_MS = 250;

/** A volume step: the new volume (two decimals, within 0..1) and its announcement. */
export function stepVolume(volume: number, step: number): { volume: number; label: string } {
  const next = Math.min(1, Math.max(0, round2(volume + step)));
  return { volume: next, label: `${Math.round(next * 100)}%` };
}

/** The neighbouring entry of the speed list, or null at its end or off the list. */
export function stepSpeed(speed: number, direction: 1 | -1): number | null {
  const i = SPEEDS.indexOf(speed as (typeof SPEEDS)[number]);
  if (i < 0) return null;
  const j = i + direction;
  return j >= 0 && j < SPEEDS.length ? SPEEDS[j] : null;
}

export const speedLabel = (speed: number) => `${speed}x`;

/** Aspect cycle: fit -> fill -> wide fit -> fit. */
export function nextPanscan(panscan: number): number {
  if (panscan === 0) return 1;
  if (panscan === 1) return 0.5;
  return 0;
}

export function aspectLabel(panscan: number): string {
  if (panscan === 1) return 'Fill (Crop / Zoom)';
  if (panscan === 0.5) return 'Wide Fit';
  return 'Fit (Keep Aspect)';
}

export const DELAY_STEPS: readonly { label: string; delta: number }[] = [
  { label: '-1.0s', delta: -1 },
  { label: '-250ms', delta: -0.25 },
  { label: '-50ms', delta: -0.05 },
  { label: '+50ms', delta: 0.05 },
  { label: '+250ms', delta: 0.25 },
  { label: '+1.0s', delta: 1 },
];

export function stepDelay(delay: number, delta: number): number {
  return round2(delay + delta);
}

export const delayAnnouncement = (delay: number) => `Sub Sync: ${formatDelay(delay)}`;

/** The name a track choice announces: its language, else its title, else "Track {id}". */
export function trackName(t: PlayerTrack): string {
  return t.lang || t.title || `Track ${t.id}`;
}

/** The S key: Off, then each subtitle track in order, wrapping. Answers the id to choose (0 = Off). */
export function nextSubtitleId(subs: readonly PlayerTrack[], sid: number): number | null {
  if (subs.length === 0) return null;
  const cycle = [0, ...subs.map((t) => t.id)];
  const i = cycle.indexOf(sid);
  return i < 0 ? 0 : cycle[(i + 1) % cycle.length];
}

/** The A key: the audio track after the current one, wrapping; null with fewer than two. */
export function nextAudioId(audio: readonly PlayerTrack[], aid: number): number | null {
  if (audio.length < 2) return null;
  const i = audio.findIndex((t) => t.id === aid);
  return i < 0 ? audio[0].id : audio[(i + 1) % audio.length].id;
}

export interface MenuEntry {
  key: string;
  label: string;
  detail: string;
  marked: boolean;
  /** 'auto', 'off', or a track id. */
  choice: 'auto' | 'off' | number;
}

export function subtitleMenu(
  subs: readonly PlayerTrack[],
  auto: AutoChoice<unknown> | undefined,
  autoOn: boolean,
  sid: number,
): MenuEntry[] {
  return [
    {
      key: 'auto',
      label: 'Auto',
      detail: auto ? `Active: ${auto.resolvedName}` : 'Auto-select language',
      marked: autoOn,
      choice: 'auto',
    },
    { key: 'off', label: 'Off', detail: 'Subtitles disabled', marked: !autoOn && sid === 0, choice: 'off' },
    ...subs.map((t) => {
      const d = describeTrack(t);
      return { key: `s${t.id}`, label: d.title, detail: d.subtitle, marked: !autoOn && sid === t.id, choice: t.id };
    }),
  ];
}

export function audioMenu(
  audio: readonly PlayerTrack[],
  auto: AutoChoice<never> | undefined,
  autoOn: boolean,
  aid: number,
): MenuEntry[] {
  return [
    {
      key: 'auto',
      label: 'Auto',
      detail: auto ? `Active: ${auto.resolvedName}` : 'Auto-select audio',
      marked: autoOn,
      choice: 'auto',
    },
    ...audio.map((t) => {
      const d = describeTrack(t);
      return { key: `a${t.id}`, label: d.title, detail: d.subtitle, marked: !autoOn && aid === t.id, choice: t.id };
    }),
  ];
}

/** The sources menu's second line: the quality without "Quality", and " • HLS" for HLS links. */
export function sourceDetail(link: Pick<ExtractorLink, 'quality' | 'is_m3u8'>): string {
  return `${String(link.quality ?? '').replace('Quality', '')}${link.is_m3u8 ? ' • HLS' : ''}`;
}

/** The distinct seasons of the episode list (absent = 1), ascending. */
export function drawerSeasons(list: readonly Episode[]): number[] {
  return [...new Set(list.map(seasonOf))].sort((a, b) => a - b);
}

/** The episodes of a season that pass the drawer's filter, by number. */
export function drawerEpisodes(list: readonly Episode[], season: number, filter: string): Episode[] {
  const t = filter.trim().toLowerCase();
  return list
    .filter((e) => seasonOf(e) === season)
    .filter(
      (e) =>
        !t ||
        String(e.episode) === t ||
        `ep ${e.episode}`.includes(t) ||
        `episode ${e.episode}`.includes(t) ||
        (e.name ?? '').toLowerCase().includes(t),
    )
    .sort((a, b) => a.episode - b.episode);
}

/** Buffered and played fractions of the timeline, in percent. */
export function timelineBars(position: number, cacheTime: number, duration: number): { buffered: number; played: number } {
  if (!(duration > 0)) return { buffered: 0, played: 0 };
  return {
    buffered: Math.min(100, ((position + cacheTime) / duration) * 100),
    played: Math.min(100, Math.max(0, (position / duration) * 100)),
  };
}

/**
 * The control row's clock, "{position} / {duration}". The player's clock can run past the
 * duration it reported (a seek beyond the end of a short stream): the clock then reads the
 * duration, as the timeline stops at its end.
 */
export function clockText(position: number, duration: number): string {
  const shown = duration > 0 ? Math.min(position, duration) : position;
  return `${formatTime(shown)} / ${formatTime(duration)}`;
}

/** The time under a pointer at `fraction` of the timeline, kept within the duration. */
export function timelineTime(fraction: number, duration: number): number {
  return Math.min(1, Math.max(0, fraction)) * duration;
}

export interface DiagnosticsRow {
  label: string;
  value: string;
  tone?: 'good' | 'warn';
}

export function diagnosticsRows(d: PlayerDiagnostics): DiagnosticsRow[] {
  const current = d.hwdec_current || 'auto';
  return [
    { label: 'Codec:', value: d.codec || 'Detecting…' },
    { label: 'Profile:', value: d.codec_profile || 'Unknown' },
    {
      label: 'Resolution:',
      value: d.width != null && d.height != null ? `${d.width} × ${d.height}` : 'Detecting…',
    },
    { label: 'FPS:', value: d.fps != null && Number.isFinite(d.fps) ? d.fps.toFixed(2) : 'Variable' },
    {
      label: 'HW Decoder:',
      value: `${current} (${d.hwdec_configured || 'auto'})`,
      tone: d.hwdec_current && d.hwdec_current !== 'no' ? 'good' : 'warn',
    },
    // The window's player draws through libmpv's render API into an OpenGL area.
    { label: 'Video Output:', value: d.video_output || 'libmpv (OpenGL)' },
    // The probe reports a renderer that shares the processor's memory: an integrated GPU or a
    // software renderer alike, so the text names both and claims no GPU it cannot see.
    {
      label: 'GPU Hardware:',
      value: d.uma_detected ? 'Shared memory: integrated GPU or software renderer (Fast profile)' : 'No shared-memory renderer reported',
    },
    {
      label: 'Display Output:',
      value: d.display_hdr_active ? 'HDR (High Dynamic Range)' : 'SDR (Standard Dynamic Range)',
    },
    // libmpv on Linux has no GPU super-resolution upscaler.
    { label: 'GPU Upscaling:', value: 'Not available on Linux' },
    { label: 'MPV Core:', value: d.mpv_version || 'Embedded' },
  ];
}

/** The top bar's episode line: "S1:Name (Ep 2) • Mirror". */
export function episodeLine(e: Episode, link: Pick<ExtractorLink, 'name'> | undefined): string {
  const season = e.season != null ? `S${e.season}:` : '';
  const name = e.name ? `${e.name} (Ep ${e.episode})` : `Episode ${e.episode}`;
  return `${season}${name} • ${link?.name || 'Default Mirror'}`;
}

/** The pause screen's episode line: "Season 1 • Episode 2: Name". */
export function pauseEpisodeLine(e: Episode): string {
  return `${e.season != null ? `Season ${e.season} • ` : ''}Episode ${e.episode}${e.name ? `: ${e.name}` : ''}`;
}

export { episodeName };

export type KeyAction =
  | { type: 'toggle' }
  | { type: 'seek'; offset: number }
  | { type: 'volume'; step: number }
  | { type: 'mute' }
  | { type: 'fullscreen' }
  | { type: 'next' }
  | { type: 'previous' }
  | { type: 'episodes' }
  | { type: 'subtitle' }
  | { type: 'audio' }
  | { type: 'diagnostics' }
  | { type: 'aspect' }
  | { type: 'speed'; direction: 1 | -1 }
  | { type: 'delay'; delta: number }
  | { type: 'sources' }
  | { type: 'escape' };

export interface KeyInput {
  key: string;
  shiftKey?: boolean;
  ctrlKey?: boolean;
  altKey?: boolean;
  metaKey?: boolean;
}

/**
 * The action of a key press (Space is handled apart: tap and hold). The plain seek keys jump
 * `seekStep` seconds (the setting), with Shift 5 and with Ctrl 30.
 */
export function keyAction(k: KeyInput, seekStep = 10): KeyAction | null {
  const seek = (sign: 1 | -1): KeyAction => ({
    type: 'seek',
    offset: sign * (k.shiftKey ? 5 : k.ctrlKey ? 30 : seekStep),
  });
  // Alt and Meta combinations belong to the system; with Ctrl only the seek keys act.
  if (k.altKey || k.metaKey) return null;
  if (k.ctrlKey && !['ArrowLeft', 'ArrowRight', 'j', 'J', 'l', 'L'].includes(k.key)) return null;
  switch (k.key) {
    case 'ArrowLeft':
      return seek(-1);
    case 'ArrowRight':
      return seek(1);
    case 'ArrowUp':
      return { type: 'volume', step: VOLUME_STEP };
    case 'ArrowDown':
      return { type: 'volume', step: -VOLUME_STEP };
    case '[':
      return { type: 'speed', direction: -1 };
    case ']':
      return { type: 'speed', direction: 1 };
    case 'Escape':
      return { type: 'escape' };
  }
  switch (k.key.toLowerCase()) {
    case 'k':
      return { type: 'toggle' };
    case 'j':
      return seek(-1);
    case 'l':
      return seek(1);
    case 'm':
      return { type: 'mute' };
    case 'f':
      return { type: 'fullscreen' };
    case 'n':
      return { type: 'next' };
    case 'p':
      return { type: 'previous' };
    case 'e':
      return { type: 'episodes' };
    case 's':
      return { type: 'subtitle' };
    case 'a':
      return { type: 'audio' };
    case 'd':
      return { type: 'diagnostics' };
    case 'z':
      return { type: 'aspect' };
    case 'g':
      return { type: 'delay', delta: -0.1 };
    case 'h':
      return { type: 'delay', delta: 0.1 };
    case 'o':
      return { type: 'sources' };
  }
  return null;
}

export type PanelName =
  | 'episodes'
  | 'diagnostics'
  | 'sync'
  | 'online'
  | 'subtitles'
  | 'audio'
  | 'sources'
  | 'settings';

/** The panels Escape closes, first open one first. */
export const ESCAPE_ORDER: readonly PanelName[] = [
  'episodes',
  'diagnostics',
  'sync',
  'online',
  'subtitles',
  'audio',
  'sources',
  'settings',
];

export type EscapeOutcome = { close: PanelName } | { cancelCountdown: true } | { exitFullscreen: true } | { closePlayer: true };

export function escapeOutcome(open: ReadonlySet<PanelName>, countdown: boolean, fullscreen: boolean): EscapeOutcome {
  const panel = ESCAPE_ORDER.find((p) => open.has(p));
  if (panel) return { close: panel };
  if (countdown) return { cancelCountdown: true };
  if (fullscreen) return { exitFullscreen: true };
  return { closePlayer: true };
}

/** Panels opened from their buttons exclude each other. */
export const EXCLUSIVE_PANELS: readonly PanelName[] = ['episodes', 'sources', 'subtitles', 'audio', 'settings'];

/** Toggles a panel from its button: opening one of the exclusive five closes the other four. */
export function togglePanel(open: ReadonlySet<PanelName>, panel: PanelName): Set<PanelName> {
  const next = new Set(open);
  if (next.has(panel)) {
    next.delete(panel);
    return next;
  }
  if (EXCLUSIVE_PANELS.includes(panel)) for (const p of EXCLUSIVE_PANELS) next.delete(p);
  next.add(panel);
  return next;
}

export interface BoostTimers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface BoostActions {
  setSpeed(speed: number): void;
  togglePlay(): void;
  boostChanged(active: boolean): void;
}

/**
 * Space: a tap toggles play/pause, so it resumes a paused playback as well as pausing it (as the
 * Shortcuts table tells users); held for 250 ms while playing it plays at 2x until released, then
 * returns to the speed before. A paused playback only resumes on release, never boosts.
 *
 * Tap or hold is told by the key events' own times (`at`: when the key went down and up), not by
 * when the page gets to handle them: on a busy machine (the X11 window draws the video on the
 * same thread that hands keys to the page) the key-up of a quick tap can reach the page after the
 * boost timer fired. Such a tap still toggles, and the boost it started is taken back.
 */
export class SpaceBoost {
  private held = false;
  private boosted = false;
  private timer: unknown = null;
  private speedBefore = 1;
  private pressedAt = Number.NaN;
  private pressedWhilePlaying = false;

  constructor(
    private readonly timers: BoostTimers,
    private readonly actions: BoostActions,
  ) {}

  get active(): boolean {
    return this.boosted;
  }

  press(repeat: boolean, playing: boolean, speed: number, at: number = Number.NaN): void {
    // A repeat while held is the key still down; one without a press seen before starts a press.
    if (this.held) return;
    this.held = true;
    this.pressedAt = repeat ? Number.NaN : at;
    this.pressedWhilePlaying = playing;
    if (!playing) return;
    this.speedBefore = speed;
    this.timer = this.timers.setTimeout(() => {
      this.timer = null;
      this.actions.setSpeed(2);
      this.boosted = true;
      this.actions.boostChanged(true);
    }, BOOST_DELAY_MS);
  }

  release(at: number = Number.NaN): void {
    this.cancelTimer();
    if (!this.held) return;
    this.held = false;
    const heldFor = at - this.pressedAt;
    // Without usable times, what the timer saw decides, as it always did.
    const tap = Number.isFinite(heldFor) && heldFor >= 0 ? heldFor < BOOST_DELAY_MS : !this.boosted;
    if (this.boosted) {
      this.boosted = false;
      this.actions.setSpeed(this.speedBefore);
      this.actions.boostChanged(false);
    }
    // A hold while playing only boosts (a hold the page saw too late to boost does nothing);
    // a tap, or any press while paused, toggles.
    if (tap || !this.pressedWhilePlaying) this.actions.togglePlay();
  }

  dispose(): void {
    this.cancelTimer();
  }

  private cancelTimer(): void {
    if (this.timer !== null) this.timers.clearTimeout(this.timer);
    this.timer = null;
  }
}
