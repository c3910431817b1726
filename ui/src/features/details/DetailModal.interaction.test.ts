// @vitest-environment jsdom
// The details screen driven in a DOM, with only the bridge replaced.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, configure, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { createElement } from 'react';

vi.mock('../../lib/bridge', async () => (await import('../../app/testBridge')).bridgeModule());

import { fakeBridge } from '../../app/testBridge';
import type { MediaItem } from '../../lib/records';
import { download } from '../downloads/testFixtures';
import { DetailModal } from './DetailModal';
import { detailCache } from './detailStore';
import { cacheDetails, episode } from './testFixtures';

// A loaded machine (other suites run in parallel) makes renders slow: allow time.
configure({ asyncUtilTimeout: 20000 });
vi.setConfig({ testTimeout: 60000 });

const film: MediaItem = { name: 'Harbour Film', url: 'film-1', api_name: 'Prov', tv_type: 'Movie', poster_url: null };
const link = { source: 'Src', name: 'Mirror', url: 'https://cdn.example/film.mkv', referer: '', quality: 'Quality1080p', is_m3u8: false, is_dash: false, headers: {} };

function open(item: MediaItem) {
  return render(createElement(DetailModal, { item, isPlayerActive: false, onClose: vi.fn(), onPlay: vi.fn(), onSelectItem: vi.fn() }));
}

beforeEach(() => {
  localStorage.clear();
  detailCache.clear();
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(window, 'alert').mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('a movie download', () => {
  it('is asked for as a movie and, once saved, is called a movie', async () => {
    const user = userEvent.setup();
    cacheDetails(film, { tv_type: 'Movie', episodes: [episode(1, 1, { name: 'Harbour Film', data: 'film-data' })] });
    fakeBridge.reset({
      get_media_watch_history: [],
      get_watch_history: [],
      get_watchlist: [],
      get_downloads: [],
      load_links: [link],
      start_download: 'Prov_film-1_s1_e1',
    });
    const view = open(film);
    await user.click(await screen.findByTitle('Download for offline viewing'));
    await waitFor(() => expect(fakeBridge.of('start_download')).toHaveLength(1));
    const { request } = fakeBridge.of('start_download')[0] as { request: Record<string, unknown> };
    // Without a season or an episode the download manager files it under Movies/{title}.
    expect(request).toMatchObject({ id: 'Prov_film-1_s1_e1', media_title: 'Harbour Film', tv_type: 'Movie', url: link.url });
    expect([request.season_num, request.episode_num, request.episode_title]).toEqual([undefined, undefined, undefined]);
    view.unmount();

    const saved = download({
      id: 'Prov_film-1_s1_e1',
      parent_id: 'film-1',
      media_title: 'Harbour Film',
      tv_type: 'Movie',
      file_path: '/home/u/Downloads/Reelharbour/Movies/Harbour Film/Harbour Film.mkv',
      total_bytes: 2048,
    });
    fakeBridge.reset({ get_media_watch_history: [], get_watch_history: [], get_watchlist: [], get_downloads: [saved] });
    open(film);
    const badge = await screen.findByTitle('Offline ready');
    expect(badge.textContent).toBe('Movie Downloaded (2.0 KB)');
    expect(screen.getByTitle('Movie downloaded for offline viewing').textContent).toBe('Downloaded');
    expect(document.body.textContent).not.toMatch(/Episode/);
  });
});

describe('a download whose best link is a DASH stream', () => {
  const dash = { ...link, name: 'DASH', url: 'https://cdn.example/film/manifest.mpd', quality: 'Quality4K', is_dash: true };
  const ready = (links: unknown[]) => {
    cacheDetails(film, { tv_type: 'Movie', episodes: [episode(1, 1, { name: 'Harbour Film', data: 'film-data' })] });
    fakeBridge.reset({
      get_media_watch_history: [],
      get_watch_history: [],
      get_watchlist: [],
      get_downloads: [],
      load_links: links,
      start_download: 'Prov_film-1_s1_e1',
    });
  };

  it('takes the best link that can be downloaded', async () => {
    const user = userEvent.setup();
    ready([dash, { ...link, quality: 'Quality720p' }]);
    open(film);
    await user.click(await screen.findByTitle('Download for offline viewing'));
    await waitFor(() => expect(fakeBridge.of('start_download')).toHaveLength(1));
    const { request } = fakeBridge.of('start_download')[0] as { request: Record<string, unknown> };
    expect(request.url).toBe(link.url);
    expect(window.alert).not.toHaveBeenCalled();
  });

  it('says so when no link can be downloaded, and starts nothing', async () => {
    const user = userEvent.setup();
    ready([dash]);
    open(film);
    const button = await screen.findByTitle('Download for offline viewing');
    await user.click(button);
    await waitFor(() =>
      expect(window.alert).toHaveBeenCalledWith(
        'None of the stream links of this source can be downloaded: DASH streams can be played but not saved for offline viewing.',
      ),
    );
    expect(fakeBridge.of('start_download')).toHaveLength(0);
    // The button is ready again, and nothing claims the movie is saved.
    await waitFor(() => expect(button.textContent).toBe('Download'));
    expect(document.body.textContent).not.toMatch(/Downloaded|Offline Ready|Queued/);
  });
});
