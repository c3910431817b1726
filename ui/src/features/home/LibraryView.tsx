// The library tab: the watchlist and the watch history as grids. The frame reads its library
// data again each time the tab is entered.

import { useCallback, useMemo, type MouseEvent } from 'react';
import { MediaCard } from '../../components';
import type { MediaItem } from '../../lib/records';
import type { BoardActions, LibraryData } from './boardActions';
import type { LibrarySubTab } from './boardViewState';
import { HomeGlyph } from './homeGlyphs';
import { historyEntryItem, historyProgress, libraryHistoryTitles, watchlistEntryItem } from './homeModel';
import './home.css';

export interface LibraryViewProps {
  libraryData: LibraryData;
  subTab: LibrarySubTab;
  onSubTabChange: (tab: LibrarySubTab) => void;
  /** Quick play and history removal of the board. */
  actions: Pick<BoardActions, 'quickPlay' | 'removeFromHistory'>;
  /** Opens a title's details. */
  onSelectItem: (item: MediaItem) => void;
}

export function LibraryView({ libraryData, subTab, onSubTabChange, actions, onSelectItem }: LibraryViewProps) {
  const titles = useMemo(() => libraryHistoryTitles(libraryData.history), [libraryData.history]);
  const play = useCallback((item: MediaItem, _event: MouseEvent) => void actions.quickPlay(item), [actions]);
  const remove = useCallback((item: MediaItem, _event: MouseEvent) => void actions.removeFromHistory(item), [actions]);

  const tab = (id: LibrarySubTab, label: string) => (
    <button type="button" className={subTab === id ? 'rh-pill is-active' : 'rh-pill'} aria-pressed={subTab === id} onClick={() => onSubTabChange(id)}>
      {label}
    </button>
  );

  return (
    <div className="rh-view">
      <header className="rh-view__header">
        <div className="rh-pills">
          {tab('watchlist', `Watchlist (${libraryData.watchlist.length})`)}
          {tab('history', `Continue Watching (${titles.length})`)}
        </div>
      </header>
      {subTab === 'watchlist' ? (
        libraryData.watchlist.length === 0 ? (
          <div className="rh-empty">
            <HomeGlyph name="bookmark" size={36} />
            <h2>Your Watchlist is empty</h2>
            <p>Click on any title and bookmark it to watch later.</p>
          </div>
        ) : (
          <div className="rh-grid">
            {libraryData.watchlist.map((entry) => (
              <MediaCard key={entry.media_id} item={watchlistEntryItem(entry, false)} onClick={onSelectItem} />
            ))}
          </div>
        )
      ) : titles.length === 0 ? (
        <div className="rh-empty">
          <HomeGlyph name="film" size={36} />
          <h2>No Watch History</h2>
        </div>
      ) : (
        <div className="rh-grid">
          {titles.map((entry) => (
            <MediaCard
              key={entry.media_id || entry.title}
              item={historyEntryItem(entry)}
              isContinueWatching
              progressPercent={historyProgress(entry)}
              onClick={onSelectItem}
              onPlay={play}
              onRemove={remove}
            />
          ))}
        </div>
      )}
    </div>
  );
}

export default LibraryView;
