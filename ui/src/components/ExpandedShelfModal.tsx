// One shelf's items as a filterable, sortable grid in a modal, with next-page loading for
// provider shelves and a clear-history action for Continue Watching. The board and the search
// screen open it; its filter and sort start fresh every time it opens.

import { useMemo, useState, type MouseEvent } from 'react';
import type { MediaItem } from '../lib/records';
import { Glyph, Spinner } from './glyphs';
import { MediaCard } from './MediaCard';
import './ExpandedShelfModal.css';

export type ShelfSortKey = 'default' | 'rating' | 'year' | 'name';
export type ShelfActionType = 'provider' | 'continue_watching' | 'watchlist';

export const shelfSortOptions: readonly { key: ShelfSortKey; label: string }[] = [
  { key: 'default', label: 'Default Order' },
  { key: 'rating', label: 'Top Rated' },
  { key: 'year', label: 'Newest Year' },
  { key: 'name', label: 'Alphabetical (A-Z)' },
];

export const CLEAR_HISTORY_QUESTION = 'Are you sure you want to clear all Continue Watching history?';

/** The items whose name contains the filter text (ignoring case), in the chosen order (stable). */
export function shownShelfItems<T extends MediaItem>(items: readonly T[], filterText: string, sort: ShelfSortKey): T[] {
  const needle = filterText.toLowerCase();
  const shown = items.filter((item) => (item.name ?? '').toLowerCase().includes(needle));
  switch (sort) {
    case 'rating':
      return shown.sort((a, b) => (b.score ?? 0) - (a.score ?? 0));
    case 'year':
      return shown.sort((a, b) => (b.year ?? 0) - (a.year ?? 0));
    case 'name':
      return shown.sort((a, b) => (a.name ?? '').localeCompare(b.name ?? ''));
    default:
      return shown;
  }
}

/** "1 title", "{n} titles". */
export function titleCount(n: number): string {
  return `${n} ${n === 1 ? 'title' : 'titles'}`;
}

export interface ExpandedShelfModalProps {
  title: string;
  items: readonly MediaItem[];
  onClose: () => void;
  onSelectItem: (item: MediaItem) => void;
  onPlayItem?: (item: MediaItem) => void;
  onRemoveItem?: (item: MediaItem) => void;
  actionType?: ShelfActionType;
  onClearHistory?: () => void;
  /** Watch progress in percent by item url. */
  progressMap?: Readonly<Record<string, number>> | null;
  hasNext?: boolean;
  isLoadingMore?: boolean;
  onLoadMore?: () => void;
  /** Asks the user to confirm; the window's confirm dialog by default. */
  confirm?: (question: string) => boolean;
}

function windowConfirm(question: string): boolean {
  return typeof window !== 'undefined' && typeof window.confirm === 'function' ? window.confirm(question) : false;
}

export function ExpandedShelfModal({
  title,
  items,
  onClose,
  onSelectItem,
  onPlayItem,
  onRemoveItem,
  actionType,
  onClearHistory,
  progressMap,
  hasNext,
  isLoadingMore,
  onLoadMore,
  confirm = windowConfirm,
}: ExpandedShelfModalProps) {
  const [filterText, setFilterText] = useState('');
  const [sort, setSort] = useState<ShelfSortKey>('default');
  const shown = useMemo(() => shownShelfItems(items, filterText, sort), [items, filterText, sort]);
  const isContinueWatching = actionType === 'continue_watching';

  const select = (item: MediaItem) => {
    onSelectItem(item);
    onClose();
  };
  const play = (item: MediaItem, event: MouseEvent) => {
    event.stopPropagation();
    if (onPlayItem) {
      onPlayItem(item);
      onClose();
    } else {
      select(item);
    }
  };
  const remove = onRemoveItem
    ? (item: MediaItem, event: MouseEvent) => {
        event.stopPropagation();
        onRemoveItem(item);
      }
    : undefined;
  const clearHistory = () => {
    if (!onClearHistory || !confirm(CLEAR_HISTORY_QUESTION)) return;
    onClearHistory();
    onClose();
  };

  return (
    <div
      className="rh-shelf-modal"
      role="presentation"
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div className="rh-shelf-modal__content" role="dialog" aria-modal="true" aria-label={title}>
        <header className="rh-shelf-modal__header">
          <div className="rh-shelf-modal__heading">
            <h2>{title}</h2>
            <span className="rh-shelf-modal__count">{titleCount(items.length)}</span>
          </div>
          <div className="rh-shelf-modal__actions">
            <div className="rh-shelf-modal__filter">
              <input
                type="text"
                value={filterText}
                placeholder="Filter in this shelf..."
                aria-label="Filter in this shelf"
                onChange={(event) => setFilterText(event.target.value)}
              />
              {filterText !== '' && (
                <button type="button" className="rh-shelf-modal__icon-button" title="Clear filter" onClick={() => setFilterText('')}>
                  <Glyph name="x" size={14} />
                </button>
              )}
            </div>
            <select value={sort} aria-label="Sort" onChange={(event) => setSort(event.target.value as ShelfSortKey)}>
              {shelfSortOptions.map((option) => (
                <option key={option.key} value={option.key}>
                  {option.label}
                </option>
              ))}
            </select>
            {isContinueWatching && onClearHistory && items.length > 0 && (
              <button type="button" className="rh-shelf-modal__danger" title="Clear all watch history" onClick={clearHistory}>
                Clear History
              </button>
            )}
            <button type="button" className="rh-shelf-modal__icon-button" title="Close" aria-label="Close" onClick={onClose}>
              <Glyph name="x" size={18} />
            </button>
          </div>
        </header>
        {shown.length === 0 ? (
          <p className="rh-shelf-modal__empty">No media matched your filter "{filterText}".</p>
        ) : (
          <div className="rh-shelf-modal__grid">
            {shown.map((item) => (
              <MediaCard
                key={item.url ?? item.name ?? ''}
                item={item}
                onClick={select}
                onPlay={play}
                onRemove={remove}
                isContinueWatching={isContinueWatching}
                progressPercent={item.url ? progressMap?.[item.url] : undefined}
              />
            ))}
          </div>
        )}
        {hasNext && onLoadMore && (
          <div className="rh-shelf-modal__more">
            <button type="button" disabled={isLoadingMore} className={isLoadingMore ? 'is-loading' : undefined} onClick={onLoadMore}>
              {isLoadingMore ? (
                <>
                  <Spinner size={16} /> Loading more titles...
                </>
              ) : (
                'Load Next Page'
              )}
            </button>
          </div>
        )}
      </div>
    </div>
  );
}

export default ExpandedShelfModal;
