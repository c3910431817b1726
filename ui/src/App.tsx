// The application frame: side bar, header, the shown tab, and the details, expanded-shelf and
// player overlays. It owns the extension selection, the extension list, the engine status, the
// library data and the downloads badge, and hands them to the screens.

import { Suspense, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { call, on } from './lib/commands';
import type { UnlistenFn } from './lib/bridge';
import { usageEvents } from './lib/analytics';
import type { EngineStatus, Episode, ExtensionInfo, ExtractorLink, LoadResponse, MediaItem, DownloadInfo } from './lib/records';
import { useSearchEngine } from './features/search/useSearchEngine';
import { useHomeViewModel } from './features/home/useHomeViewModel';
import { createBoardActions } from './features/home/boardActions';
import { continueWatchingItems, continueWatchingProgress, libraryItems } from './features/home/homeModel';
import { boardModalProps, useBoardViewState } from './features/home/boardViewState';
import { Sidebar } from './app/Sidebar';
import { Header } from './app/Header';
import { FrameGlyph } from './app/frameGlyphs';
import type { TabId } from './app/tabs';
import { countActiveDownloads, countAfterProgress } from './app/downloadsBadge';
import { closeDetails, emptyDetails, openDetails, openRecommendation, type DetailState } from './app/detailStack';
import { directUrlSession, offlineSession, type PlayerSession } from './app/playerSessions';
import { pickRandom, randomCandidates } from './app/randomPick';
import { toggled, loadsAtStart } from './app/extensions';
import { windowKeyAction } from './app/keys';
import { loadExtensions as runLoadExtensions, loadLibraryData as runLoadLibraryData, restartEngine as runRestartEngine, type LibraryData } from './app/frameActions';
import {
  CACHED_EXTENSIONS_KEY,
  PINNED_PROVIDERS_KEY,
  SELECTED_EXTENSION_KEY,
  pageStorage,
  readJsonArray,
  readText,
  writeJson,
  writeText,
} from './app/storage';
import { BoardViews } from './app/BoardViews';
import { DetailModal, DownloadsScreen, ExpandedShelfModal, PluginsScreen, PlayerOverlay, SearchScreen, SettingsScreen } from './app/lazyScreens';
import './app/frame.css';

const REFRESH_SETTLE_MS = 400;
const EXTENSIONS_CHANGED_DELAY_MS = 2000;

/** Subscribes to every event in `subs`; the returned function ends them all, even those still pending. */
function subscribeAll(subs: (() => Promise<UnlistenFn>)[]): () => void {
  let active = true;
  const unlistens: UnlistenFn[] = [];
  for (const sub of subs) {
    sub().then(
      (unlisten) => (active ? unlistens.push(unlisten) : unlisten()),
      (e: unknown) => console.error('[App] Failed to subscribe:', e),
    );
  }
  return () => {
    active = false;
    unlistens.splice(0).forEach((unlisten) => unlisten());
  };
}

function TabSpinner() {
  return (
    <div className="rh-tab-spinner" role="status" aria-label="Loading">
      <FrameGlyph name="spinner" size={28} />
    </div>
  );
}

export default function App() {
  const storage = useMemo(pageStorage, []);

  const [activeTab, setActiveTab] = useState<TabId>('home');
  const [extensions, setExtensions] = useState<ExtensionInfo[]>(() => readJsonArray<ExtensionInfo>(storage, CACHED_EXTENSIONS_KEY));
  const [extensionsLoading, setExtensionsLoading] = useState(true);
  const [selectedExtension, setSelectedExtension] = useState(() => readText(storage, SELECTED_EXTENSION_KEY));
  const [engineStatus, setEngineStatus] = useState<EngineStatus | null>(null);
  const [engineRestarting, setEngineRestarting] = useState(false);
  const [pinnedProviders, setPinnedProviders] = useState<string[]>(() => readJsonArray<string>(storage, PINNED_PROVIDERS_KEY));
  const [selectorOpen, setSelectorOpen] = useState(false);
  const [libraryData, setLibraryData] = useState<LibraryData>({ watchlist: [], history: [] });
  const [details, setDetails] = useState<DetailState<MediaItem>>(emptyDetails);
  const [playerSession, setPlayerSession] = useState<PlayerSession | null>(null);
  const [activeDownloadsCount, setActiveDownloadsCount] = useState(0);
  const boardView = useBoardViewState();

  // The search hook's mount work runs first (its effects are registered before the frame's).
  const searchEngine = useSearchEngine();
  const home = useHomeViewModel(selectedExtension);
  const searchInputRef = useRef<HTMLInputElement>(null);

  // Handlers that outlive a render (events, timers) read the current values through refs.
  const selectedRef = useRef(selectedExtension);
  selectedRef.current = selectedExtension;
  const libraryRef = useRef(libraryData);
  libraryRef.current = libraryData;
  const homeRef = useRef(home);
  homeRef.current = home;
  const playerOpenRef = useRef(false);
  playerOpenRef.current = playerSession !== null;

  const loadLibraryData = useCallback(
    () =>
      runLoadLibraryData(
        () => call('get_watchlist', {}),
        (limit) => call('get_watch_history', { limit }),
        setLibraryData,
      ),
    [],
  );

  const loadExtensions = useCallback(
    (afterPackageChange = false) =>
      runLoadExtensions({
        fetchExtensions: () => call('get_available_extensions', {}),
        storage,
        setExtensions,
        setSelectedExtension,
        loadHome: (name) => homeRef.current.loadHome(name),
        setExtensionsLoading,
        afterPackageChange,
      }),
    [storage],
  );

  const fetchEngineStatus = useCallback(() => {
    call('get_engine_status', {}).then(setEngineStatus, (e: unknown) => console.error('[App] Failed to fetch engine status:', e));
  }, []);

  const selectExtension = useCallback(
    (name: string) => {
      usageEvents.providerSelected(name);
      setSelectedExtension(name);
      try {
        writeText(storage, SELECTED_EXTENSION_KEY, name);
      } catch (e) {
        console.error('Failed to store selected extension:', e);
      }
      setSelectorOpen(false);
      void homeRef.current.loadHome(name);
    },
    [storage],
  );

  const togglePin = useCallback(
    (name: string) => {
      setPinnedProviders((pins) => {
        const next = toggled(pins, name);
        try {
          writeJson(storage, PINNED_PROVIDERS_KEY, next);
        } catch (e) {
          console.error('Failed to store pinned providers:', e);
        }
        return next;
      });
    },
    [storage],
  );

  const restartEngine = useCallback(
    () =>
      runRestartEngine({
        restart: () => call('restart_engine', {}),
        setEngineStatus,
        setEngineRestarting,
        reload: async () => {
          await loadExtensions();
          if (selectedRef.current) await homeRef.current.loadHome(selectedRef.current);
        },
      }),
    [loadExtensions],
  );

  // ── Overlays ──────────────────────────────────────────────────────────────────────────────

  const showDetails = useCallback((item: MediaItem) => setDetails((d) => openDetails(d, item)), []);

  const detailsRef = useRef(details);
  detailsRef.current = details;
  const closeDetailModal = useCallback(() => {
    const { state, closed } = closeDetails(detailsRef.current);
    setDetails(state);
    if (closed) void loadLibraryData();
  }, [loadLibraryData]);

  const openPlayer = useCallback((session: PlayerSession) => setPlayerSession(session), []);

  const playDirectUrl = useCallback((url: string) => openPlayer(directUrlSession(url)), [openPlayer]);

  const playOffline = useCallback(
    (filePath: string, title: string, download?: DownloadInfo, titleDownloads?: DownloadInfo[]) => {
      setDetails(emptyDetails());
      openPlayer(offlineSession(filePath, title, download, titleDownloads));
    },
    [openPlayer],
  );

  const closePlayer = useCallback(() => {
    call('player_stop', {}).catch(() => undefined);
    setPlayerSession(null);
    void loadLibraryData();
  }, [loadLibraryData]);

  const onDetailPlay = useCallback(
    (item: MediaItem, episode: Episode, links: ExtractorLink[], allEpisodes: Episode[], mediaDetails: LoadResponse, startTime?: number) => {
      setDetails((d) => openDetails(d, item));
      openPlayer({ item, episode, links, allEpisodes, mediaDetails, startTime });
    },
    [openPlayer],
  );

  const boardActions = useMemo(
    () =>
      createBoardActions({
        getLibrary: () => libraryRef.current,
        loadLibraryData,
        loadHome: () => homeRef.current.loadHome(),
        openDetails: showDetails,
        openPlayer,
      }),
    [loadLibraryData, showDetails, openPlayer],
  );

  // ── Header actions ────────────────────────────────────────────────────────────────────────

  const randomPick = useCallback(() => {
    const shelfItems = home.shelves.map((s) => s.list.list);
    const candidates = randomCandidates<MediaItem>(...shelfItems, continueWatchingItems(libraryData.history), libraryItems(libraryData.watchlist, boardView.libraryFilter));
    const item = pickRandom(candidates);
    if (!item) return;
    usageEvents.randomItemPick(item);
    showDetails(item);
  }, [home.shelves, libraryData, boardView.libraryFilter, showDetails]);

  const refreshHome = useCallback(() => {
    usageEvents.homeRefresh(selectedRef.current);
    const vm = homeRef.current;
    vm.setIsRefreshing(true);
    void Promise.allSettled([vm.loadHome(), loadLibraryData()]).then(() => {
      setTimeout(() => homeRef.current.setIsRefreshing(false), REFRESH_SETTLE_MS);
    });
  }, [loadLibraryData]);

  // ── Start-up ──────────────────────────────────────────────────────────────────────────────

  // Every tab change is a screen view (the first one, "/home", at start).
  useEffect(() => {
    usageEvents.tabView(activeTab);
  }, [activeTab]);

  // The downloads badge: count once, then follow progress and status events.
  useEffect(() => {
    const recount = () => {
      call('get_downloads', {}).then(
        (records) => setActiveDownloadsCount(countActiveDownloads(records)),
        () => undefined,
      );
    };
    recount();
    return subscribeAll([
      () => on('download-progress', () => setActiveDownloadsCount(countAfterProgress)),
      () => on('download-status', recount),
    ]);
  }, []);

  // Extensions, the stored board, the library, the engine status and the engine's events.
  useEffect(() => {
    void loadExtensions().then(() => {
      // Without a real extension to show, nothing else ends the board's initial loading state.
      const selection = readText(storage, SELECTED_EXTENSION_KEY);
      if (!loadsAtStart(selection)) void homeRef.current.loadHome(selection);
    });
    const stored = readText(storage, SELECTED_EXTENSION_KEY);
    if (loadsAtStart(stored)) void homeRef.current.loadHome(stored);
    void loadLibraryData();
    fetchEngineStatus();
    return subscribeAll([
      () =>
        on('engine-ready', () => {
          console.log('[App] engine-ready received — reloading extensions + home');
          fetchEngineStatus();
          void loadExtensions().then(() => {
            if (selectedRef.current) void homeRef.current.loadHome(selectedRef.current);
          });
        }),
      () =>
        on('engine-error', (status) => {
          console.warn('[App] engine-error received:', status);
          setEngineStatus(status);
        }),
      () => on('engine-status-changed', setEngineStatus),
    ]);
  }, [storage, loadExtensions, loadLibraryData, fetchEngineStatus]);

  // Window keys: "/" outside text fields and Ctrl+F go to the search box; Escape hides suggestions.
  const { setShowSuggestions } = searchEngine;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const target = e.target as Element | null;
      const action = windowKeyAction({ key: e.key, ctrlKey: e.ctrlKey, targetTag: target?.tagName ?? '' });
      if (action === 'focus-search') {
        // The search box is not displayed while the player covers the window.
        if (playerOpenRef.current) return;
        e.preventDefault();
        searchInputRef.current?.focus();
        setActiveTab('search');
      } else if (action === 'hide-suggestions') {
        setShowSuggestions(false);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [setShowSuggestions]);

  // The library tab reads its data again each time it is entered.
  useEffect(() => {
    if (activeTab === 'library') void loadLibraryData();
  }, [activeTab, loadLibraryData]);

  // ── Layout ────────────────────────────────────────────────────────────────────────────────

  const onExtensionsChanged = useCallback(() => {
    setTimeout(() => {
      void loadExtensions(true).then(() => homeRef.current.loadHome());
    }, EXTENSIONS_CHANGED_DELAY_MS);
  }, [loadExtensions]);

  const busyLoading = home.loadingShelves || home.isRefreshing || home.isSwitchingProvider;

  const renderTab = () => {
    switch (activeTab) {
      case 'home':
      case 'discover':
      case 'library':
        return (
          <BoardViews
            view={activeTab}
            home={home}
            extensions={extensions}
            extensionsLoading={extensionsLoading}
            selectedExtension={selectedExtension}
            engineStatus={engineStatus}
            engineRestarting={engineRestarting}
            libraryData={libraryData}
            boardView={boardView}
            actions={boardActions}
            onSelectItem={showDetails}
            setActiveTab={setActiveTab}
            openSelector={() => setSelectorOpen(true)}
            refreshHome={refreshHome}
            restartEngine={restartEngine}
          />
        );
      case 'search':
        return <SearchScreen searchEngine={searchEngine} extensions={extensions} onSelectItem={showDetails} />;
      case 'downloads':
        return (
          <DownloadsScreen
            onPlayOfflineMedia={playOffline}
            onNavigateToDiscover={() => setActiveTab('discover')}
            isPlayerActive={playerSession !== null}
          />
        );
      case 'plugins':
        return (
          <PluginsScreen
            onExtensionsChanged={onExtensionsChanged}
            onSelectExtension={(name: string) => {
              setActiveTab('home');
              selectExtension(name);
            }}
          />
        );
      case 'settings':
        return <SettingsScreen />;
    }
  };

  return (
    <>
      <div className="rh-app" style={playerSession ? { display: 'none' } : undefined}>
        <Sidebar activeTab={activeTab} setActiveTab={setActiveTab} activeDownloadsCount={activeDownloadsCount} />
        <div className="rh-main-column">
          {busyLoading && <div className="rh-loading-bar" role="progressbar" aria-label="Loading" />}
          <Header
            searchEngine={searchEngine}
            extensions={extensions}
            searchInputRef={searchInputRef}
            activeTab={activeTab}
            setActiveTab={setActiveTab}
            onPlayUrl={playDirectUrl}
            onRandomPick={randomPick}
            onRefresh={refreshHome}
            refreshBusy={home.loadingShelves || home.isRefreshing}
            selector={{
              extensions,
              extensionsLoading,
              selectedExtension,
              pinnedProviders,
              isSwitchingProvider: home.isSwitchingProvider,
              switchingProviderName: home.switchingProviderName ?? '',
              loadingShelves: home.loadingShelves,
              shelfCount: home.shelves.length,
              open: selectorOpen,
              setOpen: setSelectorOpen,
              onSelect: selectExtension,
              onTogglePin: togglePin,
              onOpenManager: () => setActiveTab('plugins'),
            }}
          />
          <main className="rh-main">
            <Suspense fallback={<TabSpinner />}>{renderTab()}</Suspense>
          </main>
        </div>

        {details.item && (
          <Suspense fallback={null}>
            <DetailModal
              key={details.item.url ?? details.item.name ?? ''}
              item={details.item}
              isPlayerActive={playerSession !== null}
              onClose={closeDetailModal}
              onPlay={onDetailPlay}
              onSelectItem={(item: MediaItem) => setDetails((d) => openRecommendation(d, item))}
            />
          </Suspense>
        )}

        {boardView.seeAll && (
          <Suspense fallback={null}>
            <ExpandedShelfModal
              {...boardModalProps({
                request: boardView.seeAll,
                shelves: home.shelves,
                expandingShelfName: home.expandingShelfName,
                expandShelf: home.expandShelf,
                progressMap: continueWatchingProgress(libraryData.history),
                actions: boardActions,
                openDetails: showDetails,
                setRequest: boardView.setSeeAll,
              })}
            />
          </Suspense>
        )}
      </div>

      {playerSession && (
        <Suspense fallback={null}>
          <PlayerOverlay
            item={playerSession.item}
            episode={playerSession.episode}
            links={playerSession.links}
            allEpisodes={playerSession.allEpisodes}
            mediaDetails={playerSession.mediaDetails}
            startTime={playerSession.startTime}
            onClose={closePlayer}
          />
        </Suspense>
      )}
    </>
  );
}
