// The full-window details screen of one title: its details (from a page-wide cache and
// `load_media`), the user's watch history, watchlist status and downloads for it, the movie or
// series layout, playing an episode (from its finished download or from stream links),
// downloading, watched marks, the library status and recommendations.

import { FallbackImage } from '../../components/FallbackImage';
import { useCallback, useEffect, useMemo, useRef, useState, type MouseEvent, type KeyboardEvent } from 'react';
import { on } from '../../lib/commands';
import { openUrl, type UnlistenFn } from '../../lib/bridge';
import { LatestProgress } from '../../lib/latestProgress';
import { usageEvents } from '../../lib/analytics';
import type {
  DownloadInfo,
  DownloadProgress,
  Episode,
  ExtractorLink,
  LoadResponse,
  MediaItem,
  WatchHistoryItem,
  WatchlistStatus,
} from '../../lib/records';
import { MediaCard } from '../../components/MediaCard';
import { DownloadPieClock } from '../../components/DownloadPieClock';
import { WatchPlayProgress } from '../../components/WatchPlayProgress';
import { ReelharbourDeviceIcon } from '../../components/ReelharbourDeviceIcon';
import { formatByteSize } from '../../components/formatByteSize';
import {
  LIBRARY_STATUSES,
  alternativeTitle,
  bestLink,
  displayScore,
  displayYear,
  downloadRequest,
  downloadSize,
  dubCount,
  dubStatuses,
  episodeKey,
  episodeWatchState,
  episodesForDub,
  findEpisodeDownload,
  formatDuration,
  initialDubStatus,
  initialSeason,
  isOffline,
  latestTitleEntry,
  layoutFor,
  nextAiringText,
  offlineSummary,
  playPlan,
  primaryAction,
  seasonLabel,
  seasonList,
  titleIdentity,
  titleType,
  trailerSearchUrl,
  typeLabel,
  usesDubFilter,
  visibleEpisodes,
  watchProgressItem,
  watchlistItem,
  applyDownloadProgress,
  type Layout,
  type PrimaryAction,
  type WatchState,
  type WatchedMarks,
} from './detailLogic';
import { defaultCall, errorText, fetchTitle, fetchWatchData, type CallFn } from './detailLoader';
import {
  cacheKey,
  detailCache,
  forgetSeason,
  readRememberedSeason,
  readWatchedMarks,
  rememberSeason,
  writeWatchedMarks,
} from './detailStore';
import { DetailIcon, DetailSpinner, EPISODE_PLACEHOLDER } from './detailIcons';
import { TrailerOverlay } from './TrailerOverlay';
import { chosenDownloadFolder } from '../downloads/downloadFolder';
import './details.css';

/** Window event after watch progress was saved; the details and downloads screens re-read history on it. */
export const WATCH_PROGRESS_SAVED_EVENT = 'reelharbour-watch-progress-saved';

const REFRESH_INTERVAL_MS = 2500;
const QUEUED_CLEAR_MS = 3500;

/** One download with a progress payload merged, as the details show it. */
const applyOne = (d: DownloadInfo, p: DownloadProgress) => applyDownloadProgress([d], p)[0];

export type PlayHandler = (
  item: MediaItem,
  episode: Episode,
  links: ExtractorLink[],
  allEpisodes: Episode[],
  mediaDetails: LoadResponse,
  startTime?: number,
) => void;

export interface DetailModalProps {
  /** The title whose details are shown. */
  item: MediaItem;
  /** Whether the player overlay is open (over this screen). */
  isPlayerActive: boolean;
  onClose: () => void;
  /** Opens the player with the title, the episode, its links, all episodes, the details and the start in seconds. */
  onPlay: PlayHandler;
  /** A recommendation was chosen. */
  onSelectItem: (item: MediaItem) => void;
  /** The back end; the page's bridge unless a test hands in its own. */
  call?: CallFn;
}

type ActionState = 'extracting' | 'queued';

/** One title's screen; a new title gets a fresh instance, so no state or answer leaks between titles. */
export function DetailModal(props: DetailModalProps) {
  return <TitleDetails key={cacheKey(props.item)} {...props} />;
}

export default DetailModal;

function stop(event: MouseEvent | KeyboardEvent) {
  event.stopPropagation();
}

function TitleDetails({ item, isPlayerActive, onClose, onPlay, onSelectItem, call = defaultCall }: DetailModalProps) {
  const url = item.url ?? '';
  const cached = detailCache.get(cacheKey(item));
  const [details, setDetails] = useState<LoadResponse | null>(cached?.data ?? null);
  const [loading, setLoading] = useState(!cached);
  const [error, setError] = useState<string | null>(null);
  const [titleHistory, setTitleHistory] = useState<WatchHistoryItem[]>([]);
  const [allHistory, setAllHistory] = useState<WatchHistoryItem[]>([]);
  const [downloads, setDownloads] = useState<DownloadInfo[]>([]);
  // The newest "download-progress" of each running download, laid over every listing read.
  const latestProgress = useRef(new LatestProgress());
  const [libraryStatus, setLibraryStatus] = useState<WatchlistStatus | null>(null);
  const [season, setSeason] = useState(1);
  const [seasonDecided, setSeasonDecided] = useState(false);
  const [dub, setDub] = useState('Subbed');
  const [query, setQuery] = useState('');
  const [trailer, setTrailer] = useState<string | null>(null);
  const [playingKey, setPlayingKey] = useState<string | null>(null);
  const [actionStates, setActionStates] = useState<Record<string, ActionState>>({});
  const [statusOpen, setStatusOpen] = useState(false);
  const [seasonOpen, setSeasonOpen] = useState(false);
  const [plotExpanded, setPlotExpanded] = useState(false);
  const [marks, setMarks] = useState<WatchedMarks>(() => readWatchedMarks());

  const alive = useRef(true);
  const loadSeq = useRef(0);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  // ── Loading ────────────────────────────────────────────────────────────────────────────────

  const load = useCallback(
    async (forced: boolean) => {
      const seq = ++loadSeq.current;
      const entry = detailCache.get(cacheKey(item));
      setError(null);
      if (!forced && entry) {
        setDetails(entry.data);
        setLoading(false);
      } else if (!entry) {
        setLoading(true);
      }
      setMarks(readWatchedMarks());
      const data = await fetchTitle(item, forced, call);
      if (!alive.current || seq !== loadSeq.current) return;
      setTitleHistory(data.titleHistory);
      setAllHistory(data.allHistory);
      setDownloads(latestProgress.current.over(data.downloads, applyOne));
      setLibraryStatus(data.watchlist.find((w) => w.media_id === item.url)?.status ?? null);
      if (data.details) {
        setDetails(data.details);
        const episodes = data.details.episodes ?? [];
        if (episodes.length > 0) {
          setDub(initialDubStatus(dubStatuses(episodes)));
          const id = titleIdentity(item, data.details);
          setSeason(
            initialSeason(episodes, seasonList(episodes), readRememberedSeason(url), data.titleHistory, data.allHistory, id),
          );
          setSeasonDecided(true);
        }
      } else {
        console.error('Failed to load media details:', data.error);
        setError(data.error ?? 'Unknown error');
      }
      setLoading(false);
    },
    [item, url, call],
  );

  useEffect(() => {
    usageEvents.detailsOpened(item);
    void load(false);
    // Runs once per title: a new title mounts a new instance.
  }, []);

  useEffect(() => {
    if (seasonDecided && season !== 0) rememberSeason(url, season);
  }, [season, seasonDecided, url]);

  // ── Watch data refresh ─────────────────────────────────────────────────────────────────────

  const refreshWatch = useCallback(async () => {
    try {
      const data = await fetchWatchData(item, call);
      if (!alive.current) return;
      setTitleHistory(data.titleHistory);
      setAllHistory(data.allHistory);
    } catch (e) {
      console.error('Failed to refresh watch history in DetailModal:', e);
    }
  }, [item, call]);

  useEffect(() => {
    const refresh = () => void refreshWatch();
    const timer = setInterval(refresh, REFRESH_INTERVAL_MS);
    window.addEventListener('focus', refresh);
    window.addEventListener(WATCH_PROGRESS_SAVED_EVENT, refresh);
    return () => {
      clearInterval(timer);
      window.removeEventListener('focus', refresh);
      window.removeEventListener(WATCH_PROGRESS_SAVED_EVENT, refresh);
    };
  }, [refreshWatch]);

  // Once on opening and each time the player closes, everyone re-reads the history.
  const openedOnce = useRef(false);
  useEffect(() => {
    if (!isPlayerActive || !openedOnce.current) window.dispatchEvent(new Event(WATCH_PROGRESS_SAVED_EVENT));
    openedOnce.current = true;
  }, [isPlayerActive]);

  // ── Live downloads ─────────────────────────────────────────────────────────────────────────

  useEffect(() => {
    let active = true;
    const unlisten: UnlistenFn[] = [];
    const keep = (subscription: Promise<UnlistenFn>) =>
      subscription.then(
        (fn) => (active ? unlisten.push(fn) : fn()),
        (e: unknown) => console.error('Failed to subscribe to download events:', e),
      );
    keep(
      on('download-progress', (p) => {
        if (!active) return;
        latestProgress.current.progress(p);
        setDownloads((list) => applyDownloadProgress(list, p));
      }),
    );
    keep(
      on('download-status', (s) => {
        latestProgress.current.status(s);
        call('get_downloads', {}).then(
          (list) => active && Array.isArray(list) && setDownloads(latestProgress.current.over(list, applyOne)),
          () => undefined,
        );
      }),
    );
    return () => {
      active = false;
      unlisten.forEach((fn) => fn());
    };
  }, [call]);

  // ── Closing and keys ───────────────────────────────────────────────────────────────────────

  const close = useCallback(() => {
    forgetSeason(url);
    onClose();
  }, [url, onClose]);

  useEffect(() => {
    if (isPlayerActive) return;
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      if (trailer) setTrailer(null);
      else close();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [isPlayerActive, trailer, close]);

  // ── Derived values ─────────────────────────────────────────────────────────────────────────

  const id = useMemo(() => titleIdentity(item, details), [item, details]);
  const type = titleType(item, details);
  const layout: Layout = layoutFor(type);
  const episodes = useMemo(() => details?.episodes ?? [], [details]);
  const downloadOf = useCallback((ep: Episode) => findEpisodeDownload(ep, downloads, id, layout), [downloads, id, layout]);
  const watchStateOf = useCallback(
    (ep: Episode, download = downloadOf(ep)): WatchState =>
      episodeWatchState(ep, titleHistory, allHistory, id, marks, download),
    [titleHistory, allHistory, id, marks, downloadOf],
  );
  const latest = useMemo(() => latestTitleEntry(titleHistory, allHistory, id), [titleHistory, allHistory, id]);
  const action = useMemo(() => primaryAction(details, layout, latest, downloadOf), [details, layout, latest, downloadOf]);

  // ── Actions ────────────────────────────────────────────────────────────────────────────────

  const play = async (episode: Episode) => {
    if (!details) return;
    const download = downloadOf(episode);
    const { links: offline, start } = playPlan(download, watchStateOf(episode, download));
    if (offline) {
      setTrailer(null);
      onPlay(item, episode, offline, episodes, details, start);
      return;
    }
    setPlayingKey(episodeKey(episode));
    try {
      const links = await call('load_links', { provider: item.api_name ?? '', data: episode.data });
      if (!alive.current) return;
      if (Array.isArray(links) && links.length > 0) {
        setTrailer(null);
        onPlay(item, episode, links, episodes, details, start);
      } else {
        window.alert('No playable links found for this source.');
      }
    } catch (e) {
      console.error('Failed to extract stream links:', e);
      window.alert('Error extracting video links: ' + errorText(e));
    } finally {
      if (alive.current) setPlayingKey(null);
    }
  };

  const setAction = (key: string, state: ActionState | null) =>
    setActionStates((states) => {
      const next = { ...states };
      if (state) next[key] = state;
      else delete next[key];
      return next;
    });

  const download = async (episode: Episode) => {
    const key = episodeKey(episode);
    setAction(key, 'extracting');
    try {
      const links = await call('load_links', { provider: item.api_name ?? '', data: episode.data });
      const found: ExtractorLink[] = Array.isArray(links) ? links : [];
      const link = bestLink(found);
      if (!link) {
        window.alert(
          found.length === 0
            ? 'No downloadable stream links found for this source.'
            : 'None of the stream links of this source can be downloaded: DASH streams can be played but not saved for offline viewing.',
        );
        if (alive.current) setAction(key, null);
        return;
      }
      await call('start_download', { request: downloadRequest(item, details, episode, link, chosenDownloadFolder()) });
      if (!alive.current) return;
      setAction(key, 'queued');
      setTimeout(() => alive.current && setAction(key, null), QUEUED_CLEAR_MS);
    } catch (e) {
      console.error('Failed to start download:', e);
      window.alert('Error starting download: ' + errorText(e));
      if (alive.current) setAction(key, null);
    }
  };

  const toggleWatched = async (episode: Episode, event: MouseEvent | KeyboardEvent) => {
    event.stopPropagation();
    const dl = downloadOf(episode);
    const watched = !watchStateOf(episode, dl).isCompleted;
    const updates: WatchedMarks = { [episodeKey(episode)]: watched };
    if (dl) updates[dl.id] = watched;
    setMarks(writeWatchedMarks(updates));
    try {
      await call('save_watch_progress', { item: watchProgressItem(item, details, episode, watched, Date.now()) });
      await refreshWatch();
      window.dispatchEvent(new Event(WATCH_PROGRESS_SAVED_EVENT));
    } catch (e) {
      console.warn('Could not persist watch progress to SQLite:', e);
    }
  };

  const chooseStatus = async (status: WatchlistStatus | null) => {
    setStatusOpen(false);
    try {
      if (status) {
        await call('set_watchlist_item', { item: watchlistItem(item, details, status, Date.now()) });
      } else {
        await call('remove_watchlist_item', { mediaId: url });
      }
      if (alive.current) setLibraryStatus(status);
    } catch (e) {
      console.error('Failed to update watchlist status:', e);
    }
  };

  const share = async () => {
    try {
      await navigator.clipboard.writeText(url);
      window.alert('Media link copied to clipboard!');
    } catch (e) {
      console.error('Failed to copy media link:', e);
    }
  };

  const openTrailer = () => {
    const first = details?.trailers?.[0];
    if (first) {
      setTrailer(first);
      return;
    }
    const search = trailerSearchUrl(details?.name || item.name || '');
    openUrl(search).catch(() => window.open(search, '_blank', 'noopener'));
  };

  // ── Rendering ──────────────────────────────────────────────────────────────────────────────

  const backdrop = details ? details.background_poster_url || details.poster_url : null;

  const topBar = (
    <div className="dm-topbar">
      <button type="button" className="dm-back" title="Back (Esc)" onClick={close}>
        <DetailIcon name="back" size={20} />
      </button>
      {item.api_name && <span className="dm-provider-tag">{item.api_name}</span>}
    </div>
  );

  let body;
  if (error) {
    body = (
      <div className="dm-state">
        <h2>Failed to load media</h2>
        <p className="dm-error-text">{error}</p>
        <button type="button" className="dm-btn dm-btn-primary" onClick={() => void load(true)}>
          Retry
        </button>
      </div>
    );
  } else if (loading || !details) {
    body = (
      <div className="dm-state">
        <DetailSpinner size={36} />
        <p>Loading {item.name ?? ''}...</p>
      </div>
    );
  } else {
    const shared: LayoutProps = {
      item,
      details,
      layout,
      type,
      action,
      playingKey,
      actionStates,
      libraryStatus,
      statusOpen,
      plotExpanded,
      downloads,
      onPlay: (ep) => void play(ep),
      onDownload: (ep) => void download(ep),
      onTrailer: openTrailer,
      onShare: () => void share(),
      onToggleStatus: () => setStatusOpen((open) => !open),
      onChooseStatus: (s) => void chooseStatus(s),
      onTogglePlot: () => setPlotExpanded((open) => !open),
      id,
    };
    body =
      layout === 'movie' ? (
        <MovieLayout {...shared} onSelectItem={onSelectItem} />
      ) : (
        <SeriesLayout
          {...shared}
          episodes={episodes}
          season={season}
          onSeason={(s) => {
            setSeason(s);
            setSeasonDecided(true);
            setSeasonOpen(false);
          }}
          seasonOpen={seasonOpen}
          onToggleSeasonOpen={() => setSeasonOpen((open) => !open)}
          dub={dub}
          onDub={(next) => {
            setDub(next);
            // Stay on a season that the newly shown episodes have.
            const seasons = seasonList(episodesForDub(episodes, next, usesDubFilter(type)));
            if (!seasons.includes(season)) setSeason(seasons[0]);
          }}
          query={query}
          onQuery={setQuery}
          downloadOf={downloadOf}
          watchStateOf={watchStateOf}
          onToggleWatched={(ep, e) => void toggleWatched(ep, e)}
        />
      );
  }

  return (
    <div
      className="dm-root"
      role="dialog"
      aria-label={item.name ?? 'Details'}
      onClick={() => {
        // A click outside an open popup closes it.
        setStatusOpen(false);
        setSeasonOpen(false);
      }}
    >
      {backdrop && <div className="dm-backdrop" style={{ backgroundImage: `url("${backdrop.replace(/"/g, '%22')}")` }} />}
      <div className="dm-shade" />
      {topBar}
      <div className="dm-scroll">{body}</div>
      {trailer && <TrailerOverlay url={trailer} onClose={() => setTrailer(null)} />}
    </div>
  );
}

// ── Shared pieces of both layouts ───────────────────────────────────────────────────────────

interface LayoutProps {
  item: MediaItem;
  details: LoadResponse;
  layout: Layout;
  type: string | undefined;
  action: PrimaryAction | undefined;
  playingKey: string | null;
  actionStates: Record<string, ActionState>;
  libraryStatus: WatchlistStatus | null;
  statusOpen: boolean;
  plotExpanded: boolean;
  downloads: DownloadInfo[];
  id: ReturnType<typeof titleIdentity>;
  onPlay: (episode: Episode) => void;
  onDownload: (episode: Episode) => void;
  onTrailer: () => void;
  onShare: () => void;
  onToggleStatus: () => void;
  onChooseStatus: (status: WatchlistStatus | null) => void;
  onTogglePlot: () => void;
}

function statusLabel(status: WatchlistStatus): string {
  return LIBRARY_STATUSES.find((s) => s.id === status)?.label ?? status;
}

function LibraryButton({ libraryStatus, statusOpen, onToggleStatus, onChooseStatus }: LayoutProps) {
  return (
    <div className="dm-status-wrap" onClick={stop}>
      <button
        type="button"
        className={`dm-round${libraryStatus ? ' dm-round-active' : ''}`}
        title={libraryStatus ? `Watchlist: ${statusLabel(libraryStatus)}` : 'Add to Library'}
        onClick={onToggleStatus}
      >
        <DetailIcon name="bookmark" filled={!!libraryStatus} />
      </button>
      {statusOpen && (
        <div className="dm-popup" role="menu">
          <div className="dm-popup-title">Watch Status</div>
          {LIBRARY_STATUSES.map((s) => (
            <button key={s.id} type="button" role="menuitem" className="dm-popup-row" onClick={() => onChooseStatus(s.id)}>
              <span className="dm-dot" style={{ background: s.color }} />
              <span>{s.label}</span>
              {libraryStatus === s.id && <DetailIcon name="check" size={14} />}
            </button>
          ))}
          {libraryStatus && (
            <button type="button" role="menuitem" className="dm-popup-row dm-popup-remove" onClick={() => onChooseStatus(null)}>
              Remove from Library
            </button>
          )}
        </div>
      )}
    </div>
  );
}

function MainPlayButton({ action, playingKey, onPlay, layout }: LayoutProps) {
  if (!action) return null;
  const extracting = playingKey !== null;
  return (
    <button
      type="button"
      className="dm-btn dm-btn-primary dm-play"
      disabled={extracting}
      onClick={() => onPlay(action.episode)}
    >
      {extracting ? (
        <DetailSpinner size={18} />
      ) : layout === 'movie' && action.offline ? (
        <ReelharbourDeviceIcon size={18} />
      ) : (
        <DetailIcon name="play" size={18} />
      )}
      <span>{extracting ? 'Extracting...' : action.label}</span>
      {action.progress !== undefined && (
        <span className="dm-play-progress">
          <span style={{ width: `${action.progress}%` }} />
        </span>
      )}
    </button>
  );
}

function Plot({ details, plotExpanded, onTogglePlot, layout }: LayoutProps) {
  const plot = details.plot;
  if (!plot) return null;
  const limit = layout === 'movie' ? 220 : 200;
  const long = plot.length > limit;
  return (
    <div className="dm-plot">
      <p>{long && !plotExpanded ? `${plot.slice(0, limit).trimEnd()}…` : plot}</p>
      {long && (
        <button type="button" className="dm-link" onClick={onTogglePlot}>
          {plotExpanded ? 'Show less' : 'Read more'}
        </button>
      )}
    </div>
  );
}

function TagsAndCast({ details, layout }: LayoutProps) {
  const tags = (details.tags ?? []).slice(0, layout === 'movie' ? 7 : 6);
  const cast = (details.cast ?? []).slice(0, 5).map((a) => a.name);
  return (
    <>
      {tags.length > 0 && (
        <div className="dm-tags">
          {tags.map((t) => (
            <span key={t} className="dm-tag">
              {t}
            </span>
          ))}
        </div>
      )}
      {cast.length > 0 && (
        <p className="dm-cast">
          <span>Starring</span> {cast.join(', ')}
        </p>
      )}
    </>
  );
}

function metaBadges({ item, details, layout, type }: LayoutProps) {
  const score = displayScore(item, details);
  return {
    type: <span className="dm-badge dm-badge-type">{typeLabel(type, layout)}</span>,
    score:
      score !== undefined ? (
        <span className="dm-badge dm-badge-imdb">
          <b>IMDb</b> {score.toFixed(1)}
        </span>
      ) : null,
    rating: details.content_rating ? <span className="dm-badge">{details.content_rating}</span> : null,
    status: details.show_status ? (
      <span className="dm-badge dm-badge-status">
        {details.show_status.toLowerCase() === 'ongoing' && <span className="dm-live-dot" />}
        {details.show_status}
      </span>
    ) : null,
  };
}

function TitleBlock({ details, item }: LayoutProps) {
  const alt = alternativeTitle(details);
  return (
    <>
      <h1 className="dm-title">{details.name || item.name}</h1>
      {alt && <p className="dm-alt-title">{alt}</p>}
    </>
  );
}

function SecondaryActions(props: LayoutProps) {
  return (
    <>
      <button type="button" className="dm-btn" onClick={props.onTrailer}>
        <DetailIcon name="film" size={16} />
        <span>Trailer</span>
      </button>
      <LibraryButton {...props} />
      <button type="button" className="dm-round" title="Share link" onClick={props.onShare}>
        <DetailIcon name="share" />
      </button>
    </>
  );
}

// ── Movie layout ────────────────────────────────────────────────────────────────────────────

function MovieLayout(props: LayoutProps & { onSelectItem: (item: MediaItem) => void }) {
  const { item, details, action, actionStates, downloads, id, onDownload, onSelectItem } = props;
  const badges = metaBadges(props);
  const year = displayYear(item, details);
  const duration = formatDuration(details.duration_minutes);
  const offline = offlineSummary(downloads, id);
  const mainKey = action ? episodeKey(action.episode) : null;
  const mainState = mainKey ? actionStates[mainKey] : undefined;
  const recommendations = details.recommendations ?? [];
  return (
    <div className="dm-movie">
      <div className="dm-hero">
        <TitleBlock {...props} />
        <div className="dm-meta">
          {badges.type}
          {year !== undefined && <span>{year}</span>}
          {duration && <span>{duration}</span>}
          {badges.score}
          {badges.rating}
          {badges.status}
          {offline.count > 0 && (
            <span className="dm-badge dm-badge-offline" title="Offline ready">
              <ReelharbourDeviceIcon size={14} />
              {offline.count === 1 ? 'Movie' : `${offline.count} Files`} Downloaded ({formatByteSize(offline.bytes)})
            </span>
          )}
        </div>
        <div className="dm-actions">
          <MainPlayButton {...props} />
          {action && (
            <button
              type="button"
              className={`dm-btn${offline.count > 0 ? ' dm-btn-offline' : ''}`}
              disabled={!!mainState}
              title={offline.count > 0 ? 'Movie downloaded for offline viewing' : 'Download for offline viewing'}
              onClick={() => onDownload(action.episode)}
            >
              {mainState === 'extracting' ? (
                <>
                  <DetailSpinner size={16} />
                  <span>Extracting...</span>
                </>
              ) : mainState === 'queued' ? (
                <>
                  <DetailIcon name="check" size={16} />
                  <span>Queued!</span>
                </>
              ) : offline.count > 0 ? (
                <>
                  <ReelharbourDeviceIcon size={16} color="#10b981" />
                  <span>Downloaded</span>
                </>
              ) : (
                <>
                  <DetailIcon name="download" size={16} />
                  <span>Download</span>
                </>
              )}
            </button>
          )}
          <SecondaryActions {...props} />
        </div>
        <Plot {...props} />
        <TagsAndCast {...props} />
      </div>
      {recommendations.length > 0 && (
        <section className="dm-recommendations">
          <h3>More Like This</h3>
          <div className="dm-rec-row">
            {recommendations.map((rec) => (
              <MediaCard
                key={rec.url}
                item={rec}
                onClick={onSelectItem}
                subtitle={rec.year !== null && rec.year !== undefined ? String(rec.year) : null}
              />
            ))}
          </div>
        </section>
      )}
    </div>
  );
}

// ── Series layout ───────────────────────────────────────────────────────────────────────────

interface SeriesProps extends LayoutProps {
  episodes: Episode[];
  season: number;
  onSeason: (season: number) => void;
  seasonOpen: boolean;
  onToggleSeasonOpen: () => void;
  dub: string;
  onDub: (dub: string) => void;
  query: string;
  onQuery: (query: string) => void;
  downloadOf: (episode: Episode) => DownloadInfo | undefined;
  watchStateOf: (episode: Episode, download?: DownloadInfo) => WatchState;
  onToggleWatched: (episode: Episode, event: MouseEvent | KeyboardEvent) => void;
}

function SeriesLayout(props: SeriesProps) {
  const { item, details, type, action, actionStates, episodes, season, dub, query, onDownload } = props;
  const badges = metaBadges(props);
  const dubApplies = usesDubFilter(type);
  const statuses = dubStatuses(episodes);
  const shown = episodesForDub(episodes, dub, dubApplies);
  const seasons = seasonList(shown);
  const year = displayYear(item, details);
  const minutes = details.duration_minutes && details.duration_minutes > 0 ? details.duration_minutes : null;
  const mainState = action ? actionStates[episodeKey(action.episode)] : undefined;
  const list = visibleEpisodes(shown, season, query);
  const index = seasons.indexOf(season);
  return (
    <div className="dm-series">
      <div className="dm-left">
        <TitleBlock {...props} />
        <div className="dm-meta">
          {badges.type}
          {badges.status}
          <span>
            {seasons.length > 1 ? `${seasons.length} Seasons • ${episodes.length} Episodes` : `${episodes.length} Episodes`}
          </span>
          {minutes !== null && <span>~{minutes}m/ep</span>}
          {year !== undefined && <span>{year}–</span>}
          {badges.score}
          {badges.rating}
        </div>
        {details.next_airing && (
          <div className="dm-airing">
            <span className="dm-live-dot" />
            {nextAiringText(details.next_airing.episode, details.next_airing.unix_time, Date.now())}
          </div>
        )}
        <div className="dm-actions">
          <MainPlayButton {...props} />
          {action && (
            <button
              type="button"
              className="dm-btn"
              disabled={!!mainState}
              title="Download episode for offline viewing"
              onClick={() => onDownload(action.episode)}
            >
              {mainState === 'extracting' ? (
                <>
                  <DetailSpinner size={16} />
                  <span>Extracting...</span>
                </>
              ) : mainState === 'queued' ? (
                <>
                  <DetailIcon name="check" size={16} />
                  <span>Queued!</span>
                </>
              ) : (
                <>
                  <DetailIcon name="download" size={16} />
                  <span>Download</span>
                </>
              )}
            </button>
          )}
          <SecondaryActions {...props} />
        </div>
        <Plot {...props} />
        <TagsAndCast {...props} />
      </div>

      <div className="dm-right">
        <div className="dm-season-nav">
          <button type="button" className="dm-btn" disabled={index <= 0} onClick={() => props.onSeason(seasons[index - 1])}>
            <DetailIcon name="chevron-left" size={16} />
            <span>Prev</span>
          </button>
          <div className="dm-season-picker" onClick={stop}>
            <button type="button" className="dm-btn dm-season-current" onClick={props.onToggleSeasonOpen}>
              <span>{seasonLabel(season, details)}</span>
              <DetailIcon name="chevron-down" size={16} />
            </button>
            {props.seasonOpen && (
              <div className="dm-popup dm-season-list" role="menu">
                {seasons.map((s) => (
                  <button key={s} type="button" role="menuitem" className="dm-popup-row" onClick={() => props.onSeason(s)}>
                    <span>{seasonLabel(s, details)}</span>
                    {s === season && <DetailIcon name="check" size={14} />}
                  </button>
                ))}
              </div>
            )}
          </div>
          <button
            type="button"
            className="dm-btn"
            disabled={index < 0 || index >= seasons.length - 1}
            onClick={() => props.onSeason(seasons[index + 1])}
          >
            <span>Next</span>
            <DetailIcon name="chevron-right" size={16} />
          </button>
        </div>

        {dubApplies && statuses.length > 1 && (
          <div className="dm-dub-bar">
            {statuses.map((s) => (
              <button
                key={s}
                type="button"
                className={`dm-pill${s === dub ? ' dm-pill-active' : ''}`}
                onClick={() => props.onDub(s)}
              >
                {s === 'Dubbed' ? 'Dub' : 'Sub'} ({dubCount(episodes, s)})
              </button>
            ))}
          </div>
        )}

        <div className="dm-episode-search">
          <DetailIcon name="search" size={16} />
          <input
            type="text"
            placeholder="Search episodes..."
            value={query}
            onChange={(e) => props.onQuery(e.target.value)}
          />
          {query !== '' && (
            <button type="button" className="dm-clear" title="Clear" onClick={() => props.onQuery('')}>
              <DetailIcon name="x" size={14} />
            </button>
          )}
        </div>

        <div className="dm-episodes">
          {list.length === 0 ? (
            <p className="dm-empty">No episodes found</p>
          ) : (
            list.map((ep) => <EpisodeRow key={`${episodeKey(ep)}_${ep.data}`} {...props} episode={ep} />)
          )}
        </div>
      </div>
    </div>
  );
}

function EpisodeRow(props: SeriesProps & { episode: Episode }) {
  const { episode, details, playingKey, actionStates, downloadOf, watchStateOf, onPlay, onDownload, onToggleWatched } = props;
  const key = episodeKey(episode);
  const dl = downloadOf(episode);
  const state = watchStateOf(episode, dl);
  const offline = isOffline(dl);
  const actionState = actionStates[key];
  const size = dl ? formatByteSize(downloadSize(dl)) : '';
  const name = episode.name || `Episode ${episode.episode}`;

  let side;
  if (offline) {
    side = (
      <button
        type="button"
        className="dm-ep-action dm-ep-offline"
        title={`Downloaded (${size}) • Click to play offline`}
        onClick={(e) => {
          stop(e);
          onPlay(episode);
        }}
      >
        <ReelharbourDeviceIcon size={20} color="#10b981" />
      </button>
    );
  } else if (dl?.status === 'downloading' || actionState) {
    const pct = dl?.status === 'downloading' ? dl.progress_pct : 0;
    side = (
      <span className="dm-ep-action" title={`Downloading: ${Math.round(pct)}%`} onClick={stop}>
        <DownloadPieClock pct={pct} status="downloading" size={22} title="" />
      </span>
    );
  } else if (dl?.status === 'paused') {
    side = (
      <span className="dm-ep-action" title="Download Paused" onClick={stop}>
        <DownloadPieClock pct={dl.progress_pct} status="paused" size={22} title="" />
      </span>
    );
  } else {
    side = (
      <button
        type="button"
        className="dm-ep-action"
        title="Download episode"
        disabled={!!actionState}
        onClick={(e) => {
          stop(e);
          onDownload(episode);
        }}
      >
        <DetailIcon name="download" size={18} />
      </button>
    );
  }

  return (
    <div
      className={`dm-episode${state.isCompleted ? ' dm-episode-watched' : ''}`}
      role="button"
      tabIndex={0}
      onClick={() => onPlay(episode)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') onPlay(episode);
      }}
    >
      <div className="dm-thumb">
        <FallbackImage
          src={episode.poster_url || details.poster_url}
          alt={name}
          loading="lazy"
          fallback={<img src={EPISODE_PLACEHOLDER} alt={name} />}
        />
        <span className="dm-thumb-overlay">
          {playingKey === key ? (
            <DetailSpinner size={28} />
          ) : (
            <WatchPlayProgress
              percent={state.percent}
              isWatched={state.isCompleted}
              size={36}
              onToggleWatched={(e) => onToggleWatched(episode, e)}
            />
          )}
        </span>
        {state.percent > 0 && !state.isCompleted && (
          <span className="dm-thumb-progress">
            <span style={{ width: `${state.percent}%` }} />
          </span>
        )}
      </div>
      <div className="dm-ep-text">
        <div className="dm-ep-title">
          <span>
            {episode.episode}. {name}
          </span>
          {offline && <span className="dm-size-tag">{size}</span>}
        </div>
        <p className="dm-ep-desc">{episode.description || episode.release_date || ''}</p>
      </div>
      {side}
    </div>
  );
}
