// The board (the home tab): the featured carousel, the category bar, Continue Watching, My
// Library and one shelf per list of the provider's main page; or, when there is nothing to
// show, the card that explains why.

import { memo, useCallback, useEffect, useMemo, type ReactNode } from 'react';
import { HomeSkeleton, LazySection, MediaShelf } from '../../components';
import { usageEvents } from '../../lib/analytics';
import { openUrl as bridgeOpenUrl } from '../../lib/bridge';
import type { EngineStatus, ExtensionInfo, MediaItem, ShelfPage } from '../../lib/records';
import type { BoardActions, LibraryData } from './boardActions';
import type { BoardViewState, SeeAllRequest } from './boardViewState';
import { HomeGlyph, HomeSpinner, type HomeGlyphName } from './homeGlyphs';
import {
  availableCategories,
  boardState,
  CONTINUE_WATCHING,
  continueWatchingItems,
  continueWatchingProgress,
  engineCardText,
  featuredItems,
  JAVA_DOWNLOAD_URL,
  libraryItems,
  libraryShelfTitle,
  libraryStatusChips,
  matchesCategory,
  providerOnlineUrl,
  visibleProviderShelves,
  watchlistEntryOf,
  type HomeCategory,
  type HomeCategoryId,
} from './homeModel';
import { HeroCarousel } from './HeroCarousel';
import type { HomeViewModel } from './useHomeViewModel';
import './home.css';

export const CLEAR_CONTINUE_WATCHING_QUESTION = 'Are you sure you want to clear all Continue Watching history?';

/** Tabs the board switches to. */
export type BoardTarget = 'plugins' | 'settings';

export interface HomeBoardProps {
  home: HomeViewModel;
  extensions: readonly ExtensionInfo[];
  extensionsLoading: boolean;
  selectedExtension: string;
  engineStatus: EngineStatus | null;
  engineRestarting: boolean;
  libraryData: LibraryData;
  boardView: BoardViewState;
  actions: BoardActions;
  /** Opens a title's details. */
  onSelectItem: (item: MediaItem) => void;
  setActiveTab: (tab: BoardTarget) => void;
  /** Opens the header's extension selector. */
  openSelector: () => void;
  /** The frame's refresh (loadHome and loadLibraryData together). */
  refreshHome: () => void;
  restartEngine: () => void;
  /** Asks the user to confirm; the window's confirm dialog by default. */
  confirm?: (question: string) => boolean;
  openUrl?: (url: string) => Promise<void>;
}

function windowConfirm(question: string): boolean {
  return typeof window !== 'undefined' && typeof window.confirm === 'function' ? window.confirm(question) : false;
}

function openOutside(open: (url: string) => Promise<void>, url: string) {
  open(url).catch((error: unknown) => console.error('Failed to open URL:', error));
}

// ── Cards shown instead of the board ────────────────────────────────────────────────────────

function StateCard({ glyph, heading, children, tone }: { glyph: ReactNode; heading: string; children: ReactNode; tone?: 'warn' }) {
  return (
    <div className={tone === 'warn' ? 'rh-board-card rh-board-card--warn' : 'rh-board-card'}>
      <div className="rh-board-card__glyph">{glyph}</div>
      <h2>{heading}</h2>
      {children}
    </div>
  );
}

const FEATURED_EXTENSIONS = ['DiscoveryFTP', 'DhakaFlix (BDIX)', 'CineplexBD', 'CircleFTP'];

function NoExtensionsCard({ onOpenManager }: { onOpenManager: () => void }) {
  return (
    <StateCard glyph={<HomeGlyph name="plug" size={32} />} heading="No Extensions Installed">
      <p>
        Reelharbour is a modular media player. Install extensions from Torvik's Server repository (such as{' '}
        {FEATURED_EXTENSIONS.map((name, i) => (
          <span key={name}>
            {i > 0 && (i === FEATURED_EXTENSIONS.length - 1 ? ', or ' : ', ')}
            <b>{name}</b>
          </span>
        ))}
        ) to populate your catalog.
      </p>
      <div className="rh-board-card__buttons">
        <button type="button" className="rh-button rh-button--primary" onClick={onOpenManager}>
          <HomeGlyph name="layers" size={16} /> Open Extension Manager
        </button>
      </div>
    </StateCard>
  );
}

function EngineCard({
  status,
  restarting,
  onRestart,
  onSettings,
  open,
}: {
  status: EngineStatus;
  restarting: boolean;
  onRestart: () => void;
  onSettings: () => void;
  open: (url: string) => Promise<void>;
}) {
  const text = engineCardText(status);
  return (
    <StateCard glyph={<HomeGlyph name="plug" size={32} />} heading={text.heading} tone="warn">
      <p>{text.text}</p>
      <div className="rh-board-card__buttons">
        {text.offerJava && (
          <button type="button" className="rh-button rh-button--primary" onClick={() => openOutside(open, JAVA_DOWNLOAD_URL)}>
            <HomeGlyph name="download" size={16} /> Download Java 17 (Adoptium)
          </button>
        )}
        <button type="button" className="rh-button" disabled={restarting} onClick={onRestart}>
          <span className={restarting ? 'rh-home-spin' : undefined}>
            <HomeGlyph name="refresh" size={16} />
          </span>
          {restarting ? 'Starting Engine...' : 'Restart Engine'}
        </button>
        <button type="button" className="rh-button" onClick={onSettings}>
          <HomeGlyph name="settings" size={16} /> View Settings &amp; Diagnostics
        </button>
      </div>
    </StateCard>
  );
}

function NoMediaCard({
  name,
  extension,
  onSwitch,
  onManager,
  onRetry,
  open,
}: {
  name: string;
  extension: ExtensionInfo | undefined;
  onSwitch: () => void;
  onManager: () => void;
  onRetry: () => void;
  open: (url: string) => Promise<void>;
}) {
  return (
    <StateCard glyph={<HomeGlyph name="film" size={32} />} heading={`No Media Returned for ${name || 'Selected Extension'}`}>
      <p>
        Could not load shelves from this extension. Ensure your network has proper connectivity (or BDIX if required), or select another
        extension.
      </p>
      <div className="rh-board-card__buttons">
        <button type="button" className="rh-button" onClick={() => openOutside(open, providerOnlineUrl(extension, name))}>
          <HomeGlyph name="external" size={16} /> Check Provider Online
        </button>
        <button type="button" className="rh-button" onClick={onSwitch}>
          <HomeGlyph name="plug" size={16} /> Switch Provider
        </button>
        <button type="button" className="rh-button" onClick={onManager}>
          <HomeGlyph name="layers" size={16} /> Extension Manager
        </button>
        <button type="button" className="rh-button rh-button--primary" onClick={onRetry}>
          <HomeGlyph name="refresh" size={16} /> Retry Reload
        </button>
      </div>
    </StateCard>
  );
}

// ── The board proper ─────────────────────────────────────────────────────────────────────────

export interface CategoryBarProps {
  categories: readonly HomeCategory[];
  selected: HomeCategoryId;
  onSelect: (id: HomeCategoryId) => void;
}

/** One pill per available category; hidden when only one is available. */
export function CategoryBar({ categories, selected, onSelect }: CategoryBarProps) {
  if (categories.length <= 1) return null;
  return (
    <nav className="rh-categories" aria-label="Categories">
      {categories.map((c) => (
        <button
          key={c.id}
          type="button"
          className={c.id === selected ? 'rh-pill is-active' : 'rh-pill'}
          aria-pressed={c.id === selected}
          onClick={() => onSelect(c.id)}
        >
          <HomeGlyph name={c.glyph as HomeGlyphName} size={15} /> {c.label}
        </button>
      ))}
    </nav>
  );
}

export interface ProviderShelfProps {
  shelf: ShelfPage;
  items: readonly MediaItem[];
  isLoadingMore: boolean;
  expandShelf: (shelfName: string) => unknown;
  onSelectItem: (item: MediaItem) => void;
  onPlayItem: (item: MediaItem) => void;
  onSeeAll: (request: SeeAllRequest) => void;
}

/** One provider shelf with its next-page loading and its see-all request. */
export const ProviderShelf = memo(function ProviderShelf({ shelf, items, isLoadingMore, expandShelf, onSelectItem, onPlayItem, onSeeAll }: ProviderShelfProps) {
  const name = shelf.list.name;
  const loadMore = useCallback(() => void expandShelf(name), [expandShelf, name]);
  const seeAll = useCallback(
    () => onSeeAll({ title: name, items: shelf.list.list, actionType: 'provider', shelfName: name }),
    [onSeeAll, name, shelf.list.list],
  );
  return (
    <MediaShelf
      title={name}
      isHorizontal={shelf.list.is_horizontal}
      items={items}
      hasNext={shelf.has_next}
      isLoadingMore={isLoadingMore}
      onLoadMore={loadMore}
      onSelectItem={onSelectItem}
      onPlayItem={onPlayItem}
      onSeeAll={seeAll}
    />
  );
});

export function HomeBoard(props: HomeBoardProps) {
  const { home, extensions, extensionsLoading, selectedExtension, engineStatus, libraryData, boardView, actions, onSelectItem } = props;
  const confirm = props.confirm ?? windowConfirm;
  const open = props.openUrl ?? bridgeOpenUrl;
  const { category, setCategory, libraryFilter, setLibraryFilter, setSeeAll } = boardView;

  const categories = useMemo(() => availableCategories(selectedExtension, extensions, home.shelves), [selectedExtension, extensions, home.shelves]);
  useEffect(() => {
    if (!categories.some((c) => c.id === category)) setCategory('All');
  }, [categories, category, setCategory]);

  // A status filter whose last entry left the library would hide the shelf and its chips with
  // it, leaving no way back; it returns to All instead.
  useEffect(() => {
    if (libraryFilter !== 'all' && !libraryData.watchlist.some((e) => e.status === libraryFilter)) setLibraryFilter('all');
  }, [libraryData.watchlist, libraryFilter, setLibraryFilter]);

  const allContinue = useMemo(() => continueWatchingItems(libraryData.history), [libraryData.history]);
  const progressMap = useMemo(() => continueWatchingProgress(libraryData.history), [libraryData.history]);
  const continueItems = useMemo(() => allContinue.filter((item) => matchesCategory(item, category)), [allContinue, category]);
  const libraryShelfItems = useMemo(
    () => libraryItems(libraryData.watchlist, libraryFilter).filter((item) => matchesCategory(item, category)),
    [libraryData.watchlist, libraryFilter, category],
  );
  const chips = useMemo(() => libraryStatusChips(libraryData.watchlist), [libraryData.watchlist]);
  const featured = useMemo(() => featuredItems(home.shelves), [home.shelves]);
  const providerShelves = useMemo(() => visibleProviderShelves(home.shelves, category), [home.shelves, category]);

  const play = useCallback((item: MediaItem) => void actions.quickPlay(item), [actions]);
  const removeHistory = useCallback((item: MediaItem) => void actions.removeFromHistory(item), [actions]);
  const toggle = useCallback((item: MediaItem, status?: Parameters<BoardActions['toggleWatchlistStatus']>[1]) => void actions.toggleWatchlistStatus(item, status), [actions]);
  const isInWatchlist = useCallback((item: MediaItem) => watchlistEntryOf(libraryData.watchlist, item) !== undefined, [libraryData.watchlist]);
  const watchlistStatus = useCallback((item: MediaItem) => watchlistEntryOf(libraryData.watchlist, item)?.status, [libraryData.watchlist]);

  const state = boardState({
    extensionsLoading,
    extensionCount: extensions.length,
    shelfCount: home.shelves.length,
    loadingShelves: home.loadingShelves,
    continueWatchingCount: allContinue.length,
    watchlistCount: libraryData.watchlist.length,
    engineStatus,
  });

  switch (state) {
    case 'initializing':
      return (
        <div className="rh-board">
          <StateCard glyph={<HomeSpinner size={32} />} heading="Initializing Extensions">
            <p>Starting Reelharbour extension engine and loading your catalog...</p>
          </StateCard>
        </div>
      );
    case 'no-extensions':
      return (
        <div className="rh-board">
          <NoExtensionsCard onOpenManager={() => props.setActiveTab('plugins')} />
        </div>
      );
    case 'skeleton':
      return (
        <div className="rh-board">
          <HomeSkeleton />
        </div>
      );
    case 'engine':
      return (
        <div className="rh-board">
          <EngineCard
            status={engineStatus!}
            restarting={props.engineRestarting}
            onRestart={props.restartEngine}
            onSettings={() => props.setActiveTab('settings')}
            open={open}
          />
        </div>
      );
    case 'no-media':
      return (
        <div className="rh-board">
          <NoMediaCard
            name={selectedExtension}
            extension={extensions.find((e) => e.name === selectedExtension)}
            onSwitch={props.openSelector}
            onManager={() => props.setActiveTab('plugins')}
            onRetry={props.refreshHome}
            open={open}
          />
        </div>
      );
    default:
      break;
  }

  const clearContinueWatching = () => {
    if (confirm(CLEAR_CONTINUE_WATCHING_QUESTION)) void actions.clearHistory();
  };

  return (
    <div className="rh-board">
      {home.isSwitchingProvider && (
        <div className="rh-board__switching" role="status">
          <HomeSpinner size={16} /> Loading {home.switchingProviderName} catalog...
        </div>
      )}
      <div className={home.isSwitchingProvider ? 'rh-board__content is-switching' : 'rh-board__content'}>
        {featured.length > 0 && (
          <HeroCarousel
            items={featured}
            heroDetails={home.heroDetails}
            onSelect={onSelectItem}
            onPlay={play}
            onToggleWatchlist={toggle}
            isInWatchlist={isInWatchlist}
            watchlistStatus={watchlistStatus}
          />
        )}
        <CategoryBar
          categories={categories}
          selected={category}
          onSelect={(id) => {
            setCategory(id);
            usageEvents.categoryFilter(id);
          }}
        />
        {continueItems.length > 0 && (
          <MediaShelf
            title={CONTINUE_WATCHING}
            items={continueItems}
            progressMap={progressMap}
            onSelectItem={onSelectItem}
            onPlayItem={play}
            onRemoveItem={removeHistory}
            onSeeAll={() => setSeeAll({ title: CONTINUE_WATCHING, items: continueItems, actionType: 'continue_watching' })}
            subactions={
              <button type="button" className="rh-chip" title="Clear Continue Watching history" onClick={clearContinueWatching}>
                <HomeGlyph name="trash" size={13} /> Clear
              </button>
            }
          />
        )}
        {libraryShelfItems.length > 0 && (
          <MediaShelf
            title="My Library"
            items={libraryShelfItems}
            onSelectItem={onSelectItem}
            onPlayItem={play}
            onSeeAll={() => setSeeAll({ title: libraryShelfTitle(libraryFilter), items: libraryShelfItems, actionType: 'watchlist' })}
            subactions={
              <span className="rh-chips">
                {chips.map((chip) => (
                  <button
                    key={chip.filter}
                    type="button"
                    className={chip.filter === libraryFilter ? 'rh-chip is-active' : 'rh-chip'}
                    aria-pressed={chip.filter === libraryFilter}
                    onClick={() => setLibraryFilter(chip.filter)}
                  >
                    {chip.label}
                  </button>
                ))}
              </span>
            }
          />
        )}
        {providerShelves.map(({ shelf, items }, i) => (
          <LazySection key={`${i}:${shelf.list.name}`}>
            <ProviderShelf
              shelf={shelf}
              items={items}
              isLoadingMore={home.expandingShelfName === shelf.list.name}
              expandShelf={home.expandShelf}
              onSelectItem={onSelectItem}
              onPlayItem={play}
              onSeeAll={setSeeAll}
            />
          </LazySection>
        ))}
      </div>
    </div>
  );
}

export default HomeBoard;
