import { createElement } from 'react';
import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
import { ExtensionSelector, type ExtensionSelectorProps } from './ExtensionSelector';
import { Sidebar } from './Sidebar';

const noop = () => undefined;

describe('Sidebar', () => {
  it('shows the tabs in order, Settings last, and the downloads badge above 0', () => {
    const html = renderToStaticMarkup(createElement(Sidebar, { activeTab: 'library', setActiveTab: noop, activeDownloadsCount: 2 }));
    const labels = [...html.matchAll(/rh-nav-label">([^<]+)</g)].map((m) => m[1]);
    expect(labels).toEqual(['Board', 'Search', 'Discover', 'Library', 'Downloads', 'Addons', 'Settings']);
    expect(html).toContain('title="Offline Downloads"');
    expect(html).toContain('title="Reelharbour"');
    expect(html).toMatch(/rh-nav-badge[^>]*>2</);
    expect(html).toMatch(/rh-nav-button--active" title="Library"/);
    const idle = renderToStaticMarkup(createElement(Sidebar, { activeTab: 'home', setActiveTab: noop, activeDownloadsCount: 0 }));
    expect(idle).not.toContain('rh-nav-badge');
  });
});

const ext = (id: string, name: string, version: string | null, types: string[]) => ({
  id,
  name,
  is_builtin: false,
  version,
  supported_types: types,
  icon_url: null,
  description: null,
  language: null,
  has_main_page: true,
});

function selector(over: Partial<ExtensionSelectorProps>) {
  const props: ExtensionSelectorProps = {
    extensions: [ext('b', 'Beta', '2', ['TvSeries']), ext('a', 'Alpha', null, ['Movie', 'TvSeries'])],
    extensionsLoading: false,
    selectedExtension: 'Beta',
    pinnedProviders: ['Beta'],
    isSwitchingProvider: false,
    switchingProviderName: '',
    loadingShelves: false,
    shelfCount: 3,
    open: true,
    setOpen: noop,
    onSelect: noop,
    onTogglePin: noop,
    onOpenManager: noop,
    ...over,
  };
  return renderToStaticMarkup(createElement(ExtensionSelector, props));
}

describe('ExtensionSelector', () => {
  it('lists pinned rows first with their pin titles, type chips and the count', () => {
    const html = selector({});
    expect(html).toContain('title="Select or switch active Reelharbour extension"');
    expect(html).toContain('Source Extensions');
    expect(html).toContain('2 available');
    expect(html).toContain('placeholder="Search extensions..."');
    const names = [...html.matchAll(/rh-selector-row-name">([^<]+)</g)].map((m) => m[1]);
    expect(names).toEqual(['Beta', 'Alpha']);
    expect(html.indexOf('Unpin extension')).toBeLessThan(html.indexOf('Pin extension to top'));
    const chips = [...html.matchAll(/rh-chip"[^>]*>([^<]+)</g)].map((m) => m[1]);
    expect(chips).toEqual(['TV Series', 'Movie']);
    expect(html).toContain('Extension Manager');
  });

  it('shows the empty state and the state texts', () => {
    const empty = selector({ extensions: [], extensionsLoading: false, selectedExtension: '' });
    expect(empty).toContain('No extensions found');
    expect(empty).toContain('Add a repository and install extensions in Extension Manager.');
    expect(empty).toContain('No Extensions');
    expect(selector({ isSwitchingProvider: true, switchingProviderName: 'Alpha', open: false })).toContain('Switching to Alpha...');
  });
});
