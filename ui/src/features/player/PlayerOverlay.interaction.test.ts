// @vitest-environment jsdom
// The player overlay driven by keys in a DOM, with only the bridge replaced.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, configure, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { createElement } from 'react';

vi.mock('../../lib/bridge', async () => (await import('../../app/testBridge')).bridgeModule());

import { deferred, fakeBridge } from '../../app/testBridge';
import { SettingsProvider } from '../../lib/settings';
import { PlayerOverlay } from './PlayerOverlay';

// A loaded machine (other suites run in parallel) makes renders slow: allow time.
configure({ asyncUtilTimeout: 20000 });
vi.setConfig({ testTimeout: 60000 });

const episode = {
  name: 'One',
  season: 1,
  episode: 1,
  data: 'ep-1',
  poster_url: null,
  rating: null,
  description: null,
  release_date: null,
  dub_status: null,
};
const link = { source: 'Src', name: 'Mirror A', url: 'https://cdn.example/a.m3u8', referer: '', quality: 'Quality1080p', is_m3u8: true, is_dash: false, headers: {} };
const item = { name: 'Show', url: 'media-1', api_name: 'Prov', tv_type: 'Movie' as const, poster_url: null };

/** Opens a player session and waits until it has handed its link to the player. */
async function openSession(onClose = vi.fn()) {
  const view = render(
    createElement(SettingsProvider, null, createElement(PlayerOverlay, { item, episode, links: [link], onClose })),
  );
  await waitFor(() => expect(fakeBridge.of('player_load')).toHaveLength(1));
  return { ...view, onClose };
}

/** The first frame of the session's load, and the clock past it: the playback is ready. */
function showPicture(position = 5) {
  act(() => {
    fakeBridge.emit('player://video-ready', { load_id: 1, ready: true });
    fakeBridge.emit('player://time-pos', position);
  });
}

/** The control commands sent since the last look, by name. */
function sent(...names: string[]) {
  return fakeBridge.calls.filter((c) => names.includes(c.cmd)).map((c) => [c.cmd, c.args]);
}

const CONTROLS = ['player_set_volume', 'player_set_mute', 'player_set_speed', 'player_set_panscan', 'player_set_subtitle_delay'];

beforeEach(() => {
  localStorage.clear();
  fakeBridge.reset({ get_media_watch_history: [], get_anime_skip: [], player_get_tracks: [] });
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('player state between sessions', () => {
  it('after a muted, sped-up title the next one starts the player from what its controls show', async () => {
    const user = userEvent.setup();
    const first = await openSession();
    await user.keyboard('m]zh{ArrowDown}');
    expect(sent(...CONTROLS).slice(-5)).toEqual([
      ['player_set_mute', { muted: true }],
      ['player_set_speed', { speed: 1.25 }],
      ['player_set_panscan', { panscan: 1 }],
      ['player_set_subtitle_delay', { delay: 0.1 }],
      ['player_set_volume', { volume: 95 }],
    ]);
    first.unmount();

    fakeBridge.reset({ get_media_watch_history: [], get_anime_skip: [], player_get_tracks: [] });
    await openSession();
    const beforeLoad = fakeBridge.calls.slice(0, fakeBridge.names().indexOf('player_load'));
    expect(beforeLoad.filter((c) => CONTROLS.includes(c.cmd)).map((c) => [c.cmd, c.args])).toEqual([
      ['player_set_volume', { volume: 100 }],
      ['player_set_mute', { muted: false }],
      ['player_set_speed', { speed: 1 }],
      ['player_set_panscan', { panscan: 0 }],
      ['player_set_subtitle_delay', { delay: 0 }],
    ]);

    const muteButton = screen.getByTitle('Mute (M)');
    await user.keyboard('m');
    expect(sent('player_set_mute').at(-1)).toEqual(['player_set_mute', { muted: true }]);
    expect(muteButton.getAttribute('title')).toBe('Unmute (M)');
    await user.keyboard('m');
    expect(sent('player_set_mute').at(-1)).toEqual(['player_set_mute', { muted: false }]);
    expect(muteButton.getAttribute('title')).toBe('Mute (M)');
  });
});

describe('player keys', () => {
  it('each key sends its command from the state at the moment of the press', async () => {
    const user = userEvent.setup();
    const { onClose } = await openSession();
    // A picture shows: the play/pause keys act only once the playback is ready.
    showPicture();

    const cases: [string, string, Record<string, unknown>][] = [
      ['k', 'player_pause', {}],
      ['K', 'player_play', {}],
      ['{ArrowRight}', 'player_seek_relative', { offset: 10 }],
      ['{Shift>}{ArrowLeft}{/Shift}', 'player_seek_relative', { offset: -5 }],
      ['{Control>}l{/Control}', 'player_seek_relative', { offset: 30 }],
      ['{ArrowUp}', 'player_set_volume', { volume: 100 }],
      ['{ArrowDown}', 'player_set_volume', { volume: 95 }],
      ['[[', 'player_set_speed', { speed: 0.75 }],
      ['[[', 'player_set_speed', { speed: 0.5 }],
      ['z', 'player_set_panscan', { panscan: 1 }],
      ['Z', 'player_set_panscan', { panscan: 0.5 }],
      ['g', 'player_set_subtitle_delay', { delay: -0.1 }],
    ];
    for (const [keys, cmd, args] of cases) {
      const before = fakeBridge.calls.length;
      await user.keyboard(keys);
      expect([keys, fakeBridge.calls.slice(before).map((c) => [c.cmd, c.args])]).toEqual([keys, [[cmd, args]]]);
    }

    // "[" at the slowest speed does nothing.
    const before = fakeBridge.calls.length;
    await user.keyboard('[[');
    expect(fakeBridge.calls.slice(before)).toEqual([]);

    await user.keyboard('{Escape}');
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    expect(fakeBridge.of('player_stop')).toHaveLength(1);
  });

  it('takes the keyboard from a search box left focused behind it', async () => {
    const search = document.createElement('input');
    document.body.append(search);
    search.focus();
    const user = userEvent.setup();
    const { onClose } = await openSession();
    expect(document.activeElement).not.toBe(search);
    await user.keyboard('m');
    await waitFor(() => expect(fakeBridge.of('player_set_mute').at(-1)).toEqual({ muted: true }));
    await user.keyboard('{Escape}');
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    search.remove();
  });
});

describe('Space on a busy machine', () => {
  const space = (type: 'keydown' | 'keyup') =>
    new KeyboardEvent(type, { key: ' ', code: 'Space', bubbles: true, cancelable: true });
  const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

  it('a real hold only boosts; a tap whose key-up reaches the page after the hold time still pauses', async () => {
    await openSession();
    showPicture();
    const since = (n: number) => fakeBridge.calls.slice(n).map((c) => [c.cmd, c.args]);

    // Held 400 ms in fact: 2x while held, then the speed before, and no toggle.
    let before = fakeBridge.calls.length;
    act(() => void window.dispatchEvent(space('keydown')));
    await act(() => sleep(400));
    act(() => void window.dispatchEvent(space('keyup')));
    expect(since(before)).toEqual([
      ['player_set_speed', { speed: 2 }],
      ['player_set_speed', { speed: 1 }],
    ]);

    // The key went down and up at once (both events made then), but the page gets the key-up
    // only after the boost timer ran: a tap all the same.
    before = fakeBridge.calls.length;
    const down = space('keydown');
    const up = space('keyup');
    act(() => void window.dispatchEvent(down));
    await act(() => sleep(400));
    act(() => void window.dispatchEvent(up));
    expect(since(before)).toEqual([
      ['player_set_speed', { speed: 2 }],
      ['player_set_speed', { speed: 1 }],
      ['player_pause', {}],
    ]);
    await waitFor(() => expect(screen.getByTitle('Play (K)')).toBeTruthy());
  });
});

describe('player keys with a control focused', () => {
  /** The commands the keys sent, as [key, commands] pairs so a failure names its key. */
  async function press(user: ReturnType<typeof userEvent.setup>, keys: string) {
    const before = fakeBridge.calls.length;
    await user.keyboard(keys);
    return [keys, fakeBridge.calls.slice(before).map((c) => c.cmd)];
  }

  it('after a click on the volume slider Space pauses and resumes, the arrows and M act, Escape closes', async () => {
    const user = userEvent.setup();
    const { onClose } = await openSession();
    showPicture();
    const slider = screen.getByLabelText('Volume') as HTMLInputElement;
    await user.click(slider);
    expect(document.activeElement).toBe(slider);

    expect(await press(user, ' ')).toEqual([' ', ['player_pause']]);
    expect(await press(user, ' ')).toEqual([' ', ['player_play']]);
    expect(await press(user, '{ArrowDown}')).toEqual(['{ArrowDown}', ['player_set_volume']]);
    expect(fakeBridge.of('player_set_volume').at(-1)).toEqual({ volume: 95 });
    expect(await press(user, 'm')).toEqual(['m', ['player_set_mute']]);
    expect(fakeBridge.of('player_set_mute').at(-1)).toEqual({ muted: true });
    expect(slider.value).toBe('0');

    await user.keyboard('{Escape}');
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
  });

  it('after a click on the auto-skip switch Space pauses without flipping it, M mutes, Escape closes', async () => {
    const user = userEvent.setup();
    const { onClose } = await openSession();
    showPicture();
    await user.click(screen.getByTitle('Playback Settings'));
    const toggle = screen.getByRole('checkbox', { name: /Auto-Skip Intro/ }) as HTMLInputElement;
    await user.click(toggle);
    const checked = toggle.checked;
    expect(document.activeElement).toBe(toggle);

    expect(await press(user, ' ')).toEqual([' ', ['player_pause']]);
    expect(toggle.checked).toBe(checked);
    expect(await press(user, 'm')).toEqual(['m', ['player_set_mute']]);

    // The first Escape closes the settings popover, the next one the player.
    await user.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByRole('checkbox', { name: /Auto-Skip Intro/ })).toBeNull());
    expect(onClose).not.toHaveBeenCalled();
    await user.keyboard('{Escape}');
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
  });

  it('in the online subtitle search box Space and the letters type, and act on nothing', async () => {
    const user = userEvent.setup();
    await openSession();
    showPicture();
    await user.click(screen.getByTitle('Subtitles & Sync (S)'));
    await user.click(screen.getByText('Search Online'));
    const box = screen.getByPlaceholderText('Title search query...') as HTMLInputElement;
    await user.clear(box);
    expect(await press(user, 'k m f')).toEqual(['k m f', []]);
    expect(box.value).toBe('k m f');
  });
});

describe('a source that gives no picture, and the move to the next one', () => {
  const spinner = () => document.querySelector('.rh-player-spinner');

  it('buffers until the first frame, and the next source resumes where the failed one got to', async () => {
    const links = [link, { ...link, name: 'Mirror B', url: 'https://cdn.example/b.m3u8' }];
    render(createElement(SettingsProvider, null, createElement(PlayerOverlay, { item, episode, links, onClose: vi.fn() })));
    await waitFor(() => expect(fakeBridge.of('player_load')).toHaveLength(1));
    await waitFor(() => expect(fakeBridge.listening('player://paused-for-cache')).toBe(true));

    // The player reports its cache as not stalling, but no frame has come: still buffering.
    act(() => fakeBridge.emit('player://paused-for-cache', false));
    act(() => fakeBridge.emit('player://video-ready', { ready: false }));
    expect(spinner()).not.toBeNull();

    // The picture comes and plays to 10 minutes; then the source fails.
    act(() => fakeBridge.emit('player://duration', 1400));
    showPicture(600.5);
    await waitFor(() => expect(spinner()).toBeNull());
    act(() => fakeBridge.emit('player://error', { message: 'm', reason: 'MPV EndFile reason: 4' }));

    await waitFor(() => expect(fakeBridge.of('player_load')).toHaveLength(2));
    expect(fakeBridge.of('player_load')[1]).toMatchObject({ url: 'https://cdn.example/b.m3u8', startTime: 600.5 });
    expect(screen.getByText("Mirror failed (MPV EndFile reason: 4). Auto-switching to 'Mirror B' (2/2)...")).toBeTruthy();
    expect(spinner()).not.toBeNull();

    // The next source's clock runs, but no frame comes: still buffering, still black.
    act(() => fakeBridge.emit('player://time-pos', 0.5));
    act(() => fakeBridge.emit('player://time-pos', 1.2));
    expect(spinner()).not.toBeNull();
    expect(document.querySelector('[data-solid]')?.getAttribute('data-solid')).toBe('true');
  });
});

describe('the end of an episode', () => {
  const second = { ...episode, name: 'Two', episode: 2, data: 'ep-2' };
  const secondLink = { ...link, name: 'Mirror 2', url: 'https://cdn.example/2.m3u8' };
  const tick = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));
  const key = (k: string) => act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true })));
  const mainControl = () => document.querySelector('.rh-player-icon-button--main')?.getAttribute('title') ?? null;

  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  async function open(episodeShown: typeof episode, links = [link]) {
    fakeBridge.answers.load_links = [secondLink];
    render(
      createElement(
        SettingsProvider,
        null,
        createElement(PlayerOverlay, { item, episode: episodeShown, links, allEpisodes: [episode, second], onClose: vi.fn() }),
      ),
    );
    for (let i = 0; i < 20 && fakeBridge.of('player_load').length === 0; i++) await tick();
    expect(fakeBridge.of('player_load')).toHaveLength(1);
  }

  /** What the player reports for a load that plays: its frame, then its clock. */
  function plays(loadId: number, position: number) {
    act(() => {
      fakeBridge.emit('player://video-ready', { load_id: loadId, ready: false });
      fakeBridge.emit('player://duration', 30);
      fakeBridge.emit('player://video-ready', { load_id: loadId, ready: true });
      fakeBridge.emit('player://time-pos', position);
    });
  }

  it('after the up-next card the next episode plays, its control shows pause and one K pauses', async () => {
    await open(episode);
    plays(1, 29.9);
    expect(mainControl()).toBe('Pause (K)');

    // The episode ends on its own: the player leaves its pause off, so no pause event comes.
    act(() => fakeBridge.emit('player://ended', { reason: 'eof' }));
    expect(screen.getByText('UP NEXT IN 5s')).toBeTruthy();
    await tick(5000);
    await tick();
    expect(fakeBridge.of('player_load').map((a) => a.url)).toEqual([link.url, secondLink.url]);
    plays(2, 1);
    await tick(10000);

    act(() => void document.querySelector('.rh-player')?.dispatchEvent(new MouseEvent('mousemove', { bubbles: true })));
    expect(mainControl()).toBe('Pause (K)');
    const before = fakeBridge.calls.length;
    key('k');
    expect(fakeBridge.calls.slice(before).map((c) => c.cmd)).toEqual(['player_pause']);
    expect(mainControl()).toBe('Play (K)');
  });

  it('K, Space and a click on the picture during the up-next countdown and while the next episode loads leave the next one to come', async () => {
    const space = (type: 'keydown' | 'keyup') =>
      act(() => void window.dispatchEvent(new KeyboardEvent(type, { key: ' ', code: 'Space', bubbles: true, cancelable: true })));
    const playEveryWay = () => {
      key('k');
      space('keydown');
      space('keyup');
      act(() => void (document.querySelector('.rh-player-video') as HTMLElement).click());
    };
    await open(episode);
    const links = deferred();
    fakeBridge.answers.load_links = () => links.promise;
    plays(1, 29.9);
    act(() => fakeBridge.emit('player://ended', { reason: 'eof' }));

    playEveryWay();
    await tick(1000);
    expect(screen.getByText('UP NEXT IN 4s')).toBeTruthy();
    await tick(4000);
    await tick();
    expect(fakeBridge.of('load_links')).toEqual([{ provider: 'Prov', data: 'ep-2' }]);
    expect(screen.getByText('Loading episode streams...')).toBeTruthy();

    // The next episode's links are on their way; a save interval passes meanwhile.
    playEveryWay();
    await tick(6000);
    act(() => links.resolve([secondLink]));
    await tick();
    expect(fakeBridge.of('player_load').map((a) => a.url)).toEqual([link.url, secondLink.url]);
    expect(screen.getByText(/S1:Two \(Ep 2\)/)).toBeTruthy();
    const firstRows = fakeBridge
      .of('save_watch_progress')
      .map((a) => a.item as Record<string, unknown>)
      .filter((r) => r.episode_num === 1);
    expect(firstRows.length).toBeGreaterThan(0);
    expect(firstRows.map((r) => [r.position_ms, r.is_completed])).toEqual(firstRows.map(() => [29900, true]));
    expect(fakeBridge.of('player_play')).toEqual([]);
  });

  it('a seek past the end of a short episode: the clock and the timeline stop at the duration', async () => {
    await open(second, [secondLink]);
    plays(1, 25);
    key('ArrowRight');
    expect(fakeBridge.of('player_seek_relative')).toEqual([{ offset: 10 }]);
    act(() => fakeBridge.emit('player://time-pos', 32.4));
    expect(document.querySelector('.rh-player-time')?.textContent).toBe('0:30 / 0:30');
    expect((document.querySelector('.rh-player-timeline__played') as HTMLElement).style.width).toBe('100%');
    await tick(5000);
    expect(fakeBridge.of('save_watch_progress').at(-1)?.item).toMatchObject({ position_ms: 30000, duration_ms: 30000 });
  });

  it('after the last episode the controls stay on the screen', async () => {
    await open(second, [secondLink]);
    plays(1, 29.9);
    act(() => fakeBridge.emit('player://ended', { reason: 'eof' }));
    await tick(20000);
    expect(document.querySelector('.rh-player-upnext')).toBeNull();
    expect(document.querySelector('.rh-player')?.classList.contains('is-idle')).toBe(false);
    expect(document.querySelector('.rh-player-bottom')).not.toBeNull();
    expect(screen.getByTitle('Back (Esc)')).toBeTruthy();

    // A pointer movement does not start hiding them again.
    act(() => void document.querySelector('.rh-player')?.dispatchEvent(new MouseEvent('mousemove', { bubbles: true })));
    await tick(20000);
    expect(document.querySelector('.rh-player-bottom')).not.toBeNull();
  });

  it('after the last episode ended, the play control, K and Space each start it again from its beginning', async () => {
    const clock = () => document.querySelector('.rh-player-time')?.textContent ?? null;
    const space = (type: 'keydown' | 'keyup') =>
      act(() => void window.dispatchEvent(new KeyboardEvent(type, { key: ' ', code: 'Space', bubbles: true, cancelable: true })));
    const ways: [string, () => void][] = [
      ['the play control', () => act(() => void (document.querySelector('.rh-player-icon-button--main') as HTMLElement).click())],
      ['K', () => key('k')],
      ['Space', () => (space('keydown'), space('keyup'))],
    ];
    await open(second, [secondLink]);
    let loads = 1;
    plays(loads, 29.9);
    for (const [way, play] of ways) {
      act(() => fakeBridge.emit('player://ended', { reason: 'eof' }));
      await tick(5000);
      expect([way, clock(), mainControl()]).toEqual([way, '0:29 / 0:30', 'Play (K)']);

      play();
      await tick();
      loads += 1;
      expect([way, fakeBridge.of('player_load').length]).toEqual([way, loads]);
      expect(fakeBridge.of('player_load').at(-1)).toMatchObject({ url: secondLink.url, startTime: null });
      expect([way, clock(), mainControl()]).toEqual([way, '0:00 / 0:30', 'Pause (K)']);
      plays(loads, 1.5);
      expect([way, clock()]).toEqual([way, '0:01 / 0:30']);
      expect(document.querySelector('[data-solid]')?.getAttribute('data-solid')).toBe('false');
      plays(loads, 29.9);
    }
    expect(fakeBridge.of('player_play')).toEqual([]);
  });
});
