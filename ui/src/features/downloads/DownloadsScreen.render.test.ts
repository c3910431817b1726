import { createElement } from 'react';
import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
import { DownloadsScreen, EmptyDownloads, GroupCard, StorageBar } from './DownloadsScreen';
import { DownloadQueueDrawer } from './DownloadQueueDrawer';
import { TitleDownloadsView, type TitleDownloadsViewProps } from './TitleDownloadsView';
import { UrlDownloadDialog } from './UrlDownloadDialog';
import { emptyUrlForm, groupDownloads, watchStateOf } from './downloadsLogic';
import { download, storageInfo } from './testFixtures';

const noop = () => {};

/** The markup's visible text, tags dropped, entities of the texts used here decoded. */
function text(html: string): string {
  return html
    .replace(/<[^>]+>/g, ' ')
    .replace(/&amp;/g, '&')
    .replace(/&quot;/g, '"')
    .replace(/\s+/g, ' ')
    .trim();
}

describe('main view pieces', () => {
  it('draws the storage bar with a downloads segment of at least 1 %', () => {
    const html = renderToStaticMarkup(
      createElement(StorageBar, {
        info: storageInfo({ total_space_bytes: 1000, reelharbour_download_bytes: 2, used_space_bytes: 600, formatted_reelharbour: '2 B', formatted_used: '600 B' }),
      }),
    );
    expect(text(html)).toBe('Reelharbour: 2 B Free Space: 400 B Drive Total: 1000 B');
    expect(html).toContain('style="width:1%" title="Reelharbour: 2 B"');
    expect(html).toContain('style="width:60%" title="System Used: 600 B"');
  });

  it('shows a finished movie card with Play Offline and a series card with its episode count', () => {
    const [movie, series] = groupDownloads([
      download({ id: 'm', parent_id: 'm', tv_type: 'AnimeMovie', media_title: 'Spirited Away', downloaded_bytes: 2048 }),
      download({ id: 's1', parent_id: 's', media_title: 'Show', downloaded_bytes: 1024 }),
      download({ id: 's2', parent_id: 's', media_title: 'Show', downloaded_bytes: 1024, status: 'downloading' }),
    ]);
    const card = (group: typeof movie) =>
      renderToStaticMarkup(createElement(GroupCard, { group, selectMode: false, selected: false, onClick: noop, onOpen: noop, onPlay: noop, onDelete: noop }));
    const m = card(movie);
    expect(text(m)).toBe('Movie Spirited Away 2.0 KB • 1/1 ready Play Offline');
    expect(m).toContain('color:#10b981');
    const s = card(series);
    expect(text(s)).toBe('2 Eps Show 2.0 KB • 1/2 ready View Details');
    expect(s).toContain('color:#f59e0b');
    expect(s).toContain('title="Delete from disk"');
  });

  it('offers Discover Media only when the frame can navigate there', () => {
    expect(text(renderToStaticMarkup(createElement(EmptyDownloads, { onDownloadUrl: noop })))).toBe(
      'No Offline Downloads Found Movies and TV episodes you download will appear here for high-speed offline playback. Download from URL',
    );
    expect(text(renderToStaticMarkup(createElement(EmptyDownloads, { onDownloadUrl: noop, onNavigateToDiscover: noop })))).toContain('Discover Media');
  });

  it('renders the screen in its loading state before the first answer', () => {
    const html = renderToStaticMarkup(createElement(DownloadsScreen, { onPlayOfflineMedia: noop }));
    expect(text(html)).toContain('Downloads 0 items Manage saved offline media, track active downloads, and play with zero buffering');
    expect(text(html)).toContain('Queue (0)');
    expect(html).toContain('placeholder="Search downloaded media..."');
    expect(text(html)).toContain('All Media Movies TV Series Anime');
  });
});

describe('TitleDownloadsView', () => {
  const [group] = groupDownloads([
    download({ id: 'e2', season_num: 1, episode_num: 2, episode_title: 'Second', status: 'downloading', downloaded_bytes: 1024, total_bytes: 4096, progress_pct: 25.4, formatted_speed: '1.0 KB/s', eta_seconds: 3 }),
    download({ id: 'e1', season_num: 1, episode_num: 1, episode_title: 'First', total_bytes: 2048 }),
    download({ id: 'e3', season_num: 1, episode_num: 3, status: 'failed', downloaded_bytes: 0, total_bytes: 4096 }),
  ]);
  const props = (over: Partial<TitleDownloadsViewProps> = {}): TitleDownloadsViewProps => ({
    group,
    watchOf: (d) => watchStateOf(d, [], {}),
    selectMode: false,
    selection: new Set(),
    onToggleSelectMode: noop,
    onCancelSelect: noop,
    onSelectionChange: noop,
    onBack: noop,
    onPlay: noop,
    onToggleWatched: noop,
    onOpenFolder: noop,
    onPause: noop,
    onResume: noop,
    onRetry: noop,
    onDelete: noop,
    onDeleteTitle: noop,
    onDeleteSelected: noop,
    ...over,
  });

  it('lists episodes in order with their state and offers the next one', () => {
    const html = renderToStaticMarkup(createElement(TitleDownloadsView, props()));
    const t = text(html);
    expect(t).toContain('Downloads / Sample Show');
    // The type shows as the rest of the program names it.
    expect(t).toContain('TV Series SampleProvider 1/3 Ready');
    expect(t).toContain('3 Episodes Downloaded Total 2.0 KB High-Speed Offline Storage');
    expect(t).toContain('Play Next: S1:E1 — First');
    expect(t).toContain('Episodes & Files (3)');
    expect(t.indexOf('S1:E1 First')).toBeLessThan(t.indexOf('S1:E2 Second'));
    expect(t).toContain('1.0 KB / 4.0 KB • 1.0 KB/s • ETA 3s');
    expect(t).toContain('Failed • 0 B / 4.0 KB');
    expect(html).toContain('title="Downloading 25% (Click to pause)"');
    expect(html).toContain('title="Downloaded offline (Click to play)"');
    expect(html).toContain('title="Failed (Click to retry)"');
    expect(html).toContain('title="Reveal in folder"');
  });

  it('shows the select bar with the selected size, and check boxes in place of the actions', () => {
    const html = renderToStaticMarkup(createElement(TitleDownloadsView, props({ selectMode: true, selection: new Set(['e1', 'e2']) })));
    const t = text(html);
    expect(t).toContain('Exit Select');
    expect(t).toContain('Select All 2 of 3 selected (2.0 KB) Delete Selected Cancel');
    expect(html).not.toContain('title="Reveal in folder"');
    const all = text(renderToStaticMarkup(createElement(TitleDownloadsView, props({ selectMode: true, selection: new Set(['e1', 'e2', 'e3']) }))));
    expect(all).toContain('Deselect All');
  });
});

describe('overlays', () => {
  it('lists the queue with controls by status', () => {
    const html = renderToStaticMarkup(
      createElement(DownloadQueueDrawer, {
        downloads: [
          download({ id: 'a', status: 'downloading', episode_title: 'Pilot', season_num: 2, episode_num: 1, downloaded_bytes: 512, total_bytes: 1024, progress_pct: 50, formatted_speed: '2.0 KB/s' }),
          download({ id: 'b', status: 'paused', progress_pct: 12.345 }),
          download({ id: 'c', status: 'completed' }),
        ],
        onClose: noop,
        onPause: noop,
        onResume: noop,
        onCancel: noop,
        onRemove: noop,
      }),
    );
    const t = text(html);
    expect(t).toContain('Download Queue 3 Total');
    expect(t).toContain('Sample Show S2:E1 • Pilot Pause Cancel & delete partial 512 B / 1.0 KB (50.0%) 2.0 KB/s • downloading');
    expect(t).toContain('Resume Cancel & delete partial 1000 B / 1000 B (12.3%) paused');
    expect(t).toContain('Remove 1000 B / 1000 B (100.0%) completed');
    const empty = renderToStaticMarkup(createElement(DownloadQueueDrawer, { downloads: [], onClose: noop, onPause: noop, onResume: noop, onCancel: noop, onRemove: noop }));
    expect(text(empty)).toContain('No active or pending downloads in queue.');
  });

  it('asks for season and episode only for series types', () => {
    const movie = text(renderToStaticMarkup(createElement(UrlDownloadDialog, { form: emptyUrlForm(), onChange: noop, onSubmit: noop, onClose: noop })));
    expect(movie).toContain('Download Stream / URL');
    expect(movie).toContain('Stream / Video URL (.mp4, .mkv, .m3u8) Media Title Media Type Movie TV Series Anime Other / Clip');
    expect(movie).not.toContain('Season');
    const series = text(
      renderToStaticMarkup(createElement(UrlDownloadDialog, { form: { ...emptyUrlForm(), type: 'TvSeries' }, onChange: noop, onSubmit: noop, onClose: noop })),
    );
    expect(series).toContain('Season Episode Episode Name Custom Headers (Optional, e.g. Referer) Cancel Start Download');
  });
});
