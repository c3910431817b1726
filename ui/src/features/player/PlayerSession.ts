// The playback of one title in the player overlay: loads the current link with `player_load`,
// follows the "player://" events, resumes saved progress, fails over to the next mirror,
// switches episodes, looks up skip segments, runs the up-next countdown and saves progress.
//
// A plain class, so that it runs (and is tested) without React: the overlay subscribes to its
// state with `useSyncExternalStore`. The back end, timers, storage and dialogs are passed in.

import { call, on, type Commands, type Events } from '../../lib/commands';
import { usageEvents, type EventCatalogue } from '../../lib/analytics';
import type { Episode, ExtractorLink, LoadResponse, SkipTime, SubtitleTrack, WatchHistoryItem } from '../../lib/records';
import { preferredSubtitleLanguage, type PlayerTrack } from '../../lib/subtitleHelper';
import {
  applyVideoReady,
  beginLoad,
  canSaveProgress,
  currentSkipSegment,
  episodeKey,
  episodeList,
  failover,
  loadHeaders,
  loadStartTime,
  malIdOf,
  nearEndStarts,
  neighbours,
  newLoadTracker,
  nextSourceResumePoint,
  normalizeTracks,
  playerTitle,
  progressRow,
  resumeOnPosition,
  sameEpisode,
  savedResumePoint,
  selectedIds,
  shouldAutoSkip,
  skipLookupLength,
  type LoadTracker,
  type PlayerItem,
  type VideoReadyPayloadLike,
} from './playbackModel';

export interface PlayerOverlayProps {
  item: PlayerItem;
  episode: Episode;
  links: ExtractorLink[];
  allEpisodes?: Episode[] | null;
  mediaDetails?: LoadResponse | null;
  startTime?: number | null;
  onClose: () => void;
}

export type AnnouncementKind = 'play' | 'pause' | 'forward' | 'rewind' | 'speed' | 'volume' | 'aspect';

export interface Announcement {
  kind: AnnouncementKind;
  label: string;
  seq: number;
}

export interface PlaybackState {
  episode: Episode;
  links: ExtractorLink[];
  linkIndex: number;
  failed: number[];
  loadingEpisode: boolean;
  playing: boolean;
  ready: boolean;
  buffering: boolean;
  bufferingPercent: number;
  position: number;
  duration: number;
  cacheTime: number;
  subDelay: number;
  speed: number;
  tracks: PlayerTrack[];
  aid: number;
  sid: number;
  onlineSubs: SubtitleTrack[];
  skips: SkipTime[];
  currentSkip: SkipTime | null;
  resumePoint: number;
  resumePending: boolean;
  resumeInFlight: boolean;
  countdown: number | null;
  /** The shown episode played to its end and nothing has loaded since. */
  ended: boolean;
  fatal: { message: string; reason: string } | null;
  notice: string | null;
  announcement: Announcement | null;
  autoSub: boolean;
  autoAudio: boolean;
  preferredSubLang: string;
  autoSkip: boolean;
}

/** The back end as the session uses it: the typed commands and events. */
export interface PlayerBackend {
  call<K extends keyof Commands>(cmd: K, args: Commands[K]['args']): Promise<Commands[K]['result']>;
  on<K extends keyof Events>(event: K, handler: (payload: Events[K]) => void): Promise<() => void>;
}

export interface SessionTimers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

export type PreferenceStorage = Pick<Storage, 'getItem' | 'setItem'>;

export interface SessionDeps {
  backend: PlayerBackend;
  timers: SessionTimers;
  storage: PreferenceStorage | null;
  alert: (message: string) => void;
  now: () => number;
  /** Tells the other screens that watch progress changed. */
  progressSaved: () => void;
  events: Pick<EventCatalogue, 'playerView' | 'videoError' | 'videoEnded'>;
  log: Pick<Console, 'log' | 'error' | 'warn'>;
}

/** The player controls every session starts with (volume 0..1, panscan 0 = fit, delay in seconds). */
export const INITIAL_CONTROLS = { volume: 1, muted: false, speed: 1, panscan: 0, subDelay: 0 } as const;

/** The settings that steer a session (from the settings screen). */
export interface PlayerPreferences {
  /** Off: no up-next countdown, neither near the end nor after it. */
  autoplayNext: boolean;
  /** Off: skip segments are never looked up. */
  animeSkip: boolean;
  /** The default subtitle language; empty: the player's own stored preference. */
  subtitleLanguage: string;
  /** Seconds that the plain seek keys jump. */
  seekStep: number;
}

export const DEFAULT_SEEK_STEP = 10;

export const PROGRESS_SAVED_EVENT = 'reelharbour-watch-progress-saved';
export const PROGRESS_INTERVAL_MS = 5000;
export const ANNOUNCEMENT_MS = 650;
export const NOTICE_MS = 4000;
/** A load that shows no picture within this time counts as a failed source. */
export const FIRST_FRAME_BOUND_MS = 20000;
export const NO_PICTURE_REASON = `No picture within ${FIRST_FRAME_BOUND_MS / 1000} s`;

export const bridgeBackend: PlayerBackend = { call, on };

function pageStorage(): PreferenceStorage | null {
  try {
    return typeof window === 'undefined' ? null : window.localStorage;
  } catch {
    return null;
  }
}

export function defaultDeps(): SessionDeps {
  return {
    backend: bridgeBackend,
    timers: {
      setTimeout: (fn, ms) => setTimeout(fn, ms),
      clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
      setInterval: (fn, ms) => setInterval(fn, ms),
      clearInterval: (h) => clearInterval(h as ReturnType<typeof setInterval>),
    },
    storage: pageStorage(),
    alert: (message) => {
      if (typeof window !== 'undefined') window.alert(message);
    },
    now: () => Date.now(),
    progressSaved: () => {
      if (typeof window !== 'undefined') window.dispatchEvent(new Event(PROGRESS_SAVED_EVENT));
    },
    events: usageEvents,
    log: console,
  };
}

function readPref(storage: PreferenceStorage | null, key: string): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

const isNumber = (v: unknown): v is number => typeof v === 'number' && !Number.isNaN(v);

/** What a load reports about its own playback: ignored once the load was given up. */
const ABANDONED_LOAD_EVENTS: ReadonlySet<string> = new Set([
  'player://time-pos',
  'player://duration',
  'player://paused-for-cache',
  'player://buffering-percent',
  'player://video-ready',
  'player://track-list',
  'player://cache-time',
  'player://file-loaded',
  'player://error',
  'player://ended',
]);

const PLAYER_EVENTS = [
  'player://time-pos',
  'player://duration',
  'player://paused',
  'player://paused-for-cache',
  'player://buffering-percent',
  'player://video-ready',
  'player://track-list',
  'player://aid',
  'player://sid',
  'player://speed',
  'player://cache-time',
  'player://sub-delay',
  'player://file-loaded',
  'player://error',
  'player://ended',
] as const;

export class PlayerSession {
  private state: PlaybackState;
  private readonly listeners = new Set<() => void>();
  private readonly episodes: readonly Episode[];
  private tracker: LoadTracker = newLoadTracker();
  private lastUrl: string | null = null;
  private loadSeq = 0;
  private resumeSeq = 0;
  private skipSeq = 0;
  private announceSeq = 0;
  private unlistens: (() => void)[] = [];
  private started = false;
  private disposed = false;
  private closed = false;
  private progressTimer: unknown = null;
  private countdownTimer: unknown = null;
  private announceTimer: unknown = null;
  private noticeTimer: unknown = null;
  private frameTimer: unknown = null;
  /** Whether the current load has shown its first frame ("player://video-ready" for it). */
  private frameShown = false;
  /**
   * Set when the first-frame bound gave up the last source and the player was stopped: what
   * that load still reports (a late frame, its clock, its end) belongs to nothing shown.
   */
  private abandoned = false;
  /**
   * Set by "Retry Mirror 1" for the pass it starts: the viewer asked for the mirrors again, so
   * the last one left of that pass waits for its picture rather than giving up on the clock.
   * The pass ends when one of its mirrors shows a frame, when every mirror failed, or when
   * another episode loads; a later failure starts an automatic pass, bounded throughout.
   */
  private retrying = false;
  private countdownCancelledFor: string | null = null;
  private dismissedSkip: SkipTime | null = null;
  private prefs: Omit<PlayerPreferences, 'subtitleLanguage'> = { autoplayNext: true, animeSkip: true, seekStep: DEFAULT_SEEK_STEP };

  constructor(
    private readonly props: PlayerOverlayProps,
    private readonly deps: SessionDeps = defaultDeps(),
  ) {
    const startTime = props.startTime ?? 0;
    const storage = deps.storage;
    this.episodes = episodeList(props.episode, props.allEpisodes, props.mediaDetails);
    this.state = {
      episode: props.episode,
      links: props.links,
      linkIndex: 0,
      failed: [],
      loadingEpisode: false,
      playing: true,
      ready: false,
      buffering: true,
      bufferingPercent: 0,
      position: 0,
      duration: 0,
      cacheTime: 0,
      subDelay: INITIAL_CONTROLS.subDelay,
      speed: INITIAL_CONTROLS.speed,
      tracks: [],
      aid: 0,
      sid: 0,
      onlineSubs: [],
      skips: [],
      currentSkip: null,
      resumePoint: startTime,
      resumePending: startTime > 2,
      resumeInFlight: false,
      countdown: null,
      ended: false,
      fatal: null,
      notice: null,
      announcement: null,
      autoSub: readPref(storage, 'player_auto_sub') !== 'false',
      autoAudio: readPref(storage, 'player_auto_audio') !== 'false',
      preferredSubLang: readPref(storage, 'player_preferred_sub_lang') || 'en',
      autoSkip: readPref(storage, 'player_auto_skip_intro') === 'true',
    };
  }

  // ── State access ──────────────────────────────────────────────────────────────────────────

  getState = (): PlaybackState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private set(patch: Partial<PlaybackState>): void {
    if (this.disposed) return;
    this.state = { ...this.state, ...patch };
    for (const l of this.listeners) l();
  }

  get item(): PlayerItem {
    return this.props.item;
  }

  get mediaDetails(): LoadResponse | null | undefined {
    return this.props.mediaDetails;
  }

  get episodeList(): readonly Episode[] {
    return this.episodes;
  }

  get multiEpisode(): boolean {
    return this.episodes.length > 1;
  }

  neighbours() {
    return neighbours(this.episodes, this.state.episode);
  }

  currentLink(): ExtractorLink | undefined {
    const { links, linkIndex } = this.state;
    return links[linkIndex] ?? links[0];
  }

  /** Solid mode: black while there is no picture to show. */
  solid(): boolean {
    const s = this.state;
    return !s.ready || s.fatal !== null || s.loadingEpisode;
  }

  // ── Life cycle ───────────────────────────────────────────────────────────────────────────

  /** Sends the render settings; the overlay calls it before `start` and on every change. */
  applyRenderSettings(hwdec: string | undefined, profile: string | undefined, gpu: boolean | undefined): void {
    const logged = (cmd: string) => (e: unknown) => this.deps.log.error(`Failed to ${cmd}:`, e);
    const b = this.deps.backend;
    if (hwdec) void b.call('player_set_hwdec', { mode: hwdec }).catch(logged('player_set_hwdec'));
    if (profile) void b.call('player_set_render_profile', { profile }).catch(logged('player_set_render_profile'));
    if (gpu !== undefined) {
      void b.call('player_set_gpu_video_processing', { enabled: gpu }).catch(logged('player_set_gpu_video_processing'));
    }
  }

  /** Takes the settings that steer the session; the overlay calls it before `start`. */
  applyPreferences(p: PlayerPreferences): void {
    const step = Number(p.seekStep);
    this.prefs = {
      autoplayNext: p.autoplayNext !== false,
      animeSkip: p.animeSkip !== false,
      seekStep: Number.isFinite(step) && step > 0 ? step : DEFAULT_SEEK_STEP,
    };
    const preferredSubLang = preferredSubtitleLanguage(p.subtitleLanguage, readPref(this.deps.storage, 'player_preferred_sub_lang'));
    if (preferredSubLang !== this.state.preferredSubLang) this.set({ preferredSubLang });
  }

  /** Seconds that the plain seek keys jump. */
  get seekStep(): number {
    return this.prefs.seekStep;
  }

  start(): void {
    if (this.started || this.disposed) return;
    this.started = true;
    this.resetControls();
    this.deps.events.playerView(this.props.item, this.state.episode);
    if (!this.state.resumePending) this.lookUpResume(this.state.episode);
    this.lookUpSkips();
    // The first load waits for the subscriptions, so none of its events is missed.
    void this.subscribeEvents().then(() => {
      if (this.disposed) return;
      this.fetchTracks();
      this.loadCurrent(false);
    });
    this.progressTimer = this.deps.timers.setInterval(() => this.saveProgress(), PROGRESS_INTERVAL_MS);
  }

  /**
   * The one player keeps volume, mute, speed, aspect and subtitle delay from the previous title,
   * while the overlay's controls start from full volume, sound on, normal speed, fit and no delay:
   * every session sets those in the player before its first load, so what the controls show (and
   * what M or the arrow keys step from) is what the player does.
   */
  private resetControls(): void {
    const b = this.deps.backend;
    const logged = (cmd: string) => (e: unknown) => this.deps.log.error(`Failed to reset ${cmd}:`, e);
    const { volume, muted, speed, panscan, subDelay } = INITIAL_CONTROLS;
    void b.call('player_set_volume', { volume: volume * 100 }).catch(logged('player_set_volume'));
    void b.call('player_set_mute', { muted }).catch(logged('player_set_mute'));
    void b.call('player_set_speed', { speed }).catch(logged('player_set_speed'));
    void b.call('player_set_panscan', { panscan }).catch(logged('player_set_panscan'));
    void b.call('player_set_subtitle_delay', { delay: subDelay }).catch(logged('player_set_subtitle_delay'));
  }

  /** Ends the session: saves the episode's progress once more and drops every subscription. */
  dispose(): void {
    if (this.disposed) return;
    if (!this.closed) this.saveProgress();
    this.disposed = true;
    for (const unlisten of this.unlistens) unlisten();
    this.unlistens = [];
    const t = this.deps.timers;
    t.clearInterval(this.progressTimer);
    t.clearInterval(this.countdownTimer);
    t.clearTimeout(this.announceTimer);
    t.clearTimeout(this.noticeTimer);
    t.clearTimeout(this.frameTimer);
    this.listeners.clear();
  }

  /** Saves progress, stops the player and hands control back to the frame. */
  close(): void {
    if (this.closed) return;
    this.saveProgress();
    this.closed = true;
    const done = () => this.props.onClose();
    this.deps.backend.call('player_stop', {}).then(done, done);
  }

  private subscribeEvents(): Promise<unknown> {
    return Promise.all(
      PLAYER_EVENTS.map((name) =>
        this.deps.backend
          .on(name, (payload: unknown) => {
            if (!this.disposed) this.onEvent(name, payload);
          })
          .then(
            (unlisten) => (this.disposed ? unlisten() : this.unlistens.push(unlisten)),
            (e: unknown) => this.deps.log.error(`Failed to listen to ${name}:`, e),
          ),
      ),
    );
  }

  private fetchTracks(): void {
    this.deps.backend.call('player_get_tracks', {}).then(
      (list) => this.applyTracks(list, false),
      () => {},
    );
  }

  // ── Events ───────────────────────────────────────────────────────────────────────────────

  onEvent(name: (typeof PLAYER_EVENTS)[number], payload: unknown): void {
    if (this.abandoned && ABANDONED_LOAD_EVENTS.has(name)) return;
    switch (name) {
      case 'player://time-pos':
        if (isNumber(payload)) this.onPosition(payload);
        return;
      case 'player://duration':
        if (isNumber(payload)) {
          const changed = payload !== this.state.duration;
          this.set({ duration: payload });
          if (changed) this.lookUpSkips();
        }
        return;
      case 'player://paused':
        if (typeof payload === 'boolean') this.set({ playing: !payload });
        return;
      case 'player://paused-for-cache':
        // The player's cache report follows the data, not the picture: until the first frame
        // has come, the overlay keeps showing that it is buffering.
        if (typeof payload === 'boolean') this.set({ buffering: payload || !this.frameShown });
        return;
      case 'player://buffering-percent':
        if (isNumber(payload)) this.set({ bufferingPercent: payload });
        return;
      case 'player://video-ready': {
        const p = (payload ?? {}) as VideoReadyPayloadLike;
        const { tracker, ready } = applyVideoReady(this.tracker, p);
        this.tracker = tracker;
        if (ready === true) this.showFirstFrame();
        else if (ready === false) this.set({ ready: false });
        return;
      }
      case 'player://track-list':
        this.applyTracks(payload, true);
        return;
      case 'player://aid':
        if (isNumber(payload)) this.set({ aid: payload });
        return;
      case 'player://sid':
        if (isNumber(payload)) this.set({ sid: payload });
        return;
      case 'player://speed':
        if (isNumber(payload)) this.set({ speed: payload });
        return;
      case 'player://cache-time':
        if (isNumber(payload)) this.set({ cacheTime: payload });
        return;
      case 'player://sub-delay':
        if (isNumber(payload)) this.set({ subDelay: payload });
        return;
      case 'player://file-loaded': {
        this.fetchTracks();
        const s = this.state;
        if (s.resumePending && s.resumePoint > 2) {
          this.deps.backend.call('player_seek', { position: s.resumePoint }).catch(() => {});
        }
        return;
      }
      case 'player://error': {
        const p = (payload ?? {}) as { reason?: unknown };
        const reason = typeof p.reason === 'string' && p.reason ? p.reason : 'Playback decoding error';
        this.deps.events.videoError(this.props.item, reason);
        this.deps.log.error('[PlayerOverlay] Native playback error received:', payload);
        this.set({ ready: false });
        this.failOver(reason);
        return;
      }
      case 'player://ended':
        this.deps.events.videoEnded(this.props.item, this.state.duration);
        this.set({ playing: false, ready: false, ended: true });
        if (this.neighbours().next) this.startCountdown(5);
        return;
    }
  }

  private onPosition(position: number): void {
    this.set({ position });
    this.checkResume(position);
    // The clock alone is no picture: a source that never delivers can still report a running
    // position. Before the load's first frame the overlay stays in its buffering state.
    if (position > 0.3 && this.frameShown) {
      if (!this.state.ready) this.set({ ready: true, buffering: false });
      else if (this.state.buffering) this.set({ buffering: false });
    }
    this.checkSkip();
    this.checkNearEnd();
  }

  private checkResume(position: number): void {
    const s = this.state;
    const action = resumeOnPosition(s, position);
    if (action === 'done') {
      this.set({ resumePending: false, resumeInFlight: false });
      this.announce('forward');
      this.deps.log.log(`[PlayerOverlay] Successfully resumed at ${position}s`);
    } else if (action === 'seek') {
      const point = s.resumePoint;
      const seq = this.resumeSeq;
      this.set({ resumeInFlight: true });
      this.deps.log.log(`[PlayerOverlay] Player started at ${position}s, seeking to resume point ${point}s`);
      this.deps.backend.call('player_seek', { position: point }).then(
        () =>
          this.deps.timers.setTimeout(() => {
            if (seq !== this.resumeSeq || !this.state.resumePending) return;
            this.set({ resumePending: false, resumeInFlight: false });
            this.announce('forward');
          }, 500),
        () => {
          if (seq === this.resumeSeq) this.set({ resumeInFlight: false });
        },
      );
    }
  }

  private applyTracks(payload: unknown, fromEvent: boolean): void {
    const tracks = normalizeTracks(payload);
    if (tracks.length === 0) return;
    const patch: Partial<PlaybackState> = { tracks };
    if (fromEvent) {
      const { aid, sid } = selectedIds(tracks);
      if (aid !== undefined) patch.aid = aid;
      if (sid !== undefined) patch.sid = sid;
    }
    this.set(patch);
  }

  // ── Loading and failover ─────────────────────────────────────────────────────────────────

  /**
   * Hands the current link to the player. `force` loads it even when it is the address last
   * loaded; `bounded` puts the load under the first-frame bound (failover to the next mirror),
   * which the last mirror of a pass the viewer retried by hand is not.
   */
  private loadCurrent(force: boolean, bounded = true): void {
    const link = this.currentLink();
    if (!link || !link.url) return;
    if (!force && link.url === this.lastUrl) return;
    this.lastUrl = link.url;
    this.abandoned = false;
    this.set({ fatal: null, ready: false, buffering: true, cacheTime: 0, ended: false });
    this.tracker = beginLoad(this.tracker);
    const seq = ++this.loadSeq;
    this.watchFirstFrame(seq, bounded);
    const startTime = loadStartTime(this.state.resumePoint);
    const args = {
      url: link.url,
      title: playerTitle(this.props.item, this.state.episode),
      headers: loadHeaders(link),
      startTime,
    };
    this.deps.log.log('[PlayerOverlay] Loading stream in native MPV:', link.url, 'resumeSec:', startTime);
    this.deps.backend.call('player_load', args).then(
      () => {
        // A load plays: it clears the player's pause, and when that was already off (after a
        // natural end, which shows the play control) the player reports no change of it.
        if (seq === this.loadSeq && !this.abandoned) this.set({ playing: true });
      },
      (e: unknown) => {
        this.deps.log.error('[PlayerOverlay] Failed to load stream in native MPV:', e);
        // A newer load has replaced this one; its own outcome decides.
        if (seq === this.loadSeq && !this.disposed) this.failOver(String(e));
      },
    );
  }

  /** The load's first frame: the picture shows, and the load is no longer on the clock. */
  private showFirstFrame(): void {
    this.frameShown = true;
    this.retrying = false;
    this.deps.timers.clearTimeout(this.frameTimer);
    this.frameTimer = null;
    this.set({ ready: true, buffering: false });
  }

  /**
   * Puts a load on the clock: one that shows no frame within the bound (a host that accepts and
   * never answers, or never answers at all) fails over as a failed load does, and the next
   * source resumes at the position reached.
   */
  private watchFirstFrame(seq: number, bounded: boolean): void {
    const t = this.deps.timers;
    this.frameShown = false;
    t.clearTimeout(this.frameTimer);
    this.frameTimer = null;
    if (!bounded) return;
    this.frameTimer = t.setTimeout(() => {
      this.frameTimer = null;
      if (seq !== this.loadSeq || this.disposed || this.closed || this.frameShown || this.state.fatal) return;
      this.deps.log.error(`[PlayerOverlay] ${NO_PICTURE_REASON}: the source counts as failed`);
      this.failOver(NO_PICTURE_REASON);
      if (seq === this.loadSeq) this.abandonLoad();
    }, FIRST_FRAME_BOUND_MS);
  }

  /**
   * The bound gave up the last source and nothing replaces it: the player still loads it, and
   * a frame that came late would play behind the error card. The player stops, and the load's
   * own reports are ignored until the next load.
   */
  private abandonLoad(): void {
    this.abandoned = true;
    this.set({ playing: false, buffering: false });
    this.deps.backend.call('player_stop', {}).catch((e: unknown) => this.deps.log.error('Failed to stop the player:', e));
  }

  private failOver(reason: string): void {
    const s = this.state;
    const r = failover(s.links, s.failed, s.linkIndex, reason);
    if (r.next === null) {
      this.retrying = false;
      this.set({ failed: r.failed, fatal: r.fatal });
      return;
    }
    this.set({ failed: r.failed, linkIndex: r.next });
    this.showNotice(r.notice ?? '');
    this.keepPositionForNextSource();
    // Providers list one address under several names (with their own headers): the switch
    // loads it again under a new bound rather than waiting on nothing.
    this.loadCurrent(true, !this.retrying || this.untriedBesidesCurrent());
  }

  /** Whether a link other than the current one has not failed yet. */
  private untriedBesidesCurrent(): boolean {
    const { links, failed, linkIndex } = this.state;
    return links.some((_, i) => i !== linkIndex && !failed.includes(i));
  }

  /**
   * "Retry Mirror 1": every mirror is untried again and the first one loads afresh. While
   * another mirror is still untried the first frame is on the clock as on the first pass, so a
   * silent mirror gives way to the next; the last one of the pass (or a lone one) was asked for
   * by the viewer and waits for its first frame as long as the player stays open.
   */
  retry(): void {
    this.retrying = true;
    this.set({ failed: [], linkIndex: 0, fatal: null });
    this.keepPositionForNextSource();
    this.loadCurrent(true, this.untriedBesidesCurrent());
  }

  /**
   * Whether play now starts the ended episode again: it ended and nothing comes after it. While
   * the up-next countdown runs or the next episode's links load, the next episode comes, and
   * play does nothing (there is nothing to pause or resume).
   */
  private canPlayAgain(): boolean {
    const s = this.state;
    return s.ended && s.countdown === null && !s.loadingEpisode && !this.disposed && !this.closed;
  }

  /**
   * Play once the shown episode has ended and nothing comes next: the player let go of the file
   * at its end, so the episode loads again and plays from its beginning. Its end is saved first
   * (the episode counts as watched until it is played again), and the resume point is cleared,
   * so the load neither starts nor seeks near the end. Answers whether it loaded.
   */
  playAgain(): boolean {
    if (!this.canPlayAgain()) return false;
    this.saveProgress();
    this.resumeSeq++;
    this.set({ position: 0, resumePoint: 0, resumePending: false, resumeInFlight: false });
    this.loadCurrent(true);
    return true;
  }

  /** Makes a link of the list the current one (the sources menu). */
  chooseLink(index: number): void {
    if (index < 0 || index >= this.state.links.length) return;
    this.set({ linkIndex: index });
    this.keepPositionForNextSource();
    this.loadCurrent(false);
  }

  /**
   * Another source of the same episode goes on from where this one got to: the position
   * reached becomes the resume point of the next load. A resume point not reached yet (the
   * source died before it got there) stays as it is.
   */
  private keepPositionForNextSource(): void {
    const s = this.state;
    const point = nextSourceResumePoint(s, s.position);
    if (point === null) return;
    this.resumeSeq++; // a saved-progress answer still on its way is older than this
    this.set({ resumePoint: point, resumePending: true, resumeInFlight: false });
  }

  private showNotice(text: string): void {
    const t = this.deps.timers;
    t.clearTimeout(this.noticeTimer);
    this.set({ notice: text });
    this.noticeTimer = t.setTimeout(() => this.set({ notice: null }), NOTICE_MS);
  }

  /** Shows a centre announcement; a newer one replaces it, and it goes after 650 ms. */
  announce(kind: AnnouncementKind, label = ''): void {
    const seq = ++this.announceSeq;
    const t = this.deps.timers;
    t.clearTimeout(this.announceTimer);
    this.set({ announcement: { kind, label, seq } });
    this.announceTimer = t.setTimeout(() => {
      if (this.state.announcement?.seq === seq) this.set({ announcement: null });
    }, ANNOUNCEMENT_MS);
  }

  // ── Episodes ─────────────────────────────────────────────────────────────────────────────

  /** Switches to another episode; answers once its links arrived or failed. */
  async chooseEpisode(e: Episode): Promise<void> {
    if (sameEpisode(e, this.state.episode)) return;
    this.stopCountdown();
    this.set({ loadingEpisode: true });
    try {
      const links = (await this.deps.backend.call('load_links', {
        provider: this.props.item.api_name ?? '',
        data: e.data,
      })) as ExtractorLink[] | null;
      if (this.disposed) return;
      if (!Array.isArray(links) || links.length === 0) {
        this.deps.alert(`No stream links found for Episode ${e.episode}`);
        return;
      }
      this.switchEpisode(e, links);
    } catch (error) {
      this.deps.log.error('[PlayerOverlay] Failed to load episode:', error);
      this.deps.alert(`Error loading Episode ${e.episode}: ${String(error)}`);
    } finally {
      this.set({ loadingEpisode: false });
    }
  }

  private switchEpisode(e: Episode, links: ExtractorLink[]): void {
    this.saveProgress();
    const start = this.props.startTime ?? 0;
    const resumeFromStart = sameEpisode(e, this.props.episode) && start > 2;
    this.resumeSeq++;
    this.skipSeq++;
    this.dismissedSkip = null;
    this.countdownCancelledFor = null;
    this.retrying = false;
    this.set({
      episode: e,
      links,
      linkIndex: 0,
      failed: [],
      position: 0,
      duration: 0,
      ready: false,
      buffering: true,
      // Segments of the episode left behind must not skip parts of this one.
      skips: [],
      currentSkip: null,
      resumePoint: resumeFromStart ? start : 0,
      resumePending: resumeFromStart,
      resumeInFlight: false,
    });
    this.deps.events.playerView(this.props.item, e);
    if (!resumeFromStart) this.lookUpResume(e);
    this.loadCurrent(false);
    this.lookUpSkips();
  }

  private lookUpResume(e: Episode): void {
    const seq = ++this.resumeSeq;
    this.deps.backend.call('get_media_watch_history', { mediaId: this.props.item.url ?? '' }).then(
      (history) => {
        if (seq !== this.resumeSeq || this.disposed) return;
        const point = savedResumePoint(Array.isArray(history) ? (history as WatchHistoryItem[]) : [], e);
        if (point === null) {
          this.set({ resumePoint: 0, resumePending: false });
          return;
        }
        this.deps.log.log(`[PlayerOverlay] Found saved progress for S${e.season ?? 1}E${e.episode}: ${point}s`);
        this.set({ resumePoint: point, resumePending: true, resumeInFlight: false });
      },
      (error: unknown) => this.deps.log.error('[PlayerOverlay] Failed to fetch watch history for resume:', error),
    );
  }

  private lookUpSkips(): void {
    if (!this.prefs.animeSkip) return;
    const malId = malIdOf(this.props.mediaDetails);
    if (malId === null) return;
    const seq = ++this.skipSeq;
    const s = this.state;
    this.deps.backend
      .call('get_anime_skip', { malId, episodeNum: s.episode.episode, episodeLength: skipLookupLength(s.duration) })
      .then(
        (answer) => {
          if (seq !== this.skipSeq || this.disposed || !Array.isArray(answer)) return;
          this.set({ skips: answer as SkipTime[] });
          this.checkSkip();
        },
        (error: unknown) => this.deps.log.error('AniSkip fetch error:', error),
      );
  }

  // ── Skip segments ────────────────────────────────────────────────────────────────────────

  private checkSkip(): void {
    const s = this.state;
    const segment = currentSkipSegment(s.skips, s.position);
    if (segment !== this.dismissedSkip) this.dismissedSkip = null;
    if (segment && segment === this.dismissedSkip) {
      if (s.currentSkip) this.set({ currentSkip: null });
      return;
    }
    if (segment && shouldAutoSkip(segment, s.position, s.autoSkip)) {
      this.skipSegment(segment);
      return;
    }
    if (segment !== s.currentSkip) this.set({ currentSkip: segment });
  }

  /** Jumps over a segment (the pill button, or auto-skip). */
  skipSegment(segment: SkipTime | null = this.state.currentSkip): void {
    if (!segment) return;
    this.dismissedSkip = segment;
    this.deps.backend.call('player_seek', { position: segment.end }).catch(() => {});
    this.announce('forward');
    this.set({ currentSkip: null });
  }

  setAutoSkip(on: boolean): void {
    try {
      this.deps.storage?.setItem('player_auto_skip_intro', on ? 'true' : 'false');
    } catch {
      // The choice still holds for this session.
    }
    this.set({ autoSkip: on });
    this.checkSkip();
  }

  // ── Up next ──────────────────────────────────────────────────────────────────────────────

  private checkNearEnd(): void {
    const s = this.state;
    const starts = nearEndStarts({
      duration: s.duration,
      position: s.position,
      hasNext: this.neighbours().next !== null,
      countdownRunning: s.countdown !== null,
      loadingEpisode: s.loadingEpisode,
      cancelledForShown: this.countdownCancelledFor === episodeKey(s.episode),
    });
    if (starts) this.startCountdown(6);
  }

  private startCountdown(from: number): void {
    if (!this.prefs.autoplayNext) return;
    this.stopCountdown();
    this.set({ countdown: from });
    this.countdownTimer = this.deps.timers.setInterval(() => {
      const n = (this.state.countdown ?? 1) - 1;
      if (n > 0) {
        this.set({ countdown: n });
        return;
      }
      this.stopCountdown();
      const next = this.neighbours().next;
      if (next) void this.chooseEpisode(next);
    }, 1000);
  }

  private stopCountdown(): void {
    this.deps.timers.clearInterval(this.countdownTimer);
    this.countdownTimer = null;
    if (this.state.countdown !== null) this.set({ countdown: null });
  }

  /** The card's "Cancel": no near-end countdown again for this episode. */
  cancelCountdown(): void {
    this.stopCountdown();
    this.countdownCancelledFor = episodeKey(this.state.episode);
  }

  // ── Progress ─────────────────────────────────────────────────────────────────────────────

  private saveProgress(): void {
    if (this.disposed || this.closed) return;
    const s = this.state;
    if (!canSaveProgress(s, s.position, s.duration)) return;
    const item = progressRow(this.props.item, s.episode, s.position, s.duration, this.deps.now());
    this.deps.backend.call('save_watch_progress', { item }).then(
      () => this.deps.progressSaved(),
      () => {},
    );
  }

  // ── Changes made by the controls ─────────────────────────────────────────────────────────

  update(patch: Partial<Pick<PlaybackState, 'playing' | 'position' | 'speed' | 'subDelay' | 'aid' | 'sid'>>): void {
    this.set(patch);
  }

  setAutoSub(on: boolean): void {
    try {
      this.deps.storage?.setItem('player_auto_sub', on ? 'true' : 'false');
    } catch {
      // Kept for this session only.
    }
    this.set({ autoSub: on });
  }

  setAutoAudio(on: boolean): void {
    try {
      this.deps.storage?.setItem('player_auto_audio', on ? 'true' : 'false');
    } catch {
      // Kept for this session only.
    }
    this.set({ autoAudio: on });
  }

  addOnlineSubtitle(track: SubtitleTrack): void {
    this.set({ onlineSubs: [...this.state.onlineSubs, track] });
  }

  /** Issues a control command whose failure does not matter. */
  command<K extends keyof Commands>(cmd: K, args: Commands[K]['args']): Promise<Commands[K]['result'] | undefined> {
    return this.deps.backend.call(cmd, args).catch(() => undefined);
  }

  /** Issues a command and lets the caller see a failure. */
  request<K extends keyof Commands>(cmd: K, args: Commands[K]['args']): Promise<Commands[K]['result']> {
    return this.deps.backend.call(cmd, args);
  }
}
