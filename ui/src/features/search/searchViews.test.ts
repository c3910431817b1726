import { createElement } from 'react';
import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
import type { ExtensionInfo, ProviderSearchGroup, SearchResponse } from '../../lib/records';
import { SearchScreen } from './SearchScreen';
import { SourceFilterDropdown } from './SourceFilterDropdown';
import { SuggestionsDropdown } from './SuggestionsDropdown';
import { EMPTY_PROGRESS } from './searchLogic';
import { appliedSources, initialSourceSelection, listedSources, resultsStatusLine, searchingAcrossLine, sourcesForPill } from './searchTexts';
import type { SearchEngine } from './useSearchEngine';

const ext = (id: string, name: string, supported_types: string[] = [], version: string | null = null): ExtensionInfo => ({
  id,
  name,
  is_builtin: false,
  version,
  supported_types,
  icon_url: null,
  description: null,
  language: null,
  has_main_page: true,
});
const EXTENSIONS = [
  ext('all', 'All Extensions'),
  ext('a', 'Alpha', ['Movie', 'TvSeries', 'Anime', 'Cartoon'], '1.2'),
  ext('b', 'Beta', ['anime']),
];
const result = (url: string, api_name = 'Alpha'): SearchResponse =>
  ({ name: `Title ${url}`, url, api_name, tv_type: 'Movie' }) as SearchResponse;
const groupOf = (provider: string, items: SearchResponse[]): ProviderSearchGroup => ({ provider, items, current_page: 1, has_next: false });

const noop = () => {};
function engine(overrides: Partial<SearchEngine> = {}): SearchEngine {
  return {
    searchQuery: '',
    setSearchQuery: noop,
    lastSearchedQuery: '',
    searching: false,
    searchProgress: EMPTY_PROGRESS,
    suggestions: [],
    showSuggestions: false,
    setShowSuggestions: noop,
    history: [],
    selectedTvTypes: [],
    toggleTvType: noop,
    setSelectedTvTypes: noop,
    selectedProviders: [],
    setSelectedProviders: noop,
    viewMode: 'grouped',
    setViewMode: noop,
    groupedResults: [],
    bundledResults: [],
    executeSearch: async () => {},
    clearAllHistory: async () => {},
    ...overrides,
  };
}
const screen = (overrides: Partial<SearchEngine>) =>
  renderToStaticMarkup(createElement(SearchScreen, { searchEngine: engine(overrides), extensions: EXTENSIONS, onSelectItem: noop }));

describe('SearchScreen', () => {
  it('invites a search before the first one', () => {
    const html = screen({});
    expect(html).toContain('Search &amp; Explore</h1>');
    expect(html).toContain('Query domestic BDIX &amp; community Reelharbour extensions simultaneously');
    expect(html).toContain('Search &amp; Explore Media');
    expect(html).toContain('Type any movie, series, or anime in the search bar above to query all active providers');
    expect(html).not.toContain('Shelves');
    // The type chips, in order, with All active.
    const chips = [...html.matchAll(/aria-pressed="(true|false)"[^>]*>([^<]+)</g)].map((m) => [m[2], m[1]]);
    expect(chips).toEqual([
      ['All', 'true'],
      ['Movies', 'false'],
      ['TV Series', 'false'],
      ['Anime', 'false'],
      ['Asian Dramas', 'false'],
      ['Cartoons', 'false'],
      ['Documentaries', 'false'],
      ['Live Streams', 'false'],
      ['Torrents', 'false'],
    ]);
  });

  it('streams: progress against the known extensions until a total arrives', () => {
    const html = screen({ searchQuery: 'naruto', lastSearchedQuery: 'naruto', searching: true, selectedProviders: ['Alpha', 'Beta'] });
    expect(html).toContain('Results for &quot;naruto&quot;');
    expect(html).toContain('Streaming results (0/3 extensions)...');
    expect(html).toContain('rh-search-pulse');
    expect(html).toContain('Searching across 2 selected extensions...');
    expect(html).toContain('Gathering streams from BDIX FTP servers, scrapers, and video hosts');
  });

  it('shows provider shelves with a see-all control, or one grid with provider badges', () => {
    const groups = [groupOf('Alpha', [result('1'), result('2')]), groupOf('Beta', [result('3', 'Beta')])];
    const bundled = [result('1'), result('3', 'Beta'), result('2')];
    const done = { searchQuery: 'x y', lastSearchedQuery: 'x y', groupedResults: groups, bundledResults: bundled };
    const shelves = screen(done);
    expect(shelves).toContain('Found 3 titles across 2 providers');
    expect(shelves).toContain('title="Grouped by Provider (Shelves)"');
    expect(shelves).toContain('title="Unified Round-Robin Grid"');
    expect(shelves.match(/Title \d/g)?.length).toBeGreaterThanOrEqual(3);
    expect(shelves).toContain('>Alpha<');

    const grid = screen({ ...done, viewMode: 'grid' });
    expect(grid).toContain('rh-search-grid');
    for (const provider of ['Alpha', 'Beta']) expect(grid).toContain(provider);
  });

  it('says nothing was found, with a way back to all sources when providers are selected', () => {
    const none = { searchQuery: 'zzz', lastSearchedQuery: 'zzz' };
    const html = screen({ ...none, selectedProviders: ['Beta'] });
    expect(html).toContain('No Media Found');
    expect(html).toContain(
      'No results returned for <strong>&quot;zzz&quot;</strong>. Try checking your spelling, adjusting active type filters, or verifying your installed extensions.',
    );
    expect(html).toContain('Reset to All Sources');
    expect(screen(none)).not.toContain('Reset to All Sources');
    // An emptied box with nothing shown invites a new search instead.
    expect(screen({ lastSearchedQuery: 'zzz' })).toContain('Search &amp; Explore Media');
  });
});

describe('search texts', () => {
  it.each([
    [true, { completed: 1, total: 4, completedProviders: ['A'] }, 'Streaming results (1/4 extensions)...'],
    [false, EMPTY_PROGRESS, 'Found 1 title across 1 provider'],
  ] as const)('searching %s', (searching, progress, line) => {
    expect(resultsStatusLine(searching, progress, 9, 1, 1)).toBe(line);
  });

  it('counts zero and many in the plural', () => {
    expect(resultsStatusLine(false, EMPTY_PROGRESS, 9, 0, 0)).toBe('Found 0 titles across 0 providers');
    expect(searchingAcrossLine([])).toBe('Searching across all extensions...');
  });
});

describe('SuggestionsDropdown', () => {
  const render = (props: Partial<Parameters<typeof SuggestionsDropdown>[0]>) =>
    renderToStaticMarkup(createElement(SuggestionsDropdown, { selectedIndex: -1, onSelect: noop, onHoverIndex: noop, ...props }));

  it('draws nothing for an empty list', () => {
    expect(render({ items: [] })).toBe('');
    expect(render({})).toBe('');
  });

  it('shows the title, the entries and the highlighted one', () => {
    const html = render({ suggestions: ['Naruto', 'Naruto Shippuden'], selectedIndex: 1 });
    expect(html).toContain('Search Suggestions');
    expect(html).not.toContain('Clear history');
    expect([...html.matchAll(/aria-selected="(\w+)"/g)].map((m) => m[1])).toEqual(['false', 'true']);
  });

  it('offers Clear history for the history list', () => {
    const html = render({ title: 'Search History', items: ['bleach'], onClearHistory: noop });
    expect(html).toContain('Search History');
    expect(html).toContain('Clear history');
    expect(html).toContain('bleach');
  });
});

describe('SourceFilterDropdown', () => {
  const render = (selectedProviders: string[]) =>
    renderToStaticMarkup(
      createElement(SourceFilterDropdown, { extensions: EXTENSIONS, selectedProviders, onClose: noop, onApply: noop }),
    );

  it('lists every extension but "all", all ticked when nothing is selected', () => {
    const html = render([]);
    expect(html).toContain('Search Sources');
    expect(html).toContain('<span class="rh-source-filter-badge">2</span> / 2');
    expect(html).not.toContain('All Extensions');
    expect(html).toContain('Movie, TvSeries, Anime<');
    expect(html).toContain('1.2');
    expect([...html.matchAll(/aria-checked="(\w+)"/g)].map((m) => m[1])).toEqual(['true', 'true']);
    for (const text of ['title="Close (Esc)"', 'title="Reset to all sources"', 'Cancel', 'Apply Sources', '>Series<', '>Clear<']) {
      expect(html).toContain(text);
    }
  });

  it('starts from the selected providers', () => {
    const html = render(['Beta']);
    expect(html).toContain('<span class="rh-source-filter-badge">1</span> / 2');
    expect([...html.matchAll(/aria-checked="(\w+)"/g)].map((m) => m[1])).toEqual(['false', 'true']);
  });

  it('filters by pill ignoring case and applies an all-or-nothing choice as every provider', () => {
    const listed = listedSources(EXTENSIONS);
    expect(sourcesForPill(listed, 'Anime').map((e) => e.name)).toEqual(['Alpha', 'Beta']);
    expect(sourcesForPill(listed, 'TvSeries').map((e) => e.name)).toEqual(['Alpha']);
    expect(sourcesForPill(listed, null)).toHaveLength(2);
    expect(initialSourceSelection(listed, [])).toEqual(['Alpha', 'Beta']);
    expect(appliedSources(listed, ['Beta', 'Alpha'])).toEqual([]);
    expect(appliedSources(listed, [])).toEqual([]);
    expect(appliedSources(listed, ['Beta'])).toEqual(['Beta']);
  });
});
