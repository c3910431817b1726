import { createElement } from 'react';
import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
import { PluginsScreen } from './PluginsScreen';
import PluginsScreenDefault from './PluginsScreen';
import { PluginCard } from './PluginCard';
import { PluginDetail } from './PluginDetail';
import { AddRepositoryDialog } from './AddRepositoryDialog';
import { CatalogueCard, FeedsSection, InstalledSection, RepositoryView, type PluginListContext } from './PluginsViews';
import { repositoryCatalogue, type CatalogueEntry } from './catalogue';
import { formatFileSize, getLanguageInfo } from './pluginsLogic';
import { plugin, repository, smallCatalogue } from './testFixtures';

const noop = () => {};

function text(html: string): string {
  return html
    .replace(/<[^>]+>/g, ' ')
    .replace(/&amp;/g, '&')
    .replace(/&quot;/g, '"')
    .replace(/&#x27;/g, "'")
    .replace(/\s+/g, ' ')
    .trim();
}

const ctx = (over: Partial<PluginListContext> = {}): PluginListContext => ({
  installed: [],
  installingId: null,
  votes: {},
  onInstall: noop,
  onDelete: noop,
  onOpenDetail: noop,
  onVote: noop,
  ...over,
});

describe('PluginsScreen', () => {
  it('opens on the Discover section with the whole catalogue', () => {
    expect(PluginsScreenDefault).toBe(PluginsScreen);
    const out = text(renderToStaticMarkup(createElement(PluginsScreen, { onExtensionsChanged: noop })));
    expect(out).toContain('Discover 31 Installed My Feeds 0 Sideload .RH3');
    expect(out).toContain('Discover Repositories');
    expect(out).toContain('All Repositories (31) Browse Added Providers (0)');
    expect(out).toContain('Showing 31 of 31 verified repositories');
    expect(out).toContain('Engine: Reelharbour 3 Desktop: 6.0.1-desktop Provider Hub Online');
    expect(out).not.toContain('Active Feeds');
  });
});

describe('PluginCard', () => {
  const base = {
    onInstall: noop,
    onDelete: noop,
    onOpenDetail: noop,
    onVote: noop,
    votes: {},
    formatFileSize,
    getLanguageInfo,
  };
  it('shows an available extension with its initial, chips, default vote count and Install', () => {
    const html = renderToStaticMarkup(
      createElement(PluginCard, { ...base, plugin: plugin({ name: 'vault', description: null }), isInstalled: false, installing: false }),
    );
    const out = text(html);
    expect(out).toContain('V vault v3');
    expect(out).toContain('English 2.0 KB Movie TvSeries');
    expect(out).not.toContain('Anime');
    expect(out).toContain('Reelharbour provider plugin with media scraping and link extraction.');
    expect(out).toMatch(/12 Install$/);
    expect(html).toContain('title="Upvote extension"');
  });
  it('marks an installed extension and offers Browse only with onSelectExtension', () => {
    const props = { ...base, plugin: plugin({ status: 'down' }), isInstalled: true, installing: false, votes: { StreamVault: { count: 40, userVoted: true } } };
    const withBrowse = renderToStaticMarkup(createElement(PluginCard, { ...props, onSelectExtension: noop }));
    expect(text(withBrowse)).toContain('INSTALLED');
    expect(text(withBrowse)).not.toContain('DOWN');
    expect(text(withBrowse)).toContain('40 Browse');
    expect(withBrowse).toContain('title="Uninstall extension"');
    expect(renderToStaticMarkup(createElement(PluginCard, props))).not.toContain('Browse');
  });
  it('shows DOWN and Installing... for an offline extension being installed', () => {
    const out = text(renderToStaticMarkup(createElement(PluginCard, { ...base, plugin: plugin({ status: 'down' }), isInstalled: false, installing: true })));
    expect(out).toContain('DOWN');
    expect(out).toContain('Installing...');
  });
});

describe('dialogs', () => {
  it('details an extension with its fallbacks', () => {
    const out = text(
      renderToStaticMarkup(
        createElement(PluginDetail, {
          plugin: plugin({ authors: [], language: 'xx', file_size: 0, description: '', tv_types: [], status: 'down' }),
          isInstalled: false,
          installing: false,
          onInstall: noop,
          onUninstall: noop,
          onOpenUrl: noop,
          onClose: noop,
        }),
      ),
    );
    expect(out).toContain('v3 • OFFLINE');
    expect(out).toContain('Authors Community Language 🌐 XX Size Standard (.rh3)');
    expect(out).not.toContain('Categories:');
    expect(out).toContain('Reelharbour provider plugin with media scraping, link extraction, and metadata support.');
    expect(out).toContain('Install Extension Close');
  });
  it('offers no preset or shortcode that this build has no feed for', () => {
    const dialog = (presets: readonly CatalogueEntry[]) =>
      renderToStaticMarkup(
        createElement(AddRepositoryDialog, {
          presets,
          name: '',
          address: '',
          adding: false,
          onNameChange: noop,
          onAddressChange: noop,
          onPaste: noop,
          onSubmit: noop,
          onClose: noop,
        }),
      );
    const none = dialog(repositoryCatalogue.filter((e) => e.directInstall === null));
    expect(none).not.toContain('ext-preset');
    expect(text(none)).toContain('Enter a repository URL or raw GitHub repo.json link.');
    const some = dialog(smallCatalogue());
    expect(some.match(/class="ext-preset"/g)).toHaveLength(2);
    expect(some.match(/<button type="button" class="ext-preset" disabled=""/g)).toHaveLength(1);
    expect(text(some)).toContain('or shortcode (e.g. megarepo , rhpr , bdix ).');
  });
  it('shows a catalogue entry without a feed as not available, without a one-click add', () => {
    const card = (entry: CatalogueEntry) =>
      renderToStaticMarkup(
        createElement(CatalogueCard, {
          entry,
          added: false,
          expanded: false,
          adding: false,
          onToggleExpanded: noop,
          onCopyShortcode: noop,
          onBrowse: noop,
          onAdd: noop,
          onCopyManifest: noop,
          onOpenUrl: noop,
        }),
      );
    const [withFeed, without] = smallCatalogue();
    expect(text(card(withFeed))).toContain('Add Repository');
    expect(card(withFeed)).toContain('Copy direct repository manifest URL');
    expect(text(card(without))).toContain('Not available in this build');
    expect(text(card(without))).not.toContain('Add Repository');
    expect(card(without)).not.toContain('Copy direct repository manifest URL');
  });
  it('offers eight presets and disables Add Repository for an empty address', () => {
    const presets = repositoryCatalogue.map((e, i) => ({ ...e, directInstall: `https://feeds.test/${i}/repo.json` }));
    const html = renderToStaticMarkup(
      createElement(AddRepositoryDialog, {
        presets,
        name: '',
        address: '  ',
        adding: false,
        onNameChange: noop,
        onAddressChange: noop,
        onPaste: noop,
        onSubmit: noop,
        onClose: noop,
      }),
    );
    expect(html.match(/class="ext-preset"/g)).toHaveLength(8);
    expect(text(html)).toContain('or shortcode (e.g. megarepo , rhpr , bdix ).');
    expect(html).toMatch(/<button type="button" class="ext-btn ext-btn-primary" disabled="">Add Repository<\/button>/);
  });
});

describe('sections', () => {
  it('shows a repository listing with the install-all progress', () => {
    const listing = [plugin({ name: 'A' }), plugin({ name: 'B', language: 'fr' })];
    const out = text(
      renderToStaticMarkup(
        createElement(RepositoryView, {
          repository: repository(),
          listing,
          shown: [],
          search: '',
          fetching: false,
          installingAll: true,
          installAllProgress: { current: 0, total: 2 },
          ctx: ctx(),
          onBack: noop,
          onRefresh: noop,
          onInstallAll: noop,
          onSearch: noop,
          languages: ['en', 'fr'],
          languageFilter: 'All',
          typeFilter: 'All',
          onLanguageFilter: noop,
          onTypeFilter: noop,
        }),
      ),
    );
    expect(out).toContain('Back to Repositories Main Feed');
    expect(out).toContain('Installing (0/2)...');
    expect(out).toContain('All Languages Universal / Multi');
    expect(out).toContain('French');
    expect(out).toContain('Showing 0 of 2 extensions No extensions match your filter criteria.');
  });
  it('warns about leftover extensions when no repository is left', () => {
    const out = text(
      renderToStaticMarkup(
        createElement(FeedsSection, {
          repositories: [],
          cachedCounts: {},
          installedCount: 2,
          onSelect: noop,
          onCopyLink: noop,
          onDelete: noop,
          onCleanAll: noop,
          onAdd: noop,
          onCleanLeftovers: noop,
          onDiscover: noop,
        }),
      ),
    );
    expect(out).not.toContain('Clean All');
    expect(out).toContain('2 Leftover Extensions Detected');
    expect(out).toContain('Clean Up All Extensions');
    expect(out).toContain('No Repositories Added');
    expect(out).toContain('Discover Repositories Custom URL');
  });
  it('notes leftovers in the installed section and shows the empty state after filtering', () => {
    const out = text(
      renderToStaticMarkup(
        createElement(InstalledSection, {
          installedCount: 1,
          repositoryCount: 0,
          shown: [],
          filter: 'zzz',
          ctx: ctx(),
          onFilter: noop,
          onUninstallAll: noop,
          onDiscover: noop,
        }),
      ),
    );
    expect(out).toContain(
      '1 active provider plugins (.rh3) ready for streaming. (No active repositories — leftover extensions from deleted repositories)',
    );
    expect(out).toContain('Uninstall All');
    expect(out).toContain('No Extensions Installed');
  });
});
