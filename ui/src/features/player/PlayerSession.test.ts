import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { renderToStaticMarkup } from 'react-dom/server';
import { createElement } from 'react';
import { PlayerSession, PROGRESS_INTERVAL_MS } from './PlayerSession';
import { PlayerView } from './PlayerOverlay';

// An in-memory stand-in for the back end: records every command, answers from a table (a
// function answer may throw to reject), and lets a test emit "player://" events.
function fakeBackend(answers = {}) {
  const calls = [];
  const handlers = new Map();
  return {
    calls,
    answers,
    call(cmd, args) {
      calls.push([cmd, args]);
      const a = answers[cmd];
      return Promise.resolve().then(() => (typeof a === 'function' ? a(args) : (a ?? null)));
    },
    on(event, handler) {
      handlers.set(event, handler);
      return Promise.resolve(() => handlers.delete(event));
    },
    emit(event, payload) {
      handlers.get(event)?.(payload);
    },
    of(cmd) {
      return calls.filter((c) => c[0] === cmd).map((c) => c[1]);
    },
    names() {
      return calls.map((c) => c[0]);
    },
  };
}

const ep = (episode, name = null) => ({
  name,
  season: 1,
  episode,
  data: `data-${episode}`,
  poster_url: null,
  rating: null,
  description: null,
  release_date: null,
  dub_status: null,
});

const link = (name, url, extra = {}) => ({
  source: 'Src',
  name,
  url,
  referer: '',
  quality: 'Quality1080p',
  is_m3u8: true,
  is_dash: false,
  ...extra,
});

const item = { name: 'Show', url: 'media-1', api_name: 'Prov', tv_type: 'Anime', poster_url: 'p.jpg' };

function memoryStorage(initial = {}) {
  const data = new Map(Object.entries(initial));
  return { getItem: (k) => (data.has(k) ? data.get(k) : null), setItem: (k, v) => data.set(k, String(v)), data };
}

function setup({ props = {}, answers = {}, storage = memoryStorage() } = {}) {
  const backend = fakeBackend({ get_media_watch_history: [], ...answers });
  const alerts = [];
  const saved = [];
  const events = { playerView: vi.fn(), videoError: vi.fn(), videoEnded: vi.fn() };
  const onClose = vi.fn();
  const session = new PlayerSession(
    { item, episode: ep(1, 'One'), links: [link('Mirror A', 'https://a/x.m3u8')], onClose, ...props },
    {
      backend,
      timers: {
        setTimeout: (fn, ms) => setTimeout(fn, ms),
        clearTimeout: (h) => clearTimeout(h),
        setInterval: (fn, ms) => setInterval(fn, ms),
        clearInterval: (h) => clearInterval(h),
      },
      storage,
      alert: (m) => alerts.push(m),
      now: () => 1000,
      progressSaved: () => saved.push(true),
      events,
      log: { log: () => {}, error: () => {}, warn: () => {} },
    },
  );
  return { session, backend, alerts, saved, events, onClose, storage };
}

const flush = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('opening and loading', () => {
  it('sends the render settings first, then loads the link with title, headers and no start time', async () => {
    const { session, backend } = setup({
      props: { links: [link('Mirror A', 'https://a/x.m3u8', { referer: 'https://ref/' })] },
    });
    session.applyRenderSettings('auto', 'auto', false);
    session.start();
    await flush();
    const names = backend.names();
    expect(names.indexOf('player_set_hwdec')).toBeLessThan(names.indexOf('player_load'));
    expect(backend.of('player_load')).toEqual([
      { url: 'https://a/x.m3u8', title: 'Show · One', headers: { Referer: 'https://ref/' }, startTime: null },
    ]);
    expect(backend.of('get_media_watch_history')).toEqual([{ mediaId: 'media-1' }]);
    expect(backend.of('player_get_tracks')).toHaveLength(1);
    expect(session.solid()).toBe(true);
  });

  it('becomes ready on its own load id; a position above 0.3 counts only once a frame came', async () => {
    const { session, backend } = setup();
    session.start();
    await flush();
    backend.emit('player://time-pos', 0.31);
    expect(session.getState().ready).toBe(false);
    backend.emit('player://video-ready', { load_id: 3, ready: false });
    backend.emit('player://video-ready', { load_id: 2, ready: true });
    expect(session.getState().ready).toBe(false);
    backend.emit('player://video-ready', { load_id: 3, ready: true });
    expect(session.getState()).toMatchObject({ ready: true, buffering: false });
    expect(session.solid()).toBe(false);

    backend.emit('player://video-ready', { ready: false });
    backend.emit('player://time-pos', 0.2);
    expect(session.getState().ready).toBe(false);
    backend.emit('player://time-pos', 0.31);
    expect(session.getState().ready).toBe(true);
  });

  it('ignores numeric events whose payload is not a number', async () => {
    const { session, backend } = setup();
    session.start();
    await flush();
    backend.emit('player://duration', '12');
    backend.emit('player://speed', 'fast');
    expect(session.getState()).toMatchObject({ duration: 0, speed: 1 });
  });
});

describe('resume and progress', () => {
  it('resumes a start time above 2 without a lookup and saves only once resumed', async () => {
    const { session, backend, saved } = setup({ props: { startTime: 754.2 } });
    session.start();
    await flush();
    expect(backend.of('player_load')[0].startTime).toBe(754.2);
    expect(backend.of('get_media_watch_history')).toEqual([]);
    backend.emit('player://duration', 1400);
    backend.emit('player://time-pos', 3);
    await vi.advanceTimersByTimeAsync(5000);
    expect(backend.of('save_watch_progress')).toEqual([]);

    backend.emit('player://time-pos', 751);
    expect(session.getState().resumePending).toBe(false);
    expect(session.getState().announcement?.kind).toBe('forward');
    await vi.advanceTimersByTimeAsync(5000);
    const rows = backend.of('save_watch_progress');
    expect(rows).toHaveLength(1);
    expect(rows[0].item).toMatchObject({ media_id: 'media-1', episode_num: 1, season_num: 1, position_ms: 751000, duration_ms: 1400000 });
    expect(saved).toHaveLength(1);
  });

  it('resumes saved progress: seeks on file-loaded and again when the player starts at 0', async () => {
    const { session, backend } = setup({
      answers: { get_media_watch_history: [{ ...ep(1), episode_num: 1, season_num: null, position_ms: 60000, duration_ms: 0, is_completed: false }] },
    });
    session.start();
    await flush();
    expect(session.getState()).toMatchObject({ resumePoint: 60, resumePending: true });
    backend.emit('player://file-loaded', null);
    await flush();
    expect(backend.of('player_seek')).toEqual([{ position: 60 }]);
    backend.emit('player://time-pos', 0.5);
    backend.emit('player://time-pos', 0.7);
    await flush();
    expect(backend.of('player_seek')).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(500);
    expect(session.getState().resumePending).toBe(false);
  });

  it('saves nothing before position and duration are known', async () => {
    const { session, backend } = setup();
    session.start();
    await vi.advanceTimersByTimeAsync(10000);
    backend.emit('player://time-pos', 5);
    await vi.advanceTimersByTimeAsync(5000);
    expect(backend.of('save_watch_progress')).toEqual([]);
  });
});

describe('mirror failover', () => {
  it('moves through the mirrors, shows the fatal card after the last and retries the first', async () => {
    const links = [link('A', 'https://a'), link('B', 'https://b'), link('C', 'https://c')];
    const { session, backend, events } = setup({
      props: { links },
      answers: {
        player_load: (args) => {
          if (args.url === 'https://a') throw 'Failed to load file in MPV: loading failed';
          return null;
        },
      },
    });
    session.start();
    await flush();
    expect(session.getState().notice).toBe(
      "Mirror failed (Failed to load file in MPV: loading failed). Auto-switching to 'B' (2/3)...",
    );
    expect(backend.of('player_load').map((a) => a.url)).toEqual(['https://a', 'https://b']);

    backend.emit('player://error', { message: 'm', reason: 'MPV EndFile reason: 4' });
    expect(events.videoError).toHaveBeenCalledWith(item, 'MPV EndFile reason: 4');
    expect(session.getState().notice).toContain("'C' (3/3)");
    await vi.advanceTimersByTimeAsync(4000);
    expect(session.getState().notice).toBeNull();

    backend.emit('player://error', {});
    expect(session.getState().fatal).toEqual({
      message: 'All available stream mirrors failed to load.',
      reason: 'Playback decoding error',
    });
    expect(session.solid()).toBe(true);

    backend.answers.player_load = null;
    session.retry();
    await flush();
    expect(backend.of('player_load').map((a) => a.url)).toEqual(['https://a', 'https://b', 'https://c', 'https://a']);
    expect(session.getState()).toMatchObject({ fatal: null, linkIndex: 0, failed: [] });
  });

  it('retries a single link even though it was the last one loaded', async () => {
    const { session, backend } = setup();
    session.start();
    await flush();
    backend.emit('player://error', { reason: 'x' });
    expect(session.getState().fatal?.reason).toBe('x');
    session.retry();
    await flush();
    expect(backend.of('player_load')).toHaveLength(2);
  });
});

describe('a source that gives no picture, and the move to another one', () => {
  it('shows the buffering state until the first frame, whatever the cache reports before it', async () => {
    const { session, backend } = setup();
    const render = () => renderToStaticMarkup(createElement(PlayerView, { session }));
    session.start();
    await flush();
    backend.emit('player://paused-for-cache', false);
    backend.emit('player://time-pos', 0);
    expect(session.getState()).toMatchObject({ ready: false, buffering: true });
    expect(render()).toContain('rh-player-spinner');

    // A running clock is no picture.
    backend.emit('player://time-pos', 1);
    backend.emit('player://time-pos', 2);
    expect(session.getState()).toMatchObject({ ready: false, buffering: true });
    expect(render()).toContain('rh-player-spinner');

    backend.emit('player://video-ready', { load_id: 1, ready: true });
    expect(session.getState()).toMatchObject({ ready: true, buffering: false });
    expect(render()).not.toContain('rh-player-spinner');
    backend.emit('player://paused-for-cache', true);
    expect(session.getState().buffering).toBe(true);
    backend.emit('player://paused-for-cache', false);
    expect(session.getState().buffering).toBe(false);
  });

  it('a source that gives no frame within 20 s fails over, resuming at the position reached', async () => {
    const links = [link('A', 'https://a'), link('B', 'https://b'), link('C', 'https://c')];
    const { session, backend } = setup({ props: { links } });
    const render = () => renderToStaticMarkup(createElement(PlayerView, { session }));
    session.start();
    await flush();
    backend.emit('player://video-ready', { load_id: 1, ready: true });
    backend.emit('player://duration', 1400);
    backend.emit('player://time-pos', 600);
    // A source that shows its picture is never put off by the bound.
    await vi.advanceTimersByTimeAsync(60000);
    expect(backend.of('player_load')).toHaveLength(1);

    backend.emit('player://error', { reason: 'MPV EndFile reason: 4' });
    await flush();
    // B's host never answers; its clock may run all the same.
    backend.emit('player://time-pos', 0.5);
    backend.emit('player://time-pos', 1.2);
    await vi.advanceTimersByTimeAsync(19900);
    expect(session.getState()).toMatchObject({ linkIndex: 1, ready: false, buffering: true });
    expect(render()).toContain('rh-player-spinner');
    expect(session.solid()).toBe(true);

    await vi.advanceTimersByTimeAsync(100);
    expect(session.getState().notice).toBe("Mirror failed (No picture within 20 s). Auto-switching to 'C' (3/3)...");
    expect(backend.of('player_load').map((a) => [a.url, a.startTime])).toEqual([
      ['https://a', null],
      ['https://b', 600],
      ['https://c', 600],
    ]);

    // The last one gives no frame either: the fatal card, and no further load.
    await vi.advanceTimersByTimeAsync(20000);
    expect(session.getState().fatal).toEqual({
      message: 'All available stream mirrors failed to load.',
      reason: 'No picture within 20 s',
    });
    await vi.advanceTimersByTimeAsync(60000);
    expect(backend.of('player_load')).toHaveLength(3);
  });

  it('gives up the last source by stopping the player: a frame that comes late plays nothing', async () => {
    const { session, backend } = setup({ props: { allEpisodes: [ep(1, 'One'), ep(2, 'Two')], startTime: 300 } });
    const render = () => renderToStaticMarkup(createElement(PlayerView, { session }));
    session.start();
    await flush();
    await vi.advanceTimersByTimeAsync(20000);
    expect(session.getState().fatal?.message).toBe('All available stream mirrors failed to load.');
    expect(backend.names().filter((n) => n === 'player_stop' || n === 'player_load')).toEqual(['player_load', 'player_stop']);

    // What the given-up load reports afterwards: its first frame, its clock, its end.
    const saves = backend.of('save_watch_progress').length;
    backend.emit('player://video-ready', { load_id: 1, ready: true });
    backend.emit('player://duration', 1400);
    backend.emit('player://time-pos', 305);
    backend.emit('player://ended', { reason: 'eof' });
    await vi.advanceTimersByTimeAsync(10000);
    expect(session.getState()).toMatchObject({ ready: false, position: 0, countdown: null, ended: false });
    expect(session.getState().fatal?.reason).toBe('No picture within 20 s');
    expect(session.solid()).toBe(true);
    expect(render()).toContain('rh-player-fatal');
    expect(backend.of('save_watch_progress')).toHaveLength(saves);
    expect(backend.of('load_links')).toEqual([]);
  });

  it('a source retried by hand waits for its first frame as long as the player is open', async () => {
    const { session, backend } = setup();
    const render = () => renderToStaticMarkup(createElement(PlayerView, { session }));
    session.start();
    await flush();
    await vi.advanceTimersByTimeAsync(20000);
    expect(session.getState().fatal).not.toBeNull();

    session.retry();
    await flush();
    expect(backend.of('player_load')).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(120000);
    expect(session.getState()).toMatchObject({ fatal: null, ready: false, buffering: true });
    expect(render()).toContain('rh-player-spinner');
    expect(backend.of('player_load')).toHaveLength(2);
    expect(backend.of('player_stop')).toHaveLength(1);

    // The slow source's frame comes at last, and plays.
    backend.emit('player://video-ready', { load_id: 2, ready: true });
    backend.emit('player://time-pos', 1);
    expect(session.getState()).toMatchObject({ ready: true, buffering: false, position: 1 });
    expect(session.solid()).toBe(false);
  });

  it('"Retry Mirror 1" gives a silent mirror up on the clock while another is untried; the last one waits', async () => {
    const links = [link('A', 'https://a'), link('B', 'https://b'), link('C', 'https://c')];
    const { session, backend } = setup({ props: { links } });
    const urls = () => backend.of('player_load').map((a) => a.url);
    session.start();
    await flush();
    // No mirror shows a picture on the first pass: the last one is given up too.
    await vi.advanceTimersByTimeAsync(60000);
    expect(session.getState().fatal?.reason).toBe('No picture within 20 s');
    expect(backend.of('player_stop')).toHaveLength(1);

    session.retry();
    await flush();
    await vi.advanceTimersByTimeAsync(19900);
    expect(urls()).toEqual(['https://a', 'https://b', 'https://c', 'https://a']);
    await vi.advanceTimersByTimeAsync(100);
    expect(session.getState().notice).toBe("Mirror failed (No picture within 20 s). Auto-switching to 'B' (2/3)...");
    await vi.advanceTimersByTimeAsync(20000);
    expect(urls()).toEqual(['https://a', 'https://b', 'https://c', 'https://a', 'https://b', 'https://c']);

    // The last mirror of the retried pass keeps waiting, in the buffering state, and then plays.
    await vi.advanceTimersByTimeAsync(120000);
    expect(session.getState()).toMatchObject({ fatal: null, linkIndex: 2, ready: false, buffering: true });
    expect(backend.of('player_load')).toHaveLength(6);
    expect(backend.of('player_stop')).toHaveLength(1);
    backend.emit('player://video-ready', { load_id: 6, ready: true });
    expect(session.getState()).toMatchObject({ ready: true, buffering: false });
  });

  it('once a retried mirror played, a later failure moves on under the bound: a silent last mirror ends on the card', async () => {
    const links = [link('A', 'https://a'), link('B', 'https://b')];
    const { session, backend } = setup({ props: { links } });
    session.start();
    await flush();
    await vi.advanceTimersByTimeAsync(40000);
    expect(session.getState().fatal?.reason).toBe('No picture within 20 s');

    // The retry's first mirror plays for a while, then fails; B stays silent.
    session.retry();
    await flush();
    backend.emit('player://video-ready', { load_id: 3, ready: true });
    backend.emit('player://duration', 1400);
    backend.emit('player://time-pos', 600);
    await vi.advanceTimersByTimeAsync(60000);
    backend.emit('player://error', { reason: 'MPV EndFile reason: 4' });
    await flush();
    expect(backend.of('player_load').map((a) => [a.url, a.startTime])).toEqual([
      ['https://a', null],
      ['https://b', null],
      ['https://a', null],
      ['https://b', 600],
    ]);
    await vi.advanceTimersByTimeAsync(19900);
    expect(session.getState()).toMatchObject({ fatal: null, buffering: true });
    await vi.advanceTimersByTimeAsync(100);
    expect(session.getState().fatal).toEqual({
      message: 'All available stream mirrors failed to load.',
      reason: 'No picture within 20 s',
    });
    expect(backend.of('player_stop')).toHaveLength(2);
  });

  it('two links of one address: the switch loads it again under a new bound, then the error card', async () => {
    const links = [link('A', 'https://same/x.m3u8'), link('B', 'https://same/x.m3u8', { referer: 'https://b/' })];
    const { session, backend } = setup({ props: { links } });
    session.start();
    await flush();
    await vi.advanceTimersByTimeAsync(20000);
    expect(session.getState().notice).toBe("Mirror failed (No picture within 20 s). Auto-switching to 'B' (2/2)...");
    expect(backend.of('player_load').map((a) => [a.url, a.headers])).toEqual([
      ['https://same/x.m3u8', null],
      ['https://same/x.m3u8', { Referer: 'https://b/' }],
    ]);
    expect(session.getState()).toMatchObject({ linkIndex: 1, buffering: true, fatal: null });

    await vi.advanceTimersByTimeAsync(20000);
    expect(session.getState().fatal).toEqual({
      message: 'All available stream mirrors failed to load.',
      reason: 'No picture within 20 s',
    });
    expect(backend.of('player_stop')).toHaveLength(1);
  });

  // Each case plays the first of two links to `reached` (with an optional resume point), then
  // moves to the second; the second load's start time is the expected one.
  const cases = [
    { what: 'a failure after playing resumes at the position reached', reached: 600, move: 'error', start: 600 },
    { what: 'a load refused at once starts at the beginning', reached: 0, move: 'refused', start: null },
    { what: 'a dead source keeps the resume point it never reached', reached: 0, startTime: 754.2, move: 'error', start: 754.2 },
    { what: 'a failure after resuming goes on from the later position', reached: 800, startTime: 754.2, move: 'error', start: 800 },
    { what: 'the sources menu goes on from the position reached', reached: 300, move: 'menu', start: 300 },
    { what: 'the first 2 seconds are not worth resuming', reached: 1.5, move: 'error', start: null },
  ];
  for (const c of cases) {
    it(c.what, async () => {
      const links = [link('A', 'https://a'), link('B', 'https://b')];
      const { session, backend } = setup({
        props: { links, startTime: c.startTime ?? null },
        answers: {
          player_load: (args) => {
            if (c.move === 'refused' && args.url === 'https://a') throw 'Failed to load file in MPV: Raw(-13)';
            return null;
          },
        },
      });
      session.start();
      await flush();
      if (c.reached > 0) {
        backend.emit('player://duration', 1400);
        backend.emit('player://time-pos', c.reached);
      }
      if (c.move === 'error') backend.emit('player://error', { reason: 'MPV EndFile reason: 4' });
      if (c.move === 'menu') session.chooseLink(1);
      await flush();
      const loads = backend.of('player_load');
      expect(loads.map((a) => a.url)).toEqual(['https://a', 'https://b']);
      expect(loads[1].startTime).toBe(c.start);
      // Nothing earlier is saved over the position reached while the new source starts.
      const saves = backend.of('save_watch_progress').length;
      if (c.start !== null) {
        await vi.advanceTimersByTimeAsync(10000);
        expect(backend.of('save_watch_progress')).toHaveLength(saves);
      }
    });
  }
});

describe('episodes and up next', () => {
  const episodes = [ep(1, 'One'), ep(2, 'Two'), ep(3, 'Three')];

  it('switches episode: saves the one left, loads the new links without the old resume point', async () => {
    const { session, backend, events } = setup({
      props: { allEpisodes: episodes, startTime: 600 },
      answers: { load_links: [link('Ep2', 'https://e2')] },
    });
    session.start();
    await flush();
    backend.emit('player://duration', 1400);
    backend.emit('player://time-pos', 601);
    await session.chooseEpisode(episodes[1]);
    await flush();
    expect(backend.of('load_links')).toEqual([{ provider: 'Prov', data: 'data-2' }]);
    expect(backend.of('save_watch_progress')[0].item).toMatchObject({ episode_num: 1, position_ms: 601000 });
    expect(backend.of('player_load')[1]).toMatchObject({ url: 'https://e2', title: 'Show · Two', startTime: null });
    expect(session.getState()).toMatchObject({ position: 0, duration: 0, ready: false, loadingEpisode: false });
    expect(events.playerView).toHaveBeenCalledTimes(2);
  });

  it('keeps the episode and alerts when no links come back', async () => {
    const { session, alerts, backend } = setup({
      props: { allEpisodes: episodes },
      answers: {
        load_links: (args) => {
          if (args.data === 'data-3') throw 'engine down';
          return [];
        },
      },
    });
    session.start();
    await session.chooseEpisode(episodes[1]);
    await session.chooseEpisode(episodes[2]);
    expect(alerts).toEqual(['No stream links found for Episode 2', 'Error loading Episode 3: engine down']);
    expect(session.getState().episode.episode).toBe(1);
    expect(backend.of('player_load')).toHaveLength(1);
  });

  it('counts 5 down after the end and then plays the next episode', async () => {
    const { session, backend, events } = setup({
      props: { allEpisodes: episodes },
      answers: { load_links: [link('Ep2', 'https://e2')] },
    });
    session.start();
    await flush();
    backend.emit('player://duration', 1400.9);
    backend.emit('player://ended', { reason: 'eof' });
    expect(events.videoEnded).toHaveBeenCalledWith(item, 1400.9);
    const seen = [session.getState().countdown];
    for (let i = 0; i < 4; i++) {
      await vi.advanceTimersByTimeAsync(1000);
      seen.push(session.getState().countdown);
    }
    expect(seen).toEqual([5, 4, 3, 2, 1]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(backend.of('load_links')).toEqual([{ provider: 'Prov', data: 'data-2' }]);
    expect(session.getState().countdown).toBeNull();
  });

  it('shows no countdown after the last episode', async () => {
    const { session, backend } = setup({ props: { episode: ep(3), allEpisodes: episodes } });
    session.start();
    backend.emit('player://ended', { reason: 'eof' });
    expect(session.getState().countdown).toBeNull();
  });

  it('play after the last episode ended loads it again from its beginning, its end kept as saved', async () => {
    const { session, backend } = setup({ props: { episode: ep(3), allEpisodes: episodes, startTime: 300 } });
    session.start();
    await flush();
    backend.emit('player://video-ready', { load_id: 1, ready: true });
    backend.emit('player://duration', 1400);
    backend.emit('player://time-pos', 300);
    backend.emit('player://time-pos', 1399.5);
    backend.emit('player://ended', { reason: 'eof' });
    expect(session.getState()).toMatchObject({ ended: true, playing: false, ready: false, countdown: null });

    session.playAgain();
    await flush();
    expect(backend.of('player_load').map((a) => a.startTime)).toEqual([300, null]);
    expect(backend.of('save_watch_progress').at(-1)?.item).toMatchObject({ position_ms: 1399500, is_completed: true });
    expect(session.getState()).toMatchObject({ ended: false, playing: true, position: 0, buffering: true, resumePending: false });

    // Nothing sends the player back to the old resume point or the end, and nothing is saved
    // before the new clock runs, though a save interval passes.
    const saves = backend.of('save_watch_progress').length;
    backend.emit('player://file-loaded', null);
    backend.emit('player://video-ready', { load_id: 2, ready: true });
    await vi.advanceTimersByTimeAsync(PROGRESS_INTERVAL_MS);
    expect(backend.of('save_watch_progress')).toHaveLength(saves);
    backend.emit('player://time-pos', 0.1);
    expect(backend.of('player_seek')).toEqual([]);
    expect(backend.of('save_watch_progress')).toHaveLength(saves);
    expect(session.getState()).toMatchObject({ ready: true, position: 0.1 });
    // Only once ended does play load again.
    session.playAgain();
    await flush();
    expect(backend.of('player_load')).toHaveLength(2);
  });

  // Play once an episode with a next one ended: while the countdown runs, and while the next
  // episode's links load after it, the next one comes and play changes nothing.
  for (const when of ['during the up-next countdown', 'while the next episode loads']) {
    it(`play ${when} neither reloads the ended episode nor saves it as unwatched; the next one plays`, async () => {
      let linksArrive;
      const { session, backend } = setup({
        props: { allEpisodes: episodes },
        answers: { load_links: () => new Promise((resolve) => (linksArrive = resolve)) },
      });
      session.start();
      await flush();
      backend.emit('player://video-ready', { load_id: 1, ready: true });
      backend.emit('player://duration', 1400);
      backend.emit('player://time-pos', 1399.5);
      backend.emit('player://ended', { reason: 'eof' });
      expect(session.getState().countdown).toBe(5);
      if (when === 'while the next episode loads') {
        await vi.advanceTimersByTimeAsync(5000);
        expect(session.getState()).toMatchObject({ countdown: null, loadingEpisode: true, ended: true });
      }

      session.playAgain();
      // The player plays what it was last given: a load of the ended episode would run its clock.
      if (backend.of('player_load').length > 1) {
        backend.emit('player://video-ready', { load_id: 2, ready: true });
        backend.emit('player://time-pos', 3);
      }
      await vi.advanceTimersByTimeAsync(5000);
      expect(backend.of('load_links')).toEqual([{ provider: 'Prov', data: 'data-2' }]);
      linksArrive?.([link('Two', 'https://b/two.m3u8')]);
      await flush();

      expect(backend.of('player_load').map((a) => [a.url, a.startTime])).toEqual([
        ['https://a/x.m3u8', null],
        ['https://b/two.m3u8', null],
      ]);
      expect(session.getState()).toMatchObject({ episode: { episode: 2 }, ended: false, countdown: null });
      const firstRows = backend.of('save_watch_progress').filter((a) => a.item.episode_num === 1);
      expect(firstRows.length).toBeGreaterThan(0);
      expect(firstRows.map((a) => [a.item.position_ms, a.item.is_completed])).toEqual(
        firstRows.map(() => [1399500, true]),
      );
    });
  }

  it('starts at 6 near the end and stays away once cancelled', async () => {
    const { session, backend } = setup({ props: { allEpisodes: episodes } });
    session.start();
    await flush();
    backend.emit('player://duration', 1000);
    backend.emit('player://time-pos', 970);
    expect(session.getState().countdown).toBe(6);
    session.cancelCountdown();
    backend.emit('player://time-pos', 980);
    expect(session.getState().countdown).toBeNull();
    backend.emit('player://ended', { reason: 'eof' });
    expect(session.getState().countdown).toBe(5);
  });
});

describe('skip segments', () => {
  const details = { episodes: [], sync_ids: { MAL: '21' }, tags: [], year: null, score: null, plot: null };

  it('looks up segments by MyAnimeList id and auto-skips when switched on', async () => {
    const { session, backend } = setup({
      props: { mediaDetails: details },
      storage: memoryStorage({ player_auto_skip_intro: 'true' }),
      answers: { get_anime_skip: [{ skip_type: 'op', start: 80, end: 170 }] },
    });
    session.start();
    await flush();
    expect(backend.of('get_anime_skip')).toEqual([{ malId: 21, episodeNum: 1, episodeLength: 1440 }]);
    backend.emit('player://time-pos', 169.5);
    expect(backend.of('player_seek')).toEqual([]);
    expect(session.getState().currentSkip).not.toBeNull();
    backend.emit('player://time-pos', 100);
    expect(backend.of('player_seek')).toEqual([{ position: 170 }]);
    // Positions still inside the segment while the seek lands do not seek again.
    backend.emit('player://time-pos', 101);
    expect(backend.of('player_seek')).toHaveLength(1);
    expect(session.getState().currentSkip).toBeNull();
  });

  it('shows the pill without auto-skip until the position leaves the segment', async () => {
    const { session, backend, storage } = setup({
      props: { mediaDetails: details },
      answers: { get_anime_skip: [{ skip_type: 'op', start: 80, end: 170 }] },
    });
    session.start();
    await flush();
    backend.emit('player://time-pos', 100);
    expect(session.getState().currentSkip?.end).toBe(170);
    backend.emit('player://time-pos', 171);
    expect(session.getState().currentSkip).toBeNull();
    session.setAutoSkip(true);
    expect(storage.data.get('player_auto_skip_intro')).toBe('true');
  });
});

describe('settings that steer the session', () => {
  const episodes = [ep(1, 'One'), ep(2, 'Two')];
  const details = { episodes: [], sync_ids: { MAL: '21' }, tags: [], year: null, score: null, plot: null };
  const prefs = { autoplayNext: true, animeSkip: true, subtitleLanguage: '', seekStep: 10 };

  it('shows no up-next countdown with autoplay off, near the end or after it', async () => {
    const { session, backend } = setup({ props: { allEpisodes: episodes } });
    session.applyPreferences({ ...prefs, autoplayNext: false });
    session.start();
    await flush();
    backend.emit('player://duration', 1000);
    backend.emit('player://time-pos', 970);
    expect(session.getState().countdown).toBeNull();
    backend.emit('player://ended', { reason: 'eof' });
    await vi.advanceTimersByTimeAsync(6000);
    expect(session.getState().countdown).toBeNull();
    expect(backend.of('load_links')).toEqual([]);
  });

  it('looks up no skip segments with the skip switch off, on start or on an episode change', async () => {
    const { session, backend } = setup({
      props: { allEpisodes: episodes, mediaDetails: details },
      answers: { load_links: [link('Ep2', 'https://e2')], get_anime_skip: [{ skip_type: 'op', start: 80, end: 170 }] },
    });
    session.applyPreferences({ ...prefs, animeSkip: false });
    session.start();
    await flush();
    await session.chooseEpisode(episodes[1]);
    await flush();
    expect(backend.of('get_anime_skip')).toEqual([]);
  });

  it.each([
    ['fr', 'de', 'fr'],
    ['', 'de', 'de'],
    ['', null, 'en'],
  ])('prefers subtitle language %j from Settings over the stored %j: %j', (setting, stored, expected) => {
    const storage = memoryStorage(stored === null ? {} : { player_preferred_sub_lang: stored });
    const { session } = setup({ storage });
    session.applyPreferences({ ...prefs, subtitleLanguage: setting });
    expect(session.getState().preferredSubLang).toBe(expected);
  });

  it('keeps a usable seek step', () => {
    const { session } = setup();
    expect(session.seekStep).toBe(10);
    session.applyPreferences({ ...prefs, seekStep: 30 });
    expect(session.seekStep).toBe(30);
    session.applyPreferences({ ...prefs, seekStep: Number.NaN });
    expect(session.seekStep).toBe(10);
  });
});

describe('tracks and closing', () => {
  it('replaces tracks from the event and takes the selected ids, but ignores an empty list', async () => {
    const { session, backend } = setup();
    session.start();
    await flush();
    backend.emit('player://track-list', [
      { id: 1, type: 'audio', selected: true },
      { id: 2, type: 'sub', selected: true },
    ]);
    expect(session.getState()).toMatchObject({ aid: 1, sid: 2 });
    backend.emit('player://track-list', []);
    expect(session.getState().tracks).toHaveLength(2);
  });

  it('saves progress, stops the player and then calls onClose', async () => {
    const { session, backend, onClose } = setup();
    session.start();
    await flush();
    backend.emit('player://duration', 100);
    backend.emit('player://time-pos', 50);
    session.close();
    expect(onClose).not.toHaveBeenCalled();
    await flush();
    expect(backend.names().slice(-2)).toEqual(['save_watch_progress', 'player_stop']);
    expect(onClose).toHaveBeenCalledTimes(1);
    session.dispose();
    expect(backend.of('save_watch_progress')).toHaveLength(1);
  });
});

describe('overlay markup', () => {
  const render = (session) => renderToStaticMarkup(createElement(PlayerView, { session }));

  it('is black while loading and transparent once the picture shows', async () => {
    const { session, backend } = setup();
    session.start();
    await flush();
    expect(render(session)).toContain('data-solid="true"');
    backend.emit('player://video-ready', { load_id: 1, ready: true });
    backend.emit('player://time-pos', 1);
    const html = render(session);
    expect(html).toContain('data-solid="false"');
    expect(html).toContain('Show');
    expect(html).toContain('S1:One (Ep 1) • Mirror A');
    expect(html).toContain('title="Back (Esc)"');
  });

  it('shows the fatal card and the up-next card with their texts', async () => {
    const episodes = [ep(1, 'One'), ep(2, 'Two')];
    const { session, backend } = setup({ props: { allEpisodes: episodes } });
    session.start();
    await flush();
    backend.emit('player://ended', { reason: 'eof' });
    let html = render(session);
    expect(html).toContain('UP NEXT IN 5s');
    expect(html).toContain('S1:E2 - Two');
    expect(html).toContain('Play Now');
    backend.emit('player://error', { reason: 'bad' });
    html = render(session);
    expect(html).toContain('Playback Error');
    expect(html).toContain('Retry Mirror 1');
    expect(html).toContain('Close Player');
    expect(html).toContain('All available stream mirrors failed to load.');
  });
});
