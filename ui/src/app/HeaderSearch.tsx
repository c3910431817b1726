// The header's search box: typing, suggestions and history below it, the source filter, and
// the keys that move through suggestions or play a pasted web address.

import { useEffect, useRef, useState, type RefObject } from 'react';
import type { SearchEngine } from '../features/search/useSearchEngine';
import { SuggestionsDropdown } from '../features/search/SuggestionsDropdown';
import { SOURCE_FILTER_TOGGLE_ATTRIBUTE, SourceFilterDropdown } from '../features/search/SourceFilterDropdown';
import type { ExtensionInfo } from '../lib/records';
import { FrameGlyph } from './frameGlyphs';
import { searchBoxKeyAction, suppressesDefault } from './keys';
import type { TabId } from './tabs';

export interface HeaderSearchProps {
  searchEngine: SearchEngine;
  extensions: ExtensionInfo[];
  inputRef: RefObject<HTMLInputElement | null>;
  activeTab: TabId;
  setActiveTab: (tab: TabId) => void;
  onPlayUrl: (url: string) => void;
}

export function HeaderSearch({ searchEngine: se, extensions, inputRef, activeTab, setActiveTab, onPlayUrl }: HeaderSearchProps) {
  const [dropdownOpen, setDropdownOpen] = useState(false);
  const [highlighted, setHighlighted] = useState(-1);
  const [sourceFilterOpen, setSourceFilterOpen] = useState(false);
  const areaRef = useRef<HTMLDivElement>(null);
  const trimmed = se.searchQuery.trim();

  // A press outside the search area closes everything below the box.
  useEffect(() => {
    const onPress = (e: MouseEvent) => {
      if (areaRef.current && !areaRef.current.contains(e.target as Node)) {
        setDropdownOpen(false);
        se.setShowSuggestions(false);
        setHighlighted(-1);
        setSourceFilterOpen(false);
      }
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [se]);

  const searchNow = (query: string) => {
    void se.executeSearch(query);
    setActiveTab('search');
  };

  const choose = (text: string) => {
    setDropdownOpen(false);
    se.setShowSuggestions(false);
    setHighlighted(-1);
    se.setSearchQuery(text);
    searchNow(text);
  };

  const onKeyDown = (e: React.KeyboardEvent<HTMLInputElement>) => {
    const action = searchBoxKeyAction(e.key, {
      query: se.searchQuery,
      suggestions: se.suggestions,
      showSuggestions: se.showSuggestions,
      highlighted,
    });
    if (suppressesDefault(action)) e.preventDefault();
    switch (action.kind) {
      case 'highlight':
        setHighlighted(action.index);
        return;
      case 'hide':
        se.setShowSuggestions(false);
        setHighlighted(-1);
        return;
      case 'choose':
        choose(action.text);
        return;
      case 'none':
        return;
    }
    // Enter without a highlighted suggestion.
    se.setShowSuggestions(false);
    setHighlighted(-1);
    if (action.kind === 'play-url') {
      // The player covers the header; the filter must not stay open under it and take its keys.
      setSourceFilterOpen(false);
      onPlayUrl(action.url);
    }
    else if (action.kind === 'search') searchNow(action.query);
  };

  const showList = dropdownOpen && !sourceFilterOpen;
  const suggestionList = showList && trimmed.length >= 2 && se.showSuggestions && se.suggestions.length > 0;
  const historyList = showList && trimmed.length < 2 && se.history.length > 0;

  return (
    <div className="rh-search" ref={areaRef}>
      <div className="rh-search-box">
        <button
          type="button"
          className="rh-search-glyph"
          title="Search"
          onClick={() => {
            if (trimmed) {
              se.setShowSuggestions(false);
              setHighlighted(-1);
              searchNow(trimmed);
            } else {
              inputRef.current?.focus();
            }
          }}
        >
          <FrameGlyph name="search" size={18} />
        </button>
        <input
          ref={inputRef}
          type="text"
          className="rh-search-input"
          placeholder="Search or paste link"
          aria-label="Search or paste link"
          value={se.searchQuery}
          onChange={(e) => {
            se.setSearchQuery(e.target.value);
            setHighlighted(-1);
            setDropdownOpen(true);
            if (activeTab !== 'search') setActiveTab('search');
          }}
          onFocus={() => {
            setDropdownOpen(true);
            if (se.suggestions.length > 0 && trimmed.length >= 2) se.setShowSuggestions(true);
          }}
          onKeyDown={onKeyDown}
        />
        {se.searching && <FrameGlyph name="spinner" size={16} />}
        {se.searchQuery !== '' && (
          <button
            type="button"
            className="rh-search-clear"
            title="Clear search"
            onClick={() => {
              se.setSearchQuery('');
              se.setShowSuggestions(false);
              setHighlighted(-1);
              inputRef.current?.focus();
            }}
          >
            <FrameGlyph name="x" size={16} />
          </button>
        )}
        <button
          type="button"
          className={'rh-search-sources' + (se.selectedProviders.length > 0 ? ' rh-search-sources--active' : '')}
          title="Filter Sources"
          aria-pressed={sourceFilterOpen}
          {...{ [SOURCE_FILTER_TOGGLE_ATTRIBUTE]: '' }}
          onClick={() => {
            se.setShowSuggestions(false);
            setSourceFilterOpen((open) => !open);
          }}
        >
          <FrameGlyph name="filter" size={16} />
          {se.selectedProviders.length > 0 && <span className="rh-search-sources-dot" />}
        </button>
      </div>

      {suggestionList && (
        <SuggestionsDropdown
          title="Search Suggestions"
          items={se.suggestions}
          selectedIndex={highlighted}
          onSelect={choose}
          onHoverIndex={setHighlighted}
        />
      )}
      {historyList && (
        <SuggestionsDropdown
          title="Search History"
          items={se.history.map((h) => h.search_text)}
          selectedIndex={highlighted}
          onSelect={choose}
          onHoverIndex={setHighlighted}
          onClearHistory={() => void se.clearAllHistory()}
        />
      )}
      {sourceFilterOpen && (
        <SourceFilterDropdown
          extensions={extensions}
          selectedProviders={se.selectedProviders}
          onClose={() => setSourceFilterOpen(false)}
          onApply={(providers: string[]) => {
            se.setSelectedProviders(providers);
            if (se.lastSearchedQuery) void se.executeSearch(se.lastSearchedQuery);
          }}
        />
      )}
    </div>
  );
}

export default HeaderSearch;
