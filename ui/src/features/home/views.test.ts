import { createElement } from 'react';
import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
import { ExpandedShelfModal, shownShelfItems, titleCount, type ExpandedShelfModalProps } from '../../components/ExpandedShelfModal';
import type { EngineStatus, MediaItem } from '../../lib/records';
import type { BoardActions } from './boardActions';
import { boardModalProps, type BoardViewState, type SeeAllRequest } from './boardViewState';
import { DiscoverView } from './DiscoverView';
import { HeroCarousel } from './HeroCarousel';
import { HomeBoard, type HomeBoardProps } from './HomeBoard';
import { LibraryView } from './LibraryView';
import type { HomeViewModel } from './useHomeViewModel';
import { history, item, shelf, watch } from './testFixtures';

const noop = () => undefined;
const actions: BoardActions = {
  quickPlay: async () => undefined,
  toggleWatchlistStatus: async () => undefined,
  removeFromHistory: async () => undefined,
  clearHistory: async () => undefined,
};

describe('expanded shelf', () => {
  const rated = [
    item('a', { name: 'beta', score: null, year: 2020 }),
    item('b', { name: 'Alpha', score: 9, year: 2021 }),
    item('c', { name: 'gamma', score: 7, year: 2020 }),
  ];

  it.each([
    ['default', ['a', 'b', 'c']],
    ['rating', ['b', 'c', 'a']],
    ['year', ['b', 'a', 'c']],
    ['name', ['b', 'a', 'c']],
  ] as const)('sorts by %s (stable, missing as 0)', (sort, expected) => {
    expect(shownShelfItems(rated, '', sort).map((i) => i.url)).toEqual(expected);
  });

  it('filters by name ignoring case and counts titles', () => {
    expect(shownShelfItems(rated, 'ALP', 'default').map((i) => i.url)).toEqual(['b']);
    expect([titleCount(1), titleCount(0), titleCount(3)]).toEqual(['1 title', '0 titles', '3 titles']);
  });

  const render = (props: Partial<ExpandedShelfModalProps>) =>
    renderToStaticMarkup(createElement(ExpandedShelfModal, { title: 'Shelf', items: rated, onClose: noop, onSelectItem: noop, ...props }));

  it('offers the next page only with a load action, and clearing only for Continue Watching', () => {
    expect(render({ hasNext: true })).not.toContain('Load Next Page');
    expect(render({ hasNext: true, onLoadMore: noop })).toContain('Load Next Page');
    const loading = render({ hasNext: true, onLoadMore: noop, isLoadingMore: true });
    expect(loading).toContain('Loading more titles...');
    expect(loading).toMatch(/<button[^>]*disabled/);
    expect(render({ onClearHistory: noop })).not.toContain('Clear History');
    expect(render({ onClearHistory: noop, actionType: 'continue_watching' })).toContain('Clear History');
    expect(render({})).toContain('3 titles');
  });

  it('shows a live provider shelf and drops removed Continue Watching items', async () => {
    const request: SeeAllRequest = { title: 'Popular', items: [item('old')], actionType: 'provider', shelfName: 'Popular' };
    const live = shelf('Popular', [item('a'), item('b')], true);
    let expanded = '';
    let open: SeeAllRequest | null = request;
    const props = boardModalProps({
      request,
      shelves: [live],
      expandingShelfName: 'Popular',
      expandShelf: (name) => (expanded = name),
      progressMap: {},
      actions,
      openDetails: noop,
      setRequest: (update) => (open = update(open)),
    });
    expect(props.items.map((i) => i.url)).toEqual(['a', 'b']);
    expect([props.hasNext, props.isLoadingMore, props.onRemoveItem]).toEqual([true, true, undefined]);
    props.onLoadMore!();
    expect(expanded).toBe('Popular');

    const cw: SeeAllRequest = { title: 'Continue Watching', items: [item('x'), item('y'), item('x')], actionType: 'continue_watching' };
    open = cw;
    const cwProps = boardModalProps({ ...{ request: cw, shelves: [], expandingShelfName: null, expandShelf: noop, progressMap: {}, actions, openDetails: noop }, setRequest: (update) => (open = update(open)) });
    expect(cwProps.hasNext).toBe(false);
    cwProps.onRemoveItem!(item('x'));
    await new Promise((r) => setTimeout(r, 0));
    expect(open!.items.map((i) => i.url)).toEqual(['y']);
  });
});

function viewModel(fields: Partial<HomeViewModel> = {}): HomeViewModel {
  return {
    shelves: [],
    loadingShelves: false,
    isSwitchingProvider: false,
    switchingProviderName: null,
    isRefreshing: false,
    heroDetails: {},
    expandingShelfName: null,
    setIsRefreshing: noop,
    loadHome: async () => undefined,
    expandShelf: async () => undefined,
    ...fields,
  };
}

const boardView: BoardViewState = {
  category: 'All',
  setCategory: noop,
  libraryFilter: 'all',
  setLibraryFilter: noop,
  seeAll: null,
  setSeeAll: noop,
  discoverFilter: 'All',
  setDiscoverFilter: noop,
  librarySubTab: 'watchlist',
  setLibrarySubTab: noop,
};

function board(fields: Partial<HomeBoardProps>): string {
  const props: HomeBoardProps = {
    home: viewModel(),
    extensions: [{ id: 'p', name: 'Prov', supported_types: [] } as never],
    extensionsLoading: false,
    selectedExtension: 'Prov',
    engineStatus: null,
    engineRestarting: false,
    libraryData: { watchlist: [], history: [] },
    boardView,
    actions,
    onSelectItem: noop,
    setActiveTab: noop,
    openSelector: noop,
    refreshHome: noop,
    restartEngine: noop,
    ...fields,
  };
  return renderToStaticMarkup(createElement(HomeBoard, props));
}

describe('board', () => {
  it('explains an empty board', () => {
    expect(board({ extensions: [], extensionsLoading: true })).toContain('Initializing Extensions');
    const none = board({ extensions: [] });
    expect(none).toContain('No Extensions Installed');
    expect(none).toContain('<b>CineplexBD</b></span><span>, or <b>CircleFTP</b>');
    expect(board({})).toContain('No Media Returned for Prov');
    const engine: EngineStatus = { is_healthy: false, engine_jar_found: true, java_found: false, error: null } as EngineStatus;
    const card = board({ engineStatus: engine, engineRestarting: true });
    expect(card).toContain('Java 17+ Runtime Required');
    expect(card).toContain('Download Java 17 (Adoptium)');
    expect(card).toContain('Starting Engine...');
  });

  it('draws the carousel, Continue Watching, My Library and provider shelves', () => {
    const html = board({
      home: viewModel({
        shelves: [shelf('Continue Watching', [item('cw')]), shelf('Popular Movies', [item('m1', { tv_type: 'Movie' })], true), shelf('Empty', [])],
        isSwitchingProvider: true,
        switchingProviderName: 'Next',
      }),
      libraryData: {
        watchlist: [watch({ media_id: 'w', status: 'completed' }), watch({ media_id: 'v', status: 'completed' })],
        history: [history({ media_id: 'h', title: 'Resumed' })],
      },
    });
    expect(html).toContain('FEATURED SPOTLIGHT');
    expect(html).toContain('Loading Next catalog...');
    expect(html).toContain('Resumed');
    expect(html).toContain('Completed (2)');
    expect(html).toContain('All (2)');
    expect(html).toContain('Popular Movies');
    expect(html).not.toContain('>Empty<');
  });

  it('shows a default rating of 8.4 on the hero', () => {
    const html = renderToStaticMarkup(createElement(HeroCarousel, { items: [item('a', { name: 'Alpha' })], onSelect: noop }));
    expect(html).toContain('8.4');
    expect(html).toContain('#eda009');
    expect(html).not.toContain('Previous Featured');
  });
});

describe('discover and library', () => {
  it('lists discover items and the library grids', () => {
    const discover = renderToStaticMarkup(
      createElement(DiscoverView, { shelves: [shelf('A', [item('x', { name: 'Xray' })])], filter: 'All', onFilterChange: noop, onSelectItem: noop }),
    );
    expect(discover).toContain('Discover Media');
    expect(discover).toContain('Xray');

    const lib = (subTab: 'watchlist' | 'history', data = { watchlist: [], history: [] }) =>
      renderToStaticMarkup(createElement(LibraryView, { libraryData: data, subTab, onSubTabChange: noop, actions, onSelectItem: noop as (i: MediaItem) => void }));
    expect(lib('watchlist')).toContain('Your Watchlist is empty');
    expect(lib('history')).toContain('No Watch History');
    const done = lib('history', { watchlist: [], history: [history({ title: 'Finished', is_completed: true })] } as never);
    expect(done).toContain('Finished');
    expect(done).toContain('Continue Watching (1)');
  });
});
