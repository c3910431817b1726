// A titled, horizontally scrolling row of media cards, with an optional last card that loads the
// shelf's next page.

import { memo, useCallback, useRef, type MouseEvent, type ReactNode, type SyntheticEvent } from 'react';
import type { MediaItem } from '../lib/records';
import { Glyph, Spinner } from './glyphs';
import { MediaCard } from './MediaCard';
import { loadMoreTarget, shelfMarksContinueWatching, shelfProgress, shelfScrollStep } from './mediaCardRules';
import './components.css';

export interface MediaShelfProps {
  title: string;
  items: readonly MediaItem[];
  onSelectItem: (item: MediaItem) => void;
  onPlayItem?: (item: MediaItem) => void;
  /** Shows each card's remove button (and marks the cards continue-watching). */
  onRemoveItem?: (item: MediaItem) => void;
  /** Opens the whole shelf; from the header, and from the last card when there is no load action. */
  onSeeAll?: () => void;
  /** Controls shown right of the title. */
  subactions?: ReactNode;
  /** Watch progress in percent by item `url`. */
  progressMap?: Readonly<Record<string, number>> | null;
  /** The shelf has a further page: shows the last "more" card. */
  hasNext?: boolean;
  isLoadingMore?: boolean;
  onLoadMore?: () => void;
  /** Wide cards. */
  isHorizontal?: boolean;
  /** An icon before the title (hidden when it fails to load). */
  iconUrl?: string | null;
}

function hideImage(event: SyntheticEvent<HTMLImageElement>) {
  event.currentTarget.style.display = 'none';
}

function MediaShelfView({
  title,
  items,
  onSelectItem,
  onPlayItem,
  onRemoveItem,
  onSeeAll,
  subactions,
  progressMap,
  hasNext,
  isLoadingMore,
  onLoadMore,
  isHorizontal = false,
  iconUrl,
}: MediaShelfProps) {
  const rowRef = useRef<HTMLDivElement>(null);
  const continueWatching = shelfMarksContinueWatching(title, onRemoveItem !== undefined);

  // Stable per action, so the memoised cards do not re-render when the shelf does.
  const play = useCallback((item: MediaItem) => onPlayItem?.(item), [onPlayItem]);
  const remove = useCallback((item: MediaItem, _event: MouseEvent) => onRemoveItem?.(item), [onRemoveItem]);

  const scroll = (direction: -1 | 1) => {
    const row = rowRef.current;
    if (row) row.scrollBy({ left: direction * shelfScrollStep(row.clientWidth), behavior: 'smooth' });
  };

  const more = loadMoreTarget(hasNext, onLoadMore !== undefined, onSeeAll !== undefined);
  const onMore = () => {
    if (more === 'load-more') onLoadMore?.();
    else if (more === 'see-all') onSeeAll?.();
  };

  return (
    <section className={isHorizontal ? 'rh-shelf rh-shelf--horizontal' : 'rh-shelf'}>
      <div className="rh-shelf__header">
        <div className="rh-shelf__heading">
          {iconUrl && <img className="rh-shelf__icon" src={iconUrl} alt="" onError={hideImage} />}
          <h2 className="rh-shelf__title">{title}</h2>
          {subactions}
        </div>
        <div className="rh-shelf__controls">
          {onSeeAll && (
            <button type="button" className="rh-shelf__see-all" onClick={() => onSeeAll()}>
              See All
            </button>
          )}
          <button type="button" className="rh-shelf__scroll" title="Scroll left" aria-label="Scroll left" onClick={() => scroll(-1)}>
            <Glyph name="chevron-left" size={18} />
          </button>
          <button type="button" className="rh-shelf__scroll" title="Scroll right" aria-label="Scroll right" onClick={() => scroll(1)}>
            <Glyph name="chevron-right" size={18} />
          </button>
        </div>
      </div>
      <div className="rh-shelf__row" ref={rowRef}>
        {items.map((item, index) => (
          <MediaCard
            key={item.url ?? `#${index}`}
            item={item}
            isHorizontal={isHorizontal}
            isContinueWatching={continueWatching}
            progressPercent={shelfProgress(progressMap, item.url)}
            onClick={onSelectItem}
            onPlay={onPlayItem ? play : undefined}
            onRemove={onRemoveItem ? remove : undefined}
          />
        ))}
        {more !== null && (
          <button
            type="button"
            className="rh-shelf__more"
            title="Load more items from this shelf"
            onClick={onMore}
            disabled={isLoadingMore}
            aria-busy={isLoadingMore ? true : undefined}
          >
            {isLoadingMore ? (
              <Spinner size={28} />
            ) : (
              <>
                <span className="rh-shelf__more-icon">
                  <Glyph name="layers" size={26} />
                </span>
                <span className="rh-shelf__more-label">Load More</span>
                <span className="rh-shelf__more-sub">Next Page</span>
              </>
            )}
          </button>
        )}
      </div>
    </section>
  );
}

/** Re-renders only when one of its props changes. */
export const MediaShelf = memo(MediaShelfView);
MediaShelf.displayName = 'MediaShelf';

export default MediaShelf;
