// The discover tab: every title on the current provider's shelves in one grid, with a coarse
// type filter.

import { useMemo } from 'react';
import { MediaCard } from '../../components';
import type { MediaItem, ShelfPage } from '../../lib/records';
import { discoverFilters, discoverItems, type DiscoverFilter } from './homeModel';
import './home.css';

export interface DiscoverViewProps {
  /** The board's shelves (the view model's `shelves`). */
  shelves: readonly ShelfPage[];
  filter: DiscoverFilter;
  onFilterChange: (filter: DiscoverFilter) => void;
  /** Opens a title's details. */
  onSelectItem: (item: MediaItem) => void;
}

export function DiscoverView({ shelves, filter, onFilterChange, onSelectItem }: DiscoverViewProps) {
  const items = useMemo(() => discoverItems(shelves, filter), [shelves, filter]);
  return (
    <div className="rh-view">
      <header className="rh-view__header">
        <h1>Discover Media</h1>
        <div className="rh-pills">
          {discoverFilters.map((f) => (
            <button
              key={f.id}
              type="button"
              className={f.id === filter ? 'rh-pill is-active' : 'rh-pill'}
              aria-pressed={f.id === filter}
              onClick={() => onFilterChange(f.id)}
            >
              {f.label}
            </button>
          ))}
        </div>
      </header>
      <div className="rh-grid">
        {items.map((item) => (
          <MediaCard key={item.url} item={item} onClick={onSelectItem} />
        ))}
      </div>
    </div>
  );
}

export default DiscoverView;
