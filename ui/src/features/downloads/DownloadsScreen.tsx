// The downloads tab: every download grouped by title, kept current from the download events,
// with the drive's usage, offline play, the queue, batch deletes and downloads from a typed
// address. This module is loaded lazily; it also hands out the download widgets that the
// details screen shows.

import { FallbackImage } from '../../components/FallbackImage';
import { useCallback, useEffect, useMemo, useRef, useState, type MouseEvent } from 'react';
import { formatByteSize } from '../../components/formatByteSize';
import { call, on } from '../../lib/commands';
import { LatestProgress } from '../../lib/latestProgress';
import type { UnlistenFn } from '../../lib/bridge';
import type { DownloadInfo, StorageDiskInfo, WatchHistoryItem } from '../../lib/records';
import { usageEvents } from '../../lib/analytics';
import { createDownloadActions, fetchDownloadsData, fetchWatchHistory } from './downloadActions';
import { chosenDownloadFolder } from './downloadFolder';
import {
  SORT_ORDERS,
  TYPE_FILTERS,
  activeCount,
  allIdsOf,
  applyProgress,
  emptyUrlForm,
  escapeAction,
  groupDownloads,
  isCardSelected,
  isMovieGroup,
  itemsBadge,
  rowPlayTitle,
  selectedBytes,
  storageSegments,
  toggleCardSelection,
  visibleGroups,
  watchStateOf,
  watchedToggleItem,
  type DownloadGroup,
  type SortOrder,
  type TypeFilter,
  type UrlForm,
  type WatchedMarks,
} from './downloadsLogic';
import { readWatchedMarks, writeWatchedMark } from './watchedMarks';
import { TitleDownloadsView } from './TitleDownloadsView';
import { DownloadQueueDrawer } from './DownloadQueueDrawer';
import { UrlDownloadDialog } from './UrlDownloadDialog';
import {
  AlertCircleGlyph,
  CheckCircleGlyph,
  CheckGlyph,
  CloseGlyph,
  CompassGlyph,
  DownloadGlyph,
  FilmGlyph,
  FolderOpenGlyph,
  LayersGlyph,
  LinkGlyph,
  ListChecksGlyph,
  PlayGlyph,
  RotateGlyph,
  SearchGlyph,
  TrashGlyph,
  TvGlyph,
} from './glyphs';
import './downloads.css';

// The download widgets live with the shared components; the details screen takes them from here.
export { DownloadPieClock } from '../../components/DownloadPieClock';
export { WatchPlayProgress } from '../../components/WatchPlayProgress';
export { ReelharbourDeviceIcon } from '../../components/ReelharbourDeviceIcon';
export { formatByteSize } from '../../components/formatByteSize';

/** Window event after which watch history is read again. */
export const WATCH_PROGRESS_SAVED_EVENT = 'reelharbour-watch-progress-saved';
const HISTORY_POLL_MS = 3000;

export interface DownloadsScreenProps {
  /** Plays a downloaded file: its path, a display title, the download and the downloads of its title. */
  onPlayOfflineMedia: (filePath: string, title: string, download?: DownloadInfo, titleDownloads?: DownloadInfo[]) => void;
  onNavigateToDiscover?: () => void;
  /** The player covers the screen: its keys belong to the player. */
  isPlayerActive?: boolean;
}

// ── Pieces of the main view ─────────────────────────────────────────────────────────────────

export function StorageBar({ info }: { info: StorageDiskInfo }) {
  const { downloadsPct, usedPct } = storageSegments(info);
  return (
    <div className="dl-storage">
      <div className="dl-storage-legend">
        <span className="dl-legend-app">Reelharbour: {info.formatted_reelharbour}</span>
        <span className="dl-legend-free">Free Space: {info.formatted_available}</span>
        <span className="dl-legend-total">Drive Total: {info.formatted_total}</span>
      </div>
      <div className="dl-storage-track">
        <div className="dl-storage-app" style={{ width: `${downloadsPct}%` }} title={`Reelharbour: ${info.formatted_reelharbour}`} />
        <div className="dl-storage-used" style={{ width: `${usedPct}%` }} title={`System Used: ${info.formatted_used}`} />
        <div className="dl-storage-free" />
      </div>
    </div>
  );
}

export interface GroupCardProps {
  group: DownloadGroup;
  selectMode: boolean;
  selected: boolean;
  onClick: (group: DownloadGroup) => void;
  onOpen: (group: DownloadGroup) => void;
  onPlay: (group: DownloadGroup) => void;
  onDelete: (group: DownloadGroup) => void;
}

/** Whether a click on the card plays its movie at once. */
export function playsOnClick(group: DownloadGroup): boolean {
  return isMovieGroup(group) && group.episodes[0]?.status === 'completed';
}

export function GroupCard({ group, selectMode, selected, onClick, onOpen, onPlay, onDelete }: GroupCardProps) {
  const movie = isMovieGroup(group);
  const allReady = group.completedEpisodesCount === group.totalEpisodesCount;
  const stop = (e: MouseEvent) => e.stopPropagation();
  return (
    <div className={`dl-card${selected ? ' selected' : ''}`} onClick={() => onClick(group)}>
      <div className="dl-poster">
        <FallbackImage
          src={group.posterUrl}
          alt={group.mediaTitle}
          loading="lazy"
          fallback={movie ? <FilmGlyph size={42} /> : <TvGlyph size={42} />}
        />
        <span className="dl-pill">{movie ? 'Movie' : `${group.totalEpisodesCount} Eps`}</span>
        {selectMode && (
          <button
            type="button"
            className={`dl-card-check${selected ? ' checked' : ''}`}
            aria-pressed={selected}
            onClick={(e) => {
              e.stopPropagation();
              onClick(group);
            }}
          >
            {selected && <CheckGlyph size={14} />}
          </button>
        )}
      </div>
      <div className="dl-card-body">
        <div className="dl-card-title" title={group.mediaTitle}>
          {group.mediaTitle}
        </div>
        <div className="dl-card-meta" style={{ color: allReady ? '#10b981' : '#f59e0b' }}>
          {formatByteSize(group.totalBytes)} • {group.completedEpisodesCount}/{group.totalEpisodesCount} ready
        </div>
      </div>
      <div className="dl-card-footer" onClick={stop}>
        {playsOnClick(group) ? (
          <button type="button" className="dl-btn primary" onClick={() => onPlay(group)}>
            <PlayGlyph size={12} />
            Play Offline
          </button>
        ) : (
          <button type="button" className="dl-btn" onClick={() => onOpen(group)}>
            View Details
          </button>
        )}
        <button type="button" className="dl-icon-btn danger" title="Delete from disk" onClick={() => onDelete(group)}>
          <TrashGlyph />
        </button>
      </div>
    </div>
  );
}

export function EmptyDownloads({ onDownloadUrl, onNavigateToDiscover }: { onDownloadUrl: () => void; onNavigateToDiscover?: () => void }) {
  return (
    <div className="dl-empty">
      <DownloadGlyph size={44} />
      <h2>No Offline Downloads Found</h2>
      <p>Movies and TV episodes you download will appear here for high-speed offline playback.</p>
      <div className="dl-empty-actions">
        <button type="button" className="dl-btn primary" onClick={onDownloadUrl}>
          <LinkGlyph />
          Download from URL
        </button>
        {onNavigateToDiscover && (
          <button type="button" className="dl-btn" onClick={onNavigateToDiscover}>
            <CompassGlyph />
            Discover Media
          </button>
        )}
      </div>
    </div>
  );
}

// ── The screen ──────────────────────────────────────────────────────────────────────────────

export function DownloadsScreen({ onPlayOfflineMedia, onNavigateToDiscover, isPlayerActive = false }: DownloadsScreenProps) {
  const [downloads, setDownloads] = useState<DownloadInfo[]>([]);
  const [storage, setStorage] = useState<StorageDiskInfo | null>(null);
  const [history, setHistory] = useState<WatchHistoryItem[]>([]);
  const [marks, setMarks] = useState<WatchedMarks>(() => readWatchedMarks());
  const [loading, setLoading] = useState(true);
  const [refreshing, setRefreshing] = useState(false);
  const [search, setSearch] = useState('');
  const [filter, setFilter] = useState<TypeFilter>('all');
  const [sort, setSort] = useState<SortOrder>('date');
  const [openGroupId, setOpenGroupId] = useState<string | null>(null);
  const [selectMode, setSelectMode] = useState(false);
  const [selection, setSelection] = useState<Set<string>>(() => new Set());
  const [groupSelectMode, setGroupSelectMode] = useState(false);
  const [groupSelection, setGroupSelection] = useState<Set<string>>(() => new Set());
  const [queueOpen, setQueueOpen] = useState(false);
  const [urlOpen, setUrlOpen] = useState(false);
  const [form, setForm] = useState<UrlForm>(emptyUrlForm);
  const [toast, setToast] = useState<{ text: string; failure: boolean } | null>(null);

  const mounted = useRef(true);
  const loadSeq = useRef(0);
  const toastTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  // A newer load's answer always wins over an older one that arrives later.
  // The newest "download-progress" of each running download, laid over every listing read.
  const latestProgress = useRef(new LatestProgress());
  const load = useCallback(async () => {
    const seq = ++loadSeq.current;
    setRefreshing(true);
    try {
      const data = await fetchDownloadsData(call, chosenDownloadFolder());
      if (!mounted.current || seq !== loadSeq.current) return;
      setDownloads(latestProgress.current.over(data.downloads, (d, p) => applyProgress([d], p)[0]));
      setStorage(data.storage);
      setHistory(data.history);
    } catch (e) {
      console.error('Failed to load downloads data:', e);
    } finally {
      if (mounted.current) {
        setLoading(false);
        if (seq === loadSeq.current) setRefreshing(false);
      }
    }
  }, []);

  const refreshWatchData = useCallback(() => {
    setMarks(readWatchedMarks());
    fetchWatchHistory(call)
      .then((h) => {
        if (mounted.current) setHistory(h);
      })
      .catch(() => {});
  }, []);

  const showToast = useCallback((text: string, ms: number, failure = false) => {
    clearTimeout(toastTimer.current);
    setToast({ text, failure });
    toastTimer.current = setTimeout(() => setToast(null), ms);
  }, []);

  const actions = useMemo(
    () =>
      createDownloadActions({
        call,
        load: () => void load(),
        toast: showToast,
        confirm: (text) => window.confirm(text),
        alert: (text) => window.alert(text),
        downloadFolder: () => chosenDownloadFolder(),
      }),
    [load, showToast],
  );

  // Lists and download events.
  useEffect(() => {
    mounted.current = true;
    void load();
    let disposed = false;
    const unlisteners: UnlistenFn[] = [];
    const keep = (subscription: Promise<UnlistenFn>) =>
      subscription
        .then((unlisten) => (disposed ? unlisten() : void unlisteners.push(unlisten)))
        .catch((e) => console.error('Failed to subscribe to download events:', e));
    keep(
      on('download-progress', (p) => {
        latestProgress.current.progress(p);
        setDownloads((list) => applyProgress(list, p));
      }),
    );
    keep(
      on('download-status', (s) => {
        latestProgress.current.status(s);
        void load();
      }),
    );
    return () => {
      disposed = true;
      mounted.current = false;
      clearTimeout(toastTimer.current);
      for (const unlisten of unlisteners) unlisten();
    };
  }, [load]);

  // Watch history: polled, and read again on focus and after the player saves progress.
  useEffect(() => {
    const timer = setInterval(refreshWatchData, HISTORY_POLL_MS);
    window.addEventListener('focus', refreshWatchData);
    window.addEventListener(WATCH_PROGRESS_SAVED_EVENT, refreshWatchData);
    return () => {
      clearInterval(timer);
      window.removeEventListener('focus', refreshWatchData);
      window.removeEventListener(WATCH_PROGRESS_SAVED_EVENT, refreshWatchData);
    };
  }, [refreshWatchData]);

  useEffect(() => {
    usageEvents.downloadsView(filter);
  }, [filter]);

  const groups = useMemo(() => groupDownloads(downloads), [downloads]);
  const shown = useMemo(() => visibleGroups(groups, filter, search, sort), [groups, filter, search, sort]);
  const openGroup = openGroupId === null ? undefined : groups.find((g) => g.parentId === openGroupId);
  const openGroupRef = useRef(openGroupId);
  openGroupRef.current = openGroupId;

  const closeGroup = useCallback(() => {
    setOpenGroupId(null);
    setGroupSelectMode(false);
    setGroupSelection(new Set());
  }, []);

  // A title whose downloads are all gone closes its view.
  useEffect(() => {
    if (openGroupId !== null && !loading && !openGroup) closeGroup();
  }, [openGroupId, openGroup, loading, closeGroup]);

  // Escape steps back one level, unless the player covers the screen and owns the key.
  useEffect(() => {
    if (isPlayerActive) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      switch (escapeAction({ groupOpen: !!openGroup, groupSelectMode, queueOpen, urlDialogOpen: urlOpen })) {
        case 'leaveGroupSelect':
          setGroupSelectMode(false);
          setGroupSelection(new Set());
          break;
        case 'closeGroup':
          closeGroup();
          break;
        case 'closeQueue':
          setQueueOpen(false);
          break;
        case 'closeUrlDialog':
          setUrlOpen(false);
          break;
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [isPlayerActive, openGroup, groupSelectMode, queueOpen, urlOpen, closeGroup]);

  const watchOf = useCallback((d: DownloadInfo) => watchStateOf(d, history, marks), [history, marks]);

  const toggleWatched = async (d: DownloadInfo) => {
    const w = !watchOf(d).watched;
    setMarks(writeWatchedMark(d.id, w));
    try {
      await call('save_watch_progress', { item: watchedToggleItem(d, w, Date.now()) });
      refreshWatchData();
    } catch (e) {
      console.warn('Could not persist watch progress to SQLite:', e);
    }
  };

  const playMovie = (g: DownloadGroup) => {
    const d = g.episodes[0];
    if (d) onPlayOfflineMedia(d.file_path, d.media_title, d);
  };

  const openFolder = (path: string | null | undefined) => void actions.openFolder(path, storage?.download_path);

  const deleteGroup = async (g: DownloadGroup) => {
    const deleted = await actions.deleteGroup(
      g.mediaTitle,
      g.episodes.map((d) => d.id),
    );
    if (deleted && mounted.current && openGroupRef.current === g.parentId) closeGroup();
  };

  const existingIds = (ids: ReadonlySet<string>) => downloads.filter((d) => ids.has(d.id)).map((d) => d.id);

  const deleteGridSelection = async () => {
    if (await actions.deleteSelected(existingIds(selection), 'grid')) {
      setSelection(new Set());
      setSelectMode(false);
    }
  };

  const deleteGroupSelection = async () => {
    if (await actions.deleteSelected(existingIds(groupSelection), 'group')) {
      setGroupSelection(new Set());
      setGroupSelectMode(false);
    }
  };

  const submitUrl = async () => {
    const started = await actions.startFromUrl(form);
    if (started !== null && mounted.current) {
      setUrlOpen(false);
      setQueueOpen(true);
      setForm((f) => ({ ...f, url: '', title: '', episodeName: '' }));
    }
  };

  const cardClick = (g: DownloadGroup) => {
    if (selectMode) setSelection((s) => toggleCardSelection(g, s));
    else if (playsOnClick(g)) playMovie(g);
    else setOpenGroupId(g.parentId);
  };

  const queueCount = activeCount(downloads);

  return (
    <div className="dl-screen">
      {toast && (
        <div className={`dl-toast${toast.failure ? ' failure' : ''}`} role={toast.failure ? 'alert' : 'status'}>
          {toast.failure ? <AlertCircleGlyph /> : <CheckCircleGlyph />}
          {toast.text}
        </div>
      )}

      {openGroup ? (
        <TitleDownloadsView
          group={openGroup}
          watchOf={watchOf}
          selectMode={groupSelectMode}
          selection={groupSelection}
          onToggleSelectMode={() => {
            setGroupSelectMode((m) => !m);
            setGroupSelection(new Set());
          }}
          onCancelSelect={() => {
            setGroupSelectMode(false);
            setGroupSelection(new Set());
          }}
          onSelectionChange={setGroupSelection}
          onBack={closeGroup}
          onPlay={(d) => onPlayOfflineMedia(d.file_path, rowPlayTitle(openGroup.mediaTitle, d, isMovieGroup(openGroup)), d, openGroup.episodes)}
          onToggleWatched={(d) => void toggleWatched(d)}
          onOpenFolder={openFolder}
          onPause={(id) => void actions.pause(id)}
          onResume={(id) => void actions.resume(id)}
          onRetry={(id) => void actions.retry(id)}
          onDelete={(id) => void actions.deleteOne(id)}
          onDeleteTitle={() => void deleteGroup(openGroup)}
          onDeleteSelected={() => void deleteGroupSelection()}
        />
      ) : (
        <>
          <div className="dl-header">
            <div>
              <h1>
                Downloads <span className="dl-count-badge">{itemsBadge(downloads.length)}</span>
              </h1>
              <p>Manage saved offline media, track active downloads, and play with zero buffering</p>
            </div>
            <div className="dl-header-actions">
              <button type="button" className="dl-btn" title="Open download folder in the file manager" onClick={() => openFolder(null)}>
                <FolderOpenGlyph />
                Open Folder
              </button>
              <button type="button" className="dl-btn" title="Download direct video link or M3U8 stream" onClick={() => setUrlOpen(true)}>
                <LinkGlyph />
                Download URL
              </button>
              <button
                type="button"
                className={`dl-btn${queueCount > 0 ? ' pulsing' : ''}`}
                title="View active downloads queue"
                onClick={() => setQueueOpen(true)}
              >
                <LayersGlyph />
                Queue ({queueCount})
              </button>
              <button type="button" className="dl-icon-btn" title="Refresh" onClick={() => void load()}>
                <RotateGlyph className={refreshing ? 'dl-spin' : undefined} />
              </button>
            </div>
          </div>

          {storage && <StorageBar info={storage} />}

          <div className="dl-toolbar">
            <div className="dl-chips">
              {TYPE_FILTERS.map((f) => (
                <button key={f.id} type="button" className={`dl-chip${filter === f.id ? ' active' : ''}`} onClick={() => setFilter(f.id)}>
                  {f.label}
                </button>
              ))}
            </div>
            <div className="dl-search">
              <SearchGlyph />
              <input value={search} placeholder="Search downloaded media..." onChange={(e) => setSearch(e.target.value)} />
              {search && (
                <button type="button" title="Clear" onClick={() => setSearch('')}>
                  <CloseGlyph size={14} />
                </button>
              )}
            </div>
            <select className="dl-select" value={sort} onChange={(e) => setSort(e.target.value as SortOrder)}>
              {SORT_ORDERS.map((o) => (
                <option key={o.id} value={o.id}>
                  {o.label}
                </option>
              ))}
            </select>
            <button
              type="button"
              className="dl-btn"
              onClick={() => {
                if (selectMode) {
                  setSelectMode(false);
                  setSelection(new Set());
                } else {
                  setSelectMode(true);
                }
              }}
            >
              <ListChecksGlyph />
              {selectMode ? 'Done' : 'Select'}
            </button>
          </div>

          {selectMode && (
            <div className="dl-selectbar">
              <strong>{selection.size} Selected</strong>
              <span className="dl-selected-size">({formatByteSize(selectedBytes(downloads, selection))})</span>
              <span className="spacer" />
              <button type="button" className="dl-btn" onClick={() => setSelection(allIdsOf(shown))}>
                Select All
              </button>
              <button type="button" className="dl-btn" onClick={() => setSelection(new Set())}>
                Clear
              </button>
              <button type="button" className="dl-btn danger" disabled={selection.size === 0} onClick={() => void deleteGridSelection()}>
                <TrashGlyph />
                Delete Selected
              </button>
              <button type="button" className="dl-btn" onClick={() => setSelectMode(false)}>
                Cancel
              </button>
            </div>
          )}

          {loading && downloads.length === 0 ? (
            <div className="dl-loading">
              <RotateGlyph size={28} className="dl-spin" />
            </div>
          ) : shown.length === 0 ? (
            <EmptyDownloads onDownloadUrl={() => setUrlOpen(true)} onNavigateToDiscover={onNavigateToDiscover} />
          ) : (
            <div className="dl-grid">
              {shown.map((g) => (
                <GroupCard
                  key={g.parentId}
                  group={g}
                  selectMode={selectMode}
                  selected={isCardSelected(g, selection)}
                  onClick={cardClick}
                  onOpen={(group) => setOpenGroupId(group.parentId)}
                  onPlay={playMovie}
                  onDelete={(group) => void deleteGroup(group)}
                />
              ))}
            </div>
          )}
        </>
      )}

      {queueOpen && (
        <DownloadQueueDrawer
          downloads={downloads}
          onClose={() => setQueueOpen(false)}
          onPause={(id) => void actions.pause(id)}
          onResume={(id) => void actions.resume(id)}
          onCancel={(id) => void actions.cancel(id)}
          onRemove={(id) => void actions.deleteOne(id)}
        />
      )}

      {urlOpen && <UrlDownloadDialog form={form} onChange={setForm} onSubmit={submitUrl} onClose={() => setUrlOpen(false)} />}
    </div>
  );
}

export default DownloadsScreen;
