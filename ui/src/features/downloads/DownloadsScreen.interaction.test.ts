// @vitest-environment jsdom
// The downloads screen driven in a DOM, with only the bridge replaced.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, configure, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { createElement } from 'react';

vi.mock('../../lib/bridge', async () => (await import('../../app/testBridge')).bridgeModule());

import { fakeBridge } from '../../app/testBridge';
import { DownloadsScreen } from './DownloadsScreen';
import { download } from './testFixtures';

// A loaded machine (other suites run in parallel) makes renders slow: allow time.
configure({ asyncUtilTimeout: 20000 });
vi.setConfig({ testTimeout: 60000 });

/** The tooltip a pointer resting on the element shows: the innermost title around it. */
const tooltipOf = (el: Element) => el.closest('[title]')?.getAttribute('title') ?? null;

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('pie clocks in a title view', () => {
  it('show the tooltip of the control they sit in', async () => {
    const user = userEvent.setup();
    fakeBridge.reset({
      get_downloads: [
        download({ id: 'e1', episode_num: 1, status: 'downloading', progress_pct: 42.4, downloaded_bytes: 424 }),
        download({ id: 'e2', episode_num: 2, status: 'paused', progress_pct: 10, downloaded_bytes: 100 }),
        download({ id: 'e3', episode_num: 3, status: 'pending', progress_pct: 0, downloaded_bytes: 0 }),
      ],
      get_storage_disk_info: null,
      get_watch_history: [],
    });
    render(createElement(DownloadsScreen, { onPlayOfflineMedia: vi.fn() }));
    await user.click(await screen.findByText('Sample Show'));
    await screen.findByText('Episodes & Files (3)');

    const clocks = document.querySelectorAll('.rh-pie-clock');
    expect([...clocks].map(tooltipOf)).toEqual(['Downloading 42% (Click to pause)', 'Paused (Click to resume)', 'Queued']);

    await user.click(screen.getByTitle('Downloading 42% (Click to pause)'));
    await user.click(screen.getByTitle('Paused (Click to resume)'));
    expect(fakeBridge.names().filter((n) => n.endsWith('_download'))).toEqual(['pause_download', 'resume_download']);
    expect([fakeBridge.of('pause_download')[0], fakeBridge.of('resume_download')[0]]).toEqual([{ id: 'e1' }, { id: 'e2' }]);
  });
});

describe('a removal the system refuses', () => {
  const refusal = 'Failed to delete file: Permission denied (os error 13)';
  const refuse = () => {
    throw new Error(refusal);
  };

  it('shows its reason on the grid and in the title view, and the rows stay', async () => {
    const user = userEvent.setup();
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    fakeBridge.reset({
      get_downloads: [download({ id: 'e1', episode_num: 1, episode_title: 'Pilot' }), download({ id: 'e2', episode_num: 2, episode_title: 'Second' })],
      get_storage_disk_info: null,
      get_watch_history: [],
      delete_download: refuse,
      delete_downloads_batch: refuse,
    });
    render(createElement(DownloadsScreen, { onPlayOfflineMedia: vi.fn() }));

    // The grid card's delete removes the whole title.
    await screen.findByText('Sample Show');
    await user.click(screen.getByTitle('Delete from disk'));
    expect((await screen.findByRole('alert')).textContent).toBe(`Could not delete "Sample Show": ${refusal}`);
    expect(fakeBridge.of('delete_downloads_batch')).toEqual([{ ids: ['e1', 'e2'], deleteFiles: true }]);

    // In the title's own view, one row's delete.
    await user.click(screen.getByText('Sample Show'));
    await screen.findByText('Episodes & Files (2)');
    const row = screen.getByText('Episode 1 Pilot').closest('.dl-row') as HTMLElement;
    await user.click(row.querySelector('[title="Delete from disk"]') as HTMLElement);
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe(`Could not remove the download: ${refusal}`));
    expect(fakeBridge.of('delete_download')).toEqual([{ id: 'e1', deleteFile: true }]);
    expect(screen.getByText('Episodes & Files (2)')).toBeTruthy();
    expect(screen.getByText('Episode 1 Pilot')).toBeTruthy();
  });
});

describe('a movie in the downloads screen', () => {
  it('its view says Movie, not an episode', async () => {
    const user = userEvent.setup();
    fakeBridge.reset({
      get_downloads: [
        // Stored the way an older front-end asked for it: with season 1, episode 1.
        download({ id: 'm1', parent_id: 'film-1', media_title: 'Harbour Film', tv_type: 'Movie', season_num: 1, episode_num: 1, episode_title: 'Harbour Film', status: 'paused', downloaded_bytes: 500 }),
      ],
      get_storage_disk_info: null,
      get_watch_history: [],
    });
    render(createElement(DownloadsScreen, { onPlayOfflineMedia: vi.fn() }));
    await user.click(await screen.findByText('Harbour Film'));
    await screen.findByText('Files (1)');
    expect(screen.getByText('Movie Downloaded')).toBeTruthy();
    expect(document.querySelector('.dl-row-title')?.textContent).toBe('Movie');
    expect(document.querySelector('.dl-title-view')?.textContent).not.toMatch(/Episode|S1:E1/);
  });
});
