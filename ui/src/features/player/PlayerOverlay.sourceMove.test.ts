// @vitest-environment jsdom
// The player overlay in a DOM, with only the bridge replaced: a source that gives no picture
// shows the buffering state, and the move to the next source goes on from the position reached.

import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { act, cleanup, configure, render, screen, waitFor } from '@testing-library/react';
import { createElement } from 'react';

vi.mock('../../lib/bridge', async () => (await import('../../app/testBridge')).bridgeModule());

import { fakeBridge } from '../../app/testBridge';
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
const link = (name: string, url: string) => ({
  source: 'Src',
  name,
  url,
  referer: '',
  quality: 'Quality1080p',
  is_m3u8: false,
  is_dash: false,
  headers: {},
});
const item = { name: 'Show', url: 'media-1', api_name: 'Prov', tv_type: 'Movie' as const, poster_url: null };

const spinner = () => document.querySelector('.rh-player-spinner');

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

it('buffers until the first frame, and the next source resumes where the failed one got to', async () => {
  const links = [link('Mirror A', 'https://a.example/v.mp4'), link('Mirror B', 'https://b.example/v.mp4')];
  render(createElement(SettingsProvider, null, createElement(PlayerOverlay, { item, episode, links, onClose: vi.fn() })));
  await waitFor(() => expect(fakeBridge.of('player_load')).toHaveLength(1));
  await waitFor(() => expect(fakeBridge.listening('player://paused-for-cache')).toBe(true));

  // The player reports its cache as not stalling, but no frame has come: still buffering.
  act(() => fakeBridge.emit('player://paused-for-cache', false));
  act(() => fakeBridge.emit('player://video-ready', { ready: false }));
  expect(spinner()).not.toBeNull();

  // The picture comes and plays to 10 minutes; then the source fails.
  act(() => fakeBridge.emit('player://duration', 1400));
  act(() => fakeBridge.emit('player://time-pos', 600.5));
  await waitFor(() => expect(spinner()).toBeNull());
  act(() => fakeBridge.emit('player://error', { message: 'm', reason: 'MPV EndFile reason: 4' }));

  await waitFor(() => expect(fakeBridge.of('player_load')).toHaveLength(2));
  expect(fakeBridge.of('player_load')[1]).toMatchObject({ url: 'https://b.example/v.mp4', startTime: 600.5 });
  expect(screen.getByText("Mirror failed (MPV EndFile reason: 4). Auto-switching to 'Mirror B' (2/2)...")).toBeTruthy();
  expect(spinner()).not.toBeNull();
});
