// @vitest-environment jsdom
// The frame driven as a user drives it, in a DOM, with only the bridge replaced.

import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, configure, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { createElement } from 'react';

vi.mock('../lib/bridge', async () => (await import('./testBridge')).bridgeModule());

import App from '../App';
import { SettingsProvider } from '../lib/settings';
import { deferred, fakeBridge } from './testBridge';
import { SELECTED_EXTENSION_KEY } from './storage';
import { item, shelf } from '../features/home/testFixtures';
import { download } from '../features/downloads/testFixtures';
import { plugin, repository } from '../features/extensions/testFixtures';
import { deliverKeysAsBrowser } from './browserKeys';

// A loaded machine (other suites run in parallel) makes renders slow: allow time.
configure({ asyncUtilTimeout: 20000 });
vi.setConfig({ testTimeout: 60000 });

// The screens the frame loads lazily, loaded once up front so no test waits for their first load.
beforeAll(async () => {
  await Promise.all([
    import('../features/downloads/DownloadsScreen'),
    import('../features/player/PlayerOverlay'),
    import('../features/search/SearchScreen'),
    import('../features/extensions/PluginsScreen'),
  ]);
}, 120000);

const extension = (name: string) => ({
  id: name.toLowerCase(),
  name,
  is_builtin: false,
  version: '1.0',
  supported_types: ['Movie'],
  icon_url: null,
  description: null,
  language: 'en',
  has_main_page: true,
});

const BASE_ANSWERS = {
  get_available_extensions: [extension('Alpha'), extension('Beta')],
  get_home_shelves: () => [],
  get_watchlist: [],
  get_watch_history: [],
  get_search_history: [],
  get_downloads: [],
  get_engine_status: { is_healthy: true, engine_jar_found: true, java_found: true, providers_count: 2, error: null },
  get_storage_disk_info: null,
};

function renderApp(answers: Record<string, unknown> = {}) {
  fakeBridge.reset({ ...BASE_ANSWERS, ...answers });
  return render(createElement(SettingsProvider, null, createElement(App)));
}

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem(SELECTED_EXTENSION_KEY, 'Alpha');
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('header', () => {
  it('the Filter Sources button opens and closes its own dropdown', async () => {
    const user = userEvent.setup();
    renderApp();
    const button = await screen.findByTitle('Filter Sources');
    await user.click(button);
    expect(screen.getByRole('dialog', { name: 'Search Sources' })).toBeTruthy();
    await user.click(button);
    expect(screen.queryByRole('dialog', { name: 'Search Sources' })).toBeNull();
    // A press elsewhere still closes it.
    await user.click(button);
    await user.click(screen.getByTitle('Refresh provider catalog'));
    expect(screen.queryByRole('dialog', { name: 'Search Sources' })).toBeNull();
  });

  it('the refresh glyph spins while the shelves load', async () => {
    const shelves = deferred<unknown>();
    renderApp({ get_home_shelves: () => shelves.promise });
    const refresh = await screen.findByTitle('Refresh provider catalog');
    const glyph = () => refresh.querySelector('svg')!.getAttribute('class') ?? '';
    await waitFor(() => expect(fakeBridge.of('get_home_shelves')).toHaveLength(1));
    expect(glyph()).toContain('rh-spin');
    await act(async () => shelves.resolve([shelf('Top', [item('a')])]));
    await waitFor(() => expect(glyph()).not.toContain('rh-spin'));
  });
});

describe('board', () => {
  it('drops a shelf page that answers after the provider was switched', async () => {
    const user = userEvent.setup();
    const alphaPage2 = deferred<unknown>();
    renderApp({
      get_home_shelves: ({ provider }: { provider: string }) =>
        provider === 'Alpha' ? [shelf('Trending', [item('alpha-1')], true)] : [shelf('Trending', [item('beta-1')], true)],
      expand_shelf: () => alphaPage2.promise,
    });
    await screen.findAllByText('ALPHA-1');
    await user.click(screen.getByTitle('Load more items from this shelf'));
    expect(fakeBridge.of('expand_shelf')).toEqual([{ provider: 'Alpha', shelfName: 'Trending', page: 2 }]);

    await user.click(screen.getByTitle('Select or switch active Reelharbour extension'));
    await user.click(within(screen.getByRole('dialog', { name: 'Source Extensions' })).getByText('Beta'));
    await screen.findAllByText('BETA-1');

    await act(async () => alphaPage2.resolve(shelf('Trending', [item('alpha-2')], false, 2)));
    expect(screen.queryAllByText('ALPHA-2')).toHaveLength(0);
    expect(screen.getAllByText('BETA-1')).not.toHaveLength(0);
    // The new provider's shelf can be expanded at once, for the new provider.
    fakeBridge.answers.expand_shelf = shelf('Trending', [item('beta-2')], false, 2);
    await user.click(screen.getByTitle('Load more items from this shelf'));
    await screen.findAllByText('BETA-2');
    expect(fakeBridge.of('expand_shelf')[1]).toEqual({ provider: 'Beta', shelfName: 'Trending', page: 2 });
  });

  it('shows the watchlist when the history fails to load', async () => {
    const user = userEvent.setup();
    const watchlist = [{ id: 1, media_id: 'w1', provider_id: 'Alpha', title: 'Kept Title', poster_url: null, tv_type: 'Movie', status: 'watching', score: null, added_at: 0 }];
    renderApp({
      get_watchlist: watchlist,
      get_watch_history: () => {
        throw new Error('history table is locked');
      },
    });
    await user.click(screen.getByTitle('Library'));
    expect(await screen.findAllByText('Kept Title')).not.toHaveLength(0);
  });
});

describe('keys under the player', () => {
  it('Escape closes the player and leaves the downloads screen as it was', async () => {
    const user = userEvent.setup();
    const episodes = [
      download({ id: 'e1', episode_num: 1, season_num: 1, episode_title: 'Pilot', file_path: '/dl/e1.mp4' }),
      download({ id: 'e2', episode_num: 2, season_num: 1, episode_title: 'Second', file_path: '/dl/e2.mp4' }),
    ];
    renderApp({ get_downloads: episodes, get_media_watch_history: [] });
    await user.click(screen.getByTitle('Offline Downloads'));
    await user.click(await screen.findByText('Sample Show'));
    await screen.findByText('Episodes & Files (2)');

    await user.click(screen.getAllByTitle('Downloaded offline (Click to play)')[0]);
    await waitFor(() => expect(fakeBridge.of('player_load')).toHaveLength(1));
    await screen.findByTitle('Back (Esc)');
    await user.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByTitle('Back (Esc)')).toBeNull());

    // The group view under the player is still open.
    expect(screen.getByText('Episodes & Files (2)')).toBeTruthy();
    await user.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByText('Episodes & Files (2)')).toBeNull());
  });
});

describe('Escape on the Addons screen', () => {
  // Keys reach the window's listeners as in a browser: the frame's own Escape listener runs
  // first and its update is rendered before the dialog's listener runs.
  let restoreKeys: (() => void) | undefined;
  beforeEach(() => {
    restoreKeys = deliverKeysAsBrowser();
  });
  afterEach(() => restoreKeys?.());

  const feed = repository({ name: 'Main Feed' });
  const addonsAnswers = {
    get_repositories: [feed],
    list_installed_plugins: [],
    fetch_repository: { name: feed.name, url: feed.url, manifest_version: 1, plugins: [plugin({ name: 'StreamVault' })] },
  };

  it('closes "Add Repository", from the page and from its address field', async () => {
    const user = userEvent.setup();
    renderApp(addonsAnswers);
    await user.click(screen.getByTitle('Addons'));
    const title = 'Add Reelharbour Repository';
    for (const from of ['page', 'field'] as const) {
      await user.click((await screen.findAllByRole('button', { name: 'Add Repository' }))[0]);
      await screen.findByText(title);
      if (from === 'field') await user.type(screen.getByPlaceholderText('https://example.com/reelharbour/repo.json'), 'abc');
      await user.keyboard('{Escape}');
      await waitFor(() => expect(screen.queryByText(title)).toBeNull());
    }
  });

  it("closes an extension's detail", async () => {
    const user = userEvent.setup();
    renderApp(addonsAnswers);
    await user.click(screen.getByTitle('Addons'));
    await user.click(await screen.findByTitle('Main Feed'));
    await user.click(await screen.findByText('StreamVault'));
    const detail = await screen.findByRole('dialog');
    expect(within(detail).getByText('StreamVault')).toBeTruthy();
    await user.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });
});
