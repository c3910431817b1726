import { describe, expect, it, vi } from 'vitest';
import { formatDelay, formatTime } from './playerTime';
import {
  applyVideoReady,
  beginLoad,
  canSaveProgress,
  currentSkipSegment,
  episodeList,
  failover,
  loadHeaders,
  loadStartTime,
  malIdOf,
  nearEndStarts,
  neighbours,
  newLoadTracker,
  normalizeTracks,
  playerTitle,
  progressRow,
  resumeOnPosition,
  savedResumePoint,
  selectedIds,
  shouldAutoSkip,
  skipLabel,
  upNextLine,
} from './playbackModel';
import {
  aspectLabel,
  audioMenu,
  diagnosticsRows,
  drawerEpisodes,
  drawerSeasons,
  episodeLine,
  escapeOutcome,
  keyAction,
  nextAudioId,
  nextPanscan,
  nextSubtitleId,
  sourceDetail,
  SpaceBoost,
  stepDelay,
  stepSpeed,
  stepVolume,
  subtitleMenu,
  timelineBars,
  togglePanel,
} from './controlsModel';

const ep = (episode, season = 1, name = null, extra = {}) => ({
  name,
  season,
  episode,
  data: `d${season}-${episode}`,
  poster_url: null,
  rating: null,
  description: null,
  release_date: null,
  dub_status: null,
  ...extra,
});

const history = (episode_num, season_num, position_ms, duration_ms, is_completed = false) => ({
  id: 1,
  media_id: 'm',
  provider_id: 'p',
  title: 't',
  poster_url: null,
  episode_num,
  season_num,
  episode_name: null,
  position_ms,
  duration_ms,
  last_watched_at: 0,
  is_completed,
});

describe('time texts', () => {
  it.each([
    [NaN, '0:00'],
    [Infinity, '0:00'],
    [0, '0:00'],
    [5.9, '0:05'],
    [65, '1:05'],
    [600, '10:00'],
    [3600, '1:00:00'],
    [3725.4, '1:02:05'],
  ])('formatTime(%s) = %s', (s, text) => expect(formatTime(s)).toBe(text));

  it('writes delays with two decimals and a plus only above zero', () => {
    expect(formatDelay(0)).toBe('0.00s');
    expect(formatDelay(0.5)).toBe('+0.50s');
    expect(formatDelay(-0.25)).toBe('-0.25s');
  });
});

describe('loading a link', () => {
  it('builds the player title with a middle dot', () => {
    expect(playerTitle({ name: 'Show' }, ep(3, 1, 'Pilot'))).toBe('Show · Pilot');
    expect(playerTitle({ name: 'Show' }, ep(3))).toBe('Show · Episode 3');
  });

  it('adds the referer unless a referer key is present, and sends null for no headers', () => {
    expect(loadHeaders({ referer: 'r', headers: { referer: 'x' } })).toEqual({ referer: 'x' });
    expect(loadHeaders({ referer: 'r', headers: { Origin: 'o' } })).toEqual({ Origin: 'o', Referer: 'r' });
    expect(loadHeaders({ referer: '', headers: undefined })).toBeNull();
    expect(loadHeaders({ referer: '', headers: {} })).toBeNull();
  });

  it('sends a start time only above 2 seconds', () => {
    expect(loadStartTime(2)).toBeNull();
    expect(loadStartTime(754.2)).toBe(754.2);
  });
});

describe('episodes', () => {
  it('takes allEpisodes, else the details, else the start episode', () => {
    const start = ep(1);
    expect(episodeList(start, [ep(1), ep(2)], null)).toHaveLength(2);
    expect(episodeList(start, [], { episodes: [ep(1), ep(2), ep(3)] })).toHaveLength(3);
    expect(episodeList(start, null, { episodes: [] })).toEqual([start]);
  });

  it('finds neighbours by season and number, absent season counting as 1', () => {
    const list = [ep(1, null), ep(2, 1), ep(3, 1)];
    expect(neighbours(list, ep(1, 1)).next?.episode).toBe(2);
    expect(neighbours(list, ep(1, 1)).previous).toBeNull();
    expect(neighbours(list, ep(3, 1)).next).toBeNull();
    expect(neighbours(list, ep(9, 1))).toEqual({ index: -1, previous: null, next: null });
  });

  it('writes the up-next line', () => {
    expect(upNextLine(ep(2, null, 'Two'))).toBe('S1:E2 - Two');
    expect(upNextLine(ep(4, 2))).toBe('S2:E4 - Episode 4');
  });
});

describe('resume', () => {
  it.each([
    ['3000 ms does not resume', [history(1, 1, 3000, 0)], null],
    ['3001 ms resumes', [history(1, 1, 3001, 0)], 3.001],
    ['95 % watched does not resume', [history(1, 1, 95000, 100000)], null],
    ['duration 0 resumes', [history(1, null, 60000, 0)], 60],
    ['completed does not resume', [history(1, 1, 60000, 0, true)], null],
    ['other episode is ignored', [history(2, 1, 60000, 0)], null],
  ])('%s', (_name, rows, point) => expect(savedResumePoint(rows, ep(1, null))).toBe(point));

  it('finishes near the point, seeks once from the start, and waits otherwise', () => {
    const r = { resumePoint: 754.2, resumePending: true, resumeInFlight: false };
    expect(resumeOnPosition(r, 751)).toBe('done');
    expect(resumeOnPosition(r, 900)).toBe('done');
    expect(resumeOnPosition(r, 0.5)).toBe('seek');
    expect(resumeOnPosition({ ...r, resumeInFlight: true }, 0.5)).toBe('none');
    expect(resumeOnPosition(r, 100)).toBe('none');
    expect(resumeOnPosition({ ...r, resumePending: false }, 0.5)).toBe('none');
  });

  it('saves progress only with known times and no pending resume', () => {
    const none = { resumePoint: 0, resumePending: false, resumeInFlight: false };
    expect(canSaveProgress(none, 10, 100)).toBe(true);
    expect(canSaveProgress(none, 0, 100)).toBe(false);
    expect(canSaveProgress(none, 10, 0)).toBe(false);
    expect(canSaveProgress({ ...none, resumePoint: 754, resumePending: true }, 10, 100)).toBe(false);
  });

  it('builds the progress row with truncated milliseconds', () => {
    const row = progressRow(
      { name: 'Show', url: 'u', api_name: 'P', poster_url: 'img' },
      ep(2, null, 'Two'),
      91.2345,
      100.0009,
      42,
    );
    expect(row).toEqual({
      media_id: 'u',
      provider_id: 'P',
      title: 'Show',
      poster_url: 'img',
      episode_num: 2,
      season_num: 1,
      episode_name: 'Two',
      position_ms: 91234,
      duration_ms: 100000,
      last_watched_at: 42,
      is_completed: true,
    });
  });
});

describe('mirror failover', () => {
  const links = [{ name: 'A' }, { name: 'B' }, { name: 'C' }];

  it('moves through the untried links in order, then gives up with the last reason', () => {
    const first = failover(links, [], 0, 'boom');
    expect(first.next).toBe(1);
    expect(first.notice).toBe("Mirror failed (boom). Auto-switching to 'B' (2/3)...");
    const second = failover(links, first.failed, 1, 'bang');
    expect(second.notice).toBe("Mirror failed (bang). Auto-switching to 'C' (3/3)...");
    const last = failover(links, second.failed, 2, 'last');
    expect(last.next).toBeNull();
    expect(last.fatal).toEqual({ message: 'All available stream mirrors failed to load.', reason: 'last' });
  });

  it('goes back to an earlier untried link', () => {
    expect(failover(links, [], 2, 'x').next).toBe(0);
  });
});

describe('video-ready matching by load id', () => {
  it('accepts ready only for the id announced after the load began', () => {
    let t = applyVideoReady(newLoadTracker(), { load_id: 4, ready: false }).tracker;
    t = beginLoad(t);
    // A late ready of the earlier load is not ours.
    let r = applyVideoReady(t, { load_id: 4, ready: true });
    expect(r.ready).toBeNull();
    r = applyVideoReady(r.tracker, { load_id: 5, ready: false });
    expect(r.ready).toBe(false);
    expect(r.tracker.expected).toBe(5);
    r = applyVideoReady(r.tracker, { ready: false });
    expect(r.ready).toBe(false);
    r = applyVideoReady(r.tracker, { load_id: 5, ready: true });
    expect(r.ready).toBe(true);
  });

  it('takes the newest id when loads follow each other', () => {
    let t = beginLoad(newLoadTracker());
    t = applyVideoReady(t, { load_id: 1, ready: false }).tracker;
    t = beginLoad(t);
    t = applyVideoReady(t, { load_id: 2, ready: false }).tracker;
    expect(applyVideoReady(t, { load_id: 1, ready: true }).ready).toBeNull();
    expect(applyVideoReady(t, { load_id: 2, ready: true }).ready).toBe(true);
  });

  it('accepts a newer id while its announcement has not been seen', () => {
    const t = beginLoad(applyVideoReady(newLoadTracker(), { load_id: 7, ready: true }).tracker);
    expect(applyVideoReady(t, { load_id: 8, ready: true }).ready).toBe(true);
    expect(applyVideoReady(t, { load_id: 7, ready: true }).ready).toBeNull();
  });
});

describe('tracks', () => {
  it('normalises the player list and reads the selected ids', () => {
    const tracks = normalizeTracks([
      { id: 1, type: 'audio', 'src-id': 3, lang: 'jpn', selected: true, 'audio-channels': 2, title: '' },
      { id: '2', type: 'sub', src_id: 4, lang: 'eng', codec: 'subrip', selected: true, default: true },
      { id: 3, type: 'sub' },
      7,
    ]);
    expect(tracks).toHaveLength(3);
    expect(tracks[0]).toMatchObject({ id: 1, src_id: 3, lang: 'jpn', audio_channels: 2, selected: true, default: false });
    expect(tracks[0].title).toBeUndefined();
    expect(tracks[1]).toMatchObject({ id: 2, src_id: 4, codec: 'subrip', default: true });
    expect(selectedIds(tracks)).toEqual({ aid: 1, sid: 2 });
    expect(normalizeTracks({ not: 'a list' })).toEqual([]);
  });

  it('cycles subtitles Off -> each track -> Off, and audio only with two tracks', () => {
    const subs = normalizeTracks([{ id: 1, type: 'sub' }, { id: 2, type: 'sub' }]);
    expect([nextSubtitleId(subs, 0), nextSubtitleId(subs, 1), nextSubtitleId(subs, 2), nextSubtitleId(subs, 9)]).toEqual([
      1, 2, 0, 0,
    ]);
    expect(nextSubtitleId([], 0)).toBeNull();
    const audio = normalizeTracks([{ id: 1, type: 'audio' }, { id: 2, type: 'audio' }]);
    expect([nextAudioId(audio, 1), nextAudioId(audio, 2), nextAudioId(audio, 5)]).toEqual([2, 1, 1]);
    expect(nextAudioId(audio.slice(0, 1), 1)).toBeNull();
  });

  it('builds the menus with their marks', () => {
    const subs = normalizeTracks([{ id: 1, type: 'sub', lang: 'eng' }]);
    const menu = subtitleMenu(subs, undefined, false, 0);
    expect(menu.map((e) => [e.label, e.detail, e.marked])).toEqual([
      ['Auto', 'Auto-select language', false],
      ['Off', 'Subtitles disabled', true],
      ['English', '', false],
    ]);
    const auto = subtitleMenu(subs, { track: subs[0], resolvedName: 'English' }, true, 1);
    expect(auto[0]).toMatchObject({ detail: 'Active: English', marked: true });
    expect(auto[2].marked).toBe(false);
    const audio = audioMenu(normalizeTracks([{ id: 4, type: 'audio' }]), undefined, false, 4);
    expect(audio.map((e) => [e.label, e.detail, e.marked])).toEqual([
      ['Auto', 'Auto-select audio', false],
      ['Audio Track #4', '', true],
    ]);
  });
});

describe('skip segments', () => {
  const op = { skip_type: 'op', start: 80, end: 170 };
  const ed = { skip_type: 'ed', start: 1300, end: 1390 };

  it('finds the segment, labels it, and auto-skips only with more than a second left', () => {
    expect(currentSkipSegment([op, ed], 100)).toBe(op);
    expect(currentSkipSegment([op, ed], 200)).toBeNull();
    expect(skipLabel(op)).toBe('Skip Opening');
    expect(skipLabel(ed)).toBe('Skip Ending');
    expect(shouldAutoSkip(op, 100, true)).toBe(true);
    expect(shouldAutoSkip(op, 169.5, true)).toBe(false);
    expect(shouldAutoSkip(op, 100, false)).toBe(false);
  });

  it('reads the MyAnimeList id from the sync ids', () => {
    expect(malIdOf({ sync_ids: { MAL: '21' } })).toBe(21);
    expect(malIdOf({ sync_ids: { anilist: '5', myanimelist: '30' } })).toBe(30);
    expect(malIdOf({ sync_ids: { mal: 'abc' } })).toBeNull();
    expect(malIdOf(null)).toBeNull();
  });
});

describe('up next', () => {
  const base = {
    duration: 1400,
    position: 1350,
    hasNext: true,
    countdownRunning: false,
    loadingEpisode: false,
    cancelledForShown: false,
  };
  it.each([
    ['near the end', base, true],
    ['short video', { ...base, duration: 60, position: 59 }, false],
    ['not near the end', { ...base, position: 1300 }, false],
    ['last episode', { ...base, hasNext: false }, false],
    ['cancelled before', { ...base, cancelledForShown: true }, false],
    ['already running', { ...base, countdownRunning: true }, false],
  ])('%s', (_n, input, starts) => expect(nearEndStarts(input)).toBe(starts));
});

describe('controls', () => {
  it('steps the volume within 0..1 on two decimals', () => {
    let v = stepVolume(0.95, 0.05);
    expect(v).toEqual({ volume: 1, label: '100%' });
    v = stepVolume(v.volume, 0.05);
    expect(v).toEqual({ volume: 1, label: '100%' });
    expect(stepVolume(0, -0.05)).toEqual({ volume: 0, label: '0%' });
    expect(stepVolume(0.1, 0.05).volume).toBe(0.15);
  });

  it('steps the speed only inside the list', () => {
    expect(stepSpeed(2, 1)).toBeNull();
    expect(stepSpeed(0.5, -1)).toBeNull();
    expect(stepSpeed(1.1, 1)).toBeNull();
    expect(stepSpeed(1, 1)).toBe(1.25);
    expect(stepSpeed(1, -1)).toBe(0.75);
  });

  it('cycles the aspect fit -> fill -> wide -> fit', () => {
    expect([nextPanscan(0), nextPanscan(1), nextPanscan(0.5), nextPanscan(0.3)]).toEqual([1, 0.5, 0, 0]);
    expect([aspectLabel(0), aspectLabel(1), aspectLabel(0.5)]).toEqual(['Fit (Keep Aspect)', 'Fill (Crop / Zoom)', 'Wide Fit']);
  });

  it('accumulates delay steps without drift', () => {
    let d = 0;
    for (let i = 0; i < 5; i++) d = stepDelay(d, 0.1);
    expect(formatDelay(d)).toBe('+0.50s');
    for (let i = 0; i < 3; i++) d = stepDelay(d, -0.05);
    expect(d).toBe(0.35);
  });

  it('maps keys, in either letter case, with Shift winning over Ctrl', () => {
    expect(keyAction({ key: 'ArrowLeft' })).toEqual({ type: 'seek', offset: -10 });
    expect(keyAction({ key: 'J', shiftKey: true, ctrlKey: true })).toEqual({ type: 'seek', offset: -5 });
    expect(keyAction({ key: 'l', ctrlKey: true })).toEqual({ type: 'seek', offset: 30 });
    // The plain seek keys follow the seek-step setting; Shift and Ctrl keep their fixed jumps.
    expect(keyAction({ key: 'ArrowRight' }, 25)).toEqual({ type: 'seek', offset: 25 });
    expect(keyAction({ key: 'ArrowLeft' }, 25)).toEqual({ type: 'seek', offset: -25 });
    expect(keyAction({ key: 'ArrowLeft', shiftKey: true }, 25)).toEqual({ type: 'seek', offset: -5 });
    expect(keyAction({ key: 'K' })).toEqual({ type: 'toggle' });
    expect(keyAction({ key: 'g' })).toEqual({ type: 'delay', delta: -0.1 });
    expect(keyAction({ key: ']' })).toEqual({ type: 'speed', direction: 1 });
    expect(keyAction({ key: 'f', ctrlKey: true })).toBeNull();
    expect(keyAction({ key: 'x' })).toBeNull();
  });

  it('closes panels on Escape in order, then the countdown, full screen and the player', () => {
    expect(escapeOutcome(new Set(['settings', 'sources']), true, true)).toEqual({ close: 'sources' });
    expect(escapeOutcome(new Set(['settings']), false, false)).toEqual({ close: 'settings' });
    expect(escapeOutcome(new Set(), true, true)).toEqual({ cancelCountdown: true });
    expect(escapeOutcome(new Set(), false, true)).toEqual({ exitFullscreen: true });
    expect(escapeOutcome(new Set(), false, false)).toEqual({ closePlayer: true });
  });

  it('opens the five button panels exclusively', () => {
    const open = togglePanel(new Set(['subtitles', 'diagnostics']), 'audio');
    expect([...open].sort()).toEqual(['audio', 'diagnostics']);
    expect([...togglePanel(open, 'audio')]).toEqual(['diagnostics']);
  });

  it('draws the timeline bars', () => {
    expect(timelineBars(10, 5, 0)).toEqual({ buffered: 0, played: 0 });
    expect(timelineBars(50, 10, 100)).toEqual({ buffered: 60, played: 50 });
    expect(timelineBars(95, 10, 100).buffered).toBe(100);
  });
});

describe('episode drawer', () => {
  const list = [ep(10, 1), ep(1, 1, 'Arrival'), ep(2, 1, 'The deep 1'), ep(100, 1), ep(1, 2), ep(19, 1)];

  it('lists the seasons ascending', () => {
    expect(drawerSeasons([ep(1, 2), ep(1, null), ep(2, 1)])).toEqual([1, 2]);
  });

  it('filters by number, "ep n" containment and name, sorted by number', () => {
    expect(drawerEpisodes(list, 1, '').map((e) => e.episode)).toEqual([1, 2, 10, 19, 100]);
    // Episode 2 passes through its name ("the deep 1" contains "ep 1").
    expect(drawerEpisodes(list, 1, ' EP 1 ').map((e) => e.episode)).toEqual([1, 2, 10, 19, 100]);
    expect(drawerEpisodes(list, 1, 'deep').map((e) => e.episode)).toEqual([2]);
    expect(drawerEpisodes(list, 1, '2').map((e) => e.episode)).toEqual([2]);
    expect(drawerEpisodes(list, 2, '')).toHaveLength(1);
  });
});

describe('texts', () => {
  it('writes the top bar episode line', () => {
    expect(episodeLine(ep(2, 1, 'Two'), { name: 'Mirror A' })).toBe('S1:Two (Ep 2) • Mirror A');
    expect(episodeLine(ep(2, null), undefined)).toBe('Episode 2 • Default Mirror');
  });

  it('writes the sources detail', () => {
    expect(sourceDetail({ quality: 'Quality1080p', is_m3u8: true })).toBe('1080p • HLS');
    expect(sourceDetail({ quality: 'Auto', is_m3u8: false })).toBe('Auto');
  });

  it('writes the diagnostics rows with fallbacks', () => {
    const rows = diagnosticsRows({
      codec: null,
      codec_profile: null,
      pixel_format: null,
      width: 1920,
      height: null,
      fps: 23.976,
      hwdec_configured: null,
      hwdec_current: 'no',
      video_output: null,
      mpv_version: null,
      ffmpeg_version: null,
      uma_detected: true,
      gpu_video_processing_supported: true,
      gpu_video_processing_enabled: false,
      display_hdr_active: false,
      recent_logs: [],
    });
    expect(Object.fromEntries(rows.map((r) => [r.label, r.value]))).toEqual({
      'Codec:': 'Detecting…',
      'Profile:': 'Unknown',
      'Resolution:': 'Detecting…',
      'FPS:': '23.98',
      'HW Decoder:': 'no (auto)',
      'Video Output:': 'libmpv (OpenGL)',
      'GPU Hardware:': 'Shared memory: integrated GPU or software renderer (Fast profile)',
      'Display Output:': 'SDR (Standard Dynamic Range)',
      'GPU Upscaling:': 'Not available on Linux',
      'MPV Core:': 'Embedded',
    });
    expect(rows.find((r) => r.label === 'HW Decoder:')?.tone).toBe('warn');
  });
});

describe('Space tap and hold', () => {
  function boost() {
    vi.useFakeTimers();
    const log = [];
    const space = new SpaceBoost(
      { setTimeout: (fn, ms) => setTimeout(fn, ms), clearTimeout: (h) => clearTimeout(h) },
      { setSpeed: (s) => log.push(`speed ${s}`), togglePlay: () => log.push('toggle'), boostChanged: (on) => log.push(`boost ${on}`) },
    );
    return { space, log };
  }

  it('toggles on a short tap, boosts to 2x on a hold and returns to the speed before', () => {
    const { space, log } = boost();
    space.press(false, true, 1.25);
    vi.advanceTimersByTime(200);
    space.release();
    expect(log).toEqual(['toggle']);
    log.length = 0;
    space.press(false, true, 1.25);
    vi.advanceTimersByTime(300);
    space.press(true, true, 2);
    space.release();
    expect(log).toEqual(['speed 2', 'boost true', 'speed 1.25', 'boost false']);
    vi.useRealTimers();
  });

  // The key's own times (down at 0, up at `up`) decide tap or hold, however late the page sees
  // the key-up (`seen`: when the release is handled, the boost timer having run until then).
  const timed = [
    { what: 'a tap seen at once toggles', up: 30, seen: 30, log: ['toggle'] },
    { what: 'a tap whose key-up comes late still toggles and takes the boost back', up: 30, seen: 400, log: ['speed 2', 'boost true', 'speed 1.25', 'boost false', 'toggle'] },
    { what: 'a tap just short of the hold toggles', up: 249, seen: 600, log: ['speed 2', 'boost true', 'speed 1.25', 'boost false', 'toggle'] },
    { what: 'a hold boosts and returns without a toggle', up: 400, seen: 400, log: ['speed 2', 'boost true', 'speed 1.25', 'boost false'] },
    { what: 'a hold the page saw too late to boost does nothing', up: 400, seen: 100, log: [] },
  ];
  for (const c of timed) {
    it(c.what, () => {
      const { space, log } = boost();
      space.press(false, true, 1.25, 1000);
      vi.advanceTimersByTime(c.seen);
      space.release(1000 + c.up);
      expect(log).toEqual(c.log);
      vi.useRealTimers();
    });
  }

  it('starts a press from a repeat when the first key-down never came, and ignores repeats while held', () => {
    const { space, log } = boost();
    space.press(true, true, 1);
    space.press(true, true, 1);
    vi.advanceTimersByTime(100);
    space.release(5000);
    expect(log).toEqual(['toggle']);
    vi.useRealTimers();
  });

  it('resumes a paused playback on release, however long it is held, and never boosts it', () => {
    const { space, log } = boost();
    space.press(false, false, 1);
    vi.advanceTimersByTime(500);
    space.press(true, false, 1);
    space.release();
    expect(log).toEqual(['toggle']);
    vi.useRealTimers();
  });
});
