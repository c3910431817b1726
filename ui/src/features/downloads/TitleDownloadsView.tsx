// One title's downloads: a banner with the next episode to play, and a row per episode with its
// watch state, its download state and the actions on it.

import { FallbackImage } from '../../components/FallbackImage';
import type { MouseEvent, ReactNode } from 'react';
import { DownloadPieClock } from '../../components/DownloadPieClock';
import { ReelharbourDeviceIcon } from '../../components/ReelharbourDeviceIcon';
import { WatchPlayProgress } from '../../components/WatchPlayProgress';
import { formatByteSize } from '../../components/formatByteSize';
import type { DownloadInfo } from '../../lib/records';
import { typeLabel } from '../details/detailLogic';
import {
  episodesDownloaded,
  isMovieGroup,
  mainButtonLabel,
  nextDownload,
  rowStatusLine,
  rowText,
  selectedBytes,
  sortEpisodes,
  toggleId,
  type DownloadGroup,
  type WatchState,
} from './downloadsLogic';
import { BackGlyph, CheckGlyph, FilmGlyph, FolderOpenGlyph, ListChecksGlyph, PlayGlyph, TrashGlyph, TvGlyph } from './glyphs';

export interface TitleDownloadsViewProps {
  group: DownloadGroup;
  watchOf: (d: DownloadInfo) => WatchState;
  selectMode: boolean;
  selection: ReadonlySet<string>;
  /** Enters or leaves select mode (the selection is cleared either way). */
  onToggleSelectMode: () => void;
  /** Leaves select mode and clears the selection. */
  onCancelSelect: () => void;
  onSelectionChange: (selection: Set<string>) => void;
  onBack: () => void;
  /** Plays a finished download of this title. */
  onPlay: (d: DownloadInfo) => void;
  onToggleWatched: (d: DownloadInfo) => void;
  onOpenFolder: (path: string | null | undefined) => void;
  onPause: (id: string) => void;
  onResume: (id: string) => void;
  onRetry: (id: string) => void;
  onDelete: (id: string) => void;
  onDeleteTitle: () => void;
  onDeleteSelected: () => void;
}

const stop = (e: MouseEvent) => e.stopPropagation();

function StateControl({ d, props }: { d: DownloadInfo; props: TitleDownloadsViewProps }): ReactNode {
  if (props.selectMode) {
    const checked = props.selection.has(d.id);
    return (
      <button
        type="button"
        className={`dl-row-check${checked ? ' checked' : ''}`}
        aria-pressed={checked}
        title={checked ? 'Deselect' : 'Select'}
        onClick={() => props.onSelectionChange(toggleId(props.selection, d.id))}
      >
        {checked && <CheckGlyph size={14} />}
      </button>
    );
  }
  switch (d.status) {
    case 'completed':
      return (
        <button type="button" className="dl-state-btn device" title="Downloaded offline (Click to play)" onClick={() => props.onPlay(d)}>
          <ReelharbourDeviceIcon size={22} />
        </button>
      );
    case 'downloading':
      return (
        <button
          type="button"
          className="dl-state-btn"
          title={`Downloading ${Math.round(d.progress_pct || 0)}% (Click to pause)`}
          onClick={() => props.onPause(d.id)}
        >
          <DownloadPieClock pct={d.progress_pct} status="downloading" title="" />
        </button>
      );
    case 'paused':
      return (
        <button type="button" className="dl-state-btn" title="Paused (Click to resume)" onClick={() => props.onResume(d.id)}>
          <DownloadPieClock pct={d.progress_pct} status="paused" title="" />
        </button>
      );
    case 'failed':
      return (
        <button type="button" className="dl-btn dl-retry" title="Failed (Click to retry)" onClick={() => props.onRetry(d.id)}>
          Retry
        </button>
      );
    default:
      return (
        <span className="dl-state-btn" title="Queued">
          <DownloadPieClock pct={0} status="pending" title="" />
        </span>
      );
  }
}

export function TitleDownloadsView(props: TitleDownloadsViewProps) {
  const { group, watchOf, selectMode, selection } = props;
  const rows = sortEpisodes(group.episodes);
  const next = nextDownload(rows, watchOf);
  const movie = isMovieGroup(group);
  const firstPath = group.episodes[0]?.file_path;
  const allSelected = rows.length > 0 && rows.every((d) => selection.has(d.id));
  const selectedCount = rows.filter((d) => selection.has(d.id)).length;
  const n = group.totalEpisodesCount;
  const placeholder = movie ? <FilmGlyph size={48} /> : <TvGlyph size={48} />;

  const rowClick = (d: DownloadInfo) => {
    if (selectMode) props.onSelectionChange(toggleId(selection, d.id));
    // Only a finished download has its file in place; an unfinished row stays where it is.
    else if (d.status === 'completed') props.onPlay(d);
  };

  return (
    <div className="dl-title-view">
      <div className="dl-title-nav">
        <button type="button" className="dl-icon-btn" title="Back to Downloads (Esc)" onClick={props.onBack}>
          <BackGlyph />
        </button>
        <div className="dl-breadcrumb">
          <span>Downloads</span>
          <span>/</span>
          <strong>{group.mediaTitle}</strong>
        </div>
        <button type="button" className="dl-btn" title={movie ? 'Reveal movie folder in file manager' : 'Reveal series folder in file manager'} onClick={() => props.onOpenFolder(firstPath)}>
          <FolderOpenGlyph />
          Open Folder
        </button>
        <button type="button" className="dl-btn" onClick={props.onToggleSelectMode}>
          <ListChecksGlyph />
          {selectMode ? 'Exit Select' : 'Select'}
        </button>
        <button type="button" className="dl-icon-btn danger" title="Delete all downloaded files for this title" onClick={props.onDeleteTitle}>
          <TrashGlyph />
        </button>
      </div>

      <div className="dl-banner">
        {group.posterUrl && <div className="dl-banner-backdrop" style={{ backgroundImage: `url("${group.posterUrl}")` }} />}
        <div className="dl-banner-poster">
          <FallbackImage src={group.posterUrl} alt={group.mediaTitle} fallback={placeholder} />
        </div>
        <div className="dl-banner-info">
          <div className="dl-tags">
            <span className="dl-tag">{typeLabel(group.tvType, isMovieGroup(group) ? 'movie' : 'series')}</span>
            {group.sourceApi && <span className="dl-tag">{group.sourceApi}</span>}
            <span className="dl-tag ready">
              {group.completedEpisodesCount}/{n} Ready
            </span>
          </div>
          <h2>{group.mediaTitle}</h2>
          <div className="dl-banner-stats">
            <span>{episodesDownloaded(n, movie)}</span>
            <span>Total {formatByteSize(group.totalBytes)}</span>
            <span>High-Speed Offline Storage</span>
          </div>
          <div className="dl-banner-actions">
            {next && (
              <button type="button" className="dl-btn primary" onClick={() => props.onPlay(next)}>
                <PlayGlyph size={14} />
                {mainButtonLabel(next, watchOf(next), movie)}
              </button>
            )}
            <button type="button" className="dl-btn" onClick={() => props.onOpenFolder(firstPath)}>
              <FolderOpenGlyph />
              Open Directory
            </button>
          </div>
        </div>
      </div>

      {selectMode && (
        <div className="dl-selectbar">
          <button
            type="button"
            className="dl-btn"
            onClick={() => props.onSelectionChange(allSelected ? new Set() : new Set(rows.map((d) => d.id)))}
          >
            {allSelected ? 'Deselect All' : 'Select All'}
          </button>
          <span>
            {selectedCount} of {rows.length} selected ({formatByteSize(selectedBytes(rows, selection))})
          </span>
          <span className="spacer" />
          <button type="button" className="dl-btn danger" disabled={selectedCount === 0} onClick={props.onDeleteSelected}>
            <TrashGlyph />
            Delete Selected
          </button>
          <button type="button" className="dl-btn" onClick={props.onCancelSelect}>
            Cancel
          </button>
        </div>
      )}

      <h3 className="dl-section-title">
        {movie ? 'Files' : 'Episodes & Files'} ({rows.length})
      </h3>
      <div className="dl-rows">
        {rows.map((d) => {
          const watch = watchOf(d);
          const status = rowStatusLine(d);
          const selected = selectMode && selection.has(d.id);
          return (
            <div key={d.id} className={`dl-row${selected ? ' selected' : ''}`} onClick={() => rowClick(d)}>
              <WatchPlayProgress
                percent={watch.percent}
                isWatched={watch.watched}
                onToggleWatched={(e) => {
                  e.stopPropagation();
                  props.onToggleWatched(d);
                }}
              />
              <div className="dl-row-main">
                <div className="dl-row-title">{rowText(d, movie)}</div>
                <div className={`dl-row-status${status.failed ? ' failed' : ''}`}>{status.text}</div>
              </div>
              <div className="dl-row-side" onClick={stop}>
                {!selectMode && (
                  <div className="dl-row-hover">
                    <button type="button" className="dl-icon-btn" title="Reveal in folder" onClick={() => props.onOpenFolder(d.file_path)}>
                      <FolderOpenGlyph />
                    </button>
                    <button type="button" className="dl-icon-btn danger" title="Delete from disk" onClick={() => props.onDelete(d.id)}>
                      <TrashGlyph />
                    </button>
                  </div>
                )}
                <StateControl d={d} props={props} />
              </div>
            </div>
          );
        })}
      </div>
    </div>
  );
}

export default TitleDownloadsView;
