// The search tab: the heading with the streaming progress, the view switch, the type chips and
// the results as provider shelves or as one interleaved grid.

import { Suspense, lazy, useState } from 'react';
import { MediaCard, MediaShelf } from '../../components';
import type { ExtensionInfo, MediaItem } from '../../lib/records';
import { SearchGlyph, SearchSpinner } from './searchGlyphs';
import { TYPE_CHIPS, resultsStatusLine, searchingAcrossLine } from './searchTexts';
import type { SearchEngine } from './useSearchEngine';
import './search.css';

const ExpandedShelfModal = lazy(() => import('../../components/ExpandedShelfModal'));

export interface SearchScreenProps {
  /** The object of `useSearchEngine`. */
  searchEngine: SearchEngine;
  extensions: readonly ExtensionInfo[];
  /** Opens the details of an item. */
  onSelectItem: (item: MediaItem) => void;
}

/** A provider's results opened whole in the expanded-shelf modal. */
interface SeeAllRequest {
  title: string;
  items: MediaItem[];
}

export function SearchScreen({ searchEngine, extensions, onSelectItem }: SearchScreenProps) {
  const {
    searchQuery,
    lastSearchedQuery,
    searching,
    searchProgress,
    selectedTvTypes,
    selectedProviders,
    viewMode,
    groupedResults,
    bundledResults,
  } = searchEngine;
  const [seeAll, setSeeAll] = useState<SeeAllRequest | null>(null);

  const hasSearched = lastSearchedQuery !== '';
  const hasResults = groupedResults.length > 0 || bundledResults.length > 0;

  const resetSources = () => {
    searchEngine.setSelectedProviders([]);
    void searchEngine.executeSearch(lastSearchedQuery, false);
  };

  let body;
  if (searching && !hasResults) {
    body = (
      <div className="rh-search-state">
        <SearchSpinner size={36} />
        <h3>{searchingAcrossLine(selectedProviders)}</h3>
        <p>Gathering streams from BDIX FTP servers, scrapers, and video hosts</p>
      </div>
    );
  } else if (!hasSearched || (searchQuery.trim() === '' && !hasResults)) {
    body = (
      <div className="rh-search-state">
        <SearchGlyph name="search" size={40} />
        <h3>Search &amp; Explore Media</h3>
        <p>Type any movie, series, or anime in the search bar above to query all active providers</p>
      </div>
    );
  } else if (!hasResults) {
    body = (
      <div className="rh-search-state">
        <h3>No Media Found</h3>
        <p>
          No results returned for <strong>"{lastSearchedQuery}"</strong>. Try checking your spelling, adjusting active
          type filters, or verifying your installed extensions.
        </p>
        {selectedProviders.length > 0 && (
          <button type="button" className="rh-search-button rh-search-button-primary" onClick={resetSources}>
            Reset to All Sources
          </button>
        )}
      </div>
    );
  } else if (viewMode === 'grouped') {
    body = (
      <div className="rh-search-shelves">
        {groupedResults.map((group) => (
          <MediaShelf
            key={group.provider}
            title={group.provider}
            iconUrl={extensions.find((e) => e.name === group.provider)?.icon_url ?? null}
            items={group.items}
            onSelectItem={onSelectItem}
            onSeeAll={() => setSeeAll({ title: `${group.provider} Results`, items: group.items })}
          />
        ))}
      </div>
    );
  } else {
    body = (
      <div className="rh-search-grid">
        {bundledResults.map((item, index) => (
          <MediaCard key={item.url ?? index} item={item} onClick={onSelectItem} showProvider />
        ))}
      </div>
    );
  }

  return (
    <section className="rh-search-screen">
      <header className="rh-search-heading">
        <div>
          {hasSearched ? (
            <>
              <h1>Results for "{lastSearchedQuery}"</h1>
              <p className="rh-search-status">
                {searching && <span className="rh-search-pulse" aria-hidden="true" />}
                {resultsStatusLine(
                  searching,
                  searchProgress,
                  extensions.length,
                  bundledResults.length,
                  groupedResults.length,
                )}
              </p>
            </>
          ) : (
            <>
              <h1>Search &amp; Explore</h1>
              <p className="rh-search-status">Query domestic BDIX &amp; community Reelharbour extensions simultaneously</p>
            </>
          )}
        </div>
        {hasSearched && (
          <div className="rh-search-view-switch" role="group">
            <button
              type="button"
              title="Grouped by Provider (Shelves)"
              aria-pressed={viewMode === 'grouped'}
              className={viewMode === 'grouped' ? 'rh-search-pill rh-search-pill-active' : 'rh-search-pill'}
              onClick={() => searchEngine.setViewMode('grouped')}
            >
              <SearchGlyph name="layers" size={14} /> Shelves
            </button>
            <button
              type="button"
              title="Unified Round-Robin Grid"
              aria-pressed={viewMode === 'grid'}
              className={viewMode === 'grid' ? 'rh-search-pill rh-search-pill-active' : 'rh-search-pill'}
              onClick={() => searchEngine.setViewMode('grid')}
            >
              <SearchGlyph name="grid" size={14} /> Grid
            </button>
          </div>
        )}
      </header>

      <div className="rh-search-chips" role="group" aria-label="Media types">
        <button
          type="button"
          aria-pressed={selectedTvTypes.length === 0}
          className={selectedTvTypes.length === 0 ? 'rh-search-pill rh-search-pill-active' : 'rh-search-pill'}
          onClick={() => searchEngine.setSelectedTvTypes([])}
        >
          All
        </button>
        {TYPE_CHIPS.map((chip) => {
          const active = selectedTvTypes.includes(chip.type);
          return (
            <button
              key={chip.type}
              type="button"
              aria-pressed={active}
              className={active ? 'rh-search-pill rh-search-pill-active' : 'rh-search-pill'}
              onClick={() => searchEngine.toggleTvType(chip.type)}
            >
              {chip.label}
            </button>
          );
        })}
      </div>

      {body}

      {seeAll && (
        <Suspense fallback={null}>
          <ExpandedShelfModal
            title={seeAll.title}
            items={seeAll.items}
            onClose={() => setSeeAll(null)}
            onSelectItem={onSelectItem}
          />
        </Suspense>
      )}
    </section>
  );
}

export default SearchScreen;
