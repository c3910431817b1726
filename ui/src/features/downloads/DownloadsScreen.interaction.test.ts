// @vitest-environment jsdom
// The downloads screen driven in a DOM, with only the bridge replaced.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, configure, render, screen } from '@testing-library/react';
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
