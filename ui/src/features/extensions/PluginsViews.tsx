// The extensions screen's views: the sidebar, the message bar, a repository's listing, the
// Discover, Installed, My Added Feeds and Sideload sections, and the catalogue cards. They only
// draw what they are given and report clicks; PluginsScreen holds the state and the actions.

import { useState, type ReactNode } from 'react';
import type { PluginManifest, RepositoryRecord } from '../../lib/records';
import { catalogueCategories, CATALOGUE_SITE_NAME, NOT_AVAILABLE_HINT, NOT_AVAILABLE_LABEL, pluginTypeFilters, type CatalogueEntry } from './catalogue';
import {
  formatFileSize,
  getLanguageInfo,
  isInstalledName,
  languageLabel,
  texts,
  firstWord,
  type LibraryFigures,
  type Section,
  type Votes,
} from './pluginsLogic';
import { PluginCard } from './PluginCard';
import {
  ArrowLeftGlyph,
  ChatGlyph,
  CloseGlyph,
  CompassGlyph,
  CopyGlyph,
  ExternalGlyph,
  FolderOpenGlyph,
  HardDriveGlyph,
  LayersGlyph,
  PlusGlyph,
  RefreshGlyph,
  SearchGlyph,
  ServerGlyph,
  ShareGlyph,
  SpinnerGlyph,
  TrashGlyph,
  WarningGlyph,
} from './glyphs';

// ── Shared pieces ──

/** What every list of extension cards needs. */
export interface PluginListContext {
  installed: readonly PluginManifest[];
  installingId: string | null;
  votes: Votes;
  onInstall: (plugin: PluginManifest) => void;
  onDelete: (plugin: PluginManifest) => void;
  onSelectExtension?: (name: string) => void;
  onOpenDetail: (plugin: PluginManifest) => void;
  onVote: (name: string) => void;
}

export function PluginGrid({ plugins, ctx, allInstalled }: { plugins: readonly PluginManifest[]; ctx: PluginListContext; allInstalled?: boolean }) {
  return (
    <div className="ext-plugin-grid">
      {plugins.map((plugin) => (
        <PluginCard
          key={`${plugin.id}|${plugin.name}`}
          plugin={plugin}
          isInstalled={allInstalled || isInstalledName(ctx.installed, plugin.name)}
          installing={ctx.installingId !== null && ctx.installingId === plugin.id}
          votes={ctx.votes}
          onInstall={ctx.onInstall}
          onDelete={ctx.onDelete}
          onSelectExtension={ctx.onSelectExtension}
          onOpenDetail={ctx.onOpenDetail}
          onVote={ctx.onVote}
          formatFileSize={formatFileSize}
          getLanguageInfo={getLanguageInfo}
        />
      ))}
    </div>
  );
}

function SearchField(props: { value: string; placeholder: string; onChange: (value: string) => void }) {
  return (
    <div className="ext-search">
      <SearchGlyph size={15} />
      <input value={props.value} placeholder={props.placeholder} onChange={(e) => props.onChange(e.target.value)} />
    </div>
  );
}

export interface PluginFilterProps {
  languages: readonly string[];
  languageFilter: string;
  typeFilter: string;
  onLanguageFilter: (value: string) => void;
  onTypeFilter: (value: string) => void;
}

/** The language select (only when the list has languages) and the type chips. */
export function PluginFilters(props: PluginFilterProps) {
  return (
    <div className="ext-filters">
      {props.languages.length > 0 && (
        <select className="ext-select" value={props.languageFilter} onChange={(e) => props.onLanguageFilter(e.target.value)}>
          <option value="All">All Languages</option>
          <option value="Universal">Universal / Multi</option>
          {props.languages.map((lang) => (
            <option key={lang} value={lang}>
              {languageLabel(lang)}
            </option>
          ))}
        </select>
      )}
      <div className="ext-chip-row">
        {pluginTypeFilters.map((type) => (
          <button
            key={type}
            type="button"
            className={`ext-filter-chip${props.typeFilter === type ? ' is-active' : ''}`}
            onClick={() => props.onTypeFilter(type)}
          >
            {type}
          </button>
        ))}
      </div>
    </div>
  );
}

// ── Sidebar and message bar ──

export interface SidebarProps {
  section: Section;
  selectedUrl: string | null;
  catalogueCount: number;
  installedCount: number;
  repositories: readonly RepositoryRecord[];
  repositoryCounts: Readonly<Record<string, number>>;
  loadingRepositories: boolean;
  onSection: (section: Section) => void;
  onSelectRepository: (repository: RepositoryRecord) => void;
  onAdd: () => void;
}

export function Sidebar(props: SidebarProps) {
  const entry = (section: Section, label: string, glyph: ReactNode, count?: number) => (
    <button
      type="button"
      className={`ext-nav${props.section === section && !props.selectedUrl ? ' is-active' : ''}`}
      onClick={() => props.onSection(section)}
    >
      {glyph}
      <span className="ext-nav-label">{label}</span>
      {count !== undefined && <span className="ext-count">{count}</span>}
    </button>
  );
  return (
    <aside className="ext-sidebar">
      <nav className="ext-nav-list">
        {entry('discover', 'Discover', <CompassGlyph />, props.catalogueCount)}
        {entry('installed', 'Installed', <HardDriveGlyph />, props.installedCount > 0 ? props.installedCount : undefined)}
        {entry('repositories', 'My Feeds', <ServerGlyph />, props.repositories.length)}
        {entry('manual', 'Sideload .RH3', <FolderOpenGlyph />)}
      </nav>
      {props.repositories.length > 0 && (
        <div className="ext-feeds">
          <div className="ext-feeds-head">
            <span>Active Feeds</span>
            {props.loadingRepositories && <SpinnerGlyph size={12} />}
            <button type="button" className="ext-icon-btn" title="Add new repository feed" onClick={props.onAdd}>
              <PlusGlyph size={13} />
            </button>
          </div>
          {props.repositories.map((repo) => {
            const count = props.repositoryCounts[repo.url] ?? 0;
            return (
              <button
                key={repo.url}
                type="button"
                className={`ext-feed${props.selectedUrl === repo.url ? ' is-active' : ''}`}
                title={repo.name}
                onClick={() => props.onSelectRepository(repo)}
              >
                <LayersGlyph size={13} />
                <span className="ext-nav-label">{firstWord(repo.name)}</span>
                {count > 0 && <span className="ext-count">{count}</span>}
              </button>
            );
          })}
        </div>
      )}
      <button type="button" className="ext-btn ext-btn-ghost ext-sidebar-add" onClick={props.onAdd}>
        <PlusGlyph size={13} /> Add Repository
      </button>
      <div className="ext-sidebar-foot">
        <div>Engine: Reelharbour 3</div>
        <div>Desktop: 6.0.1-desktop</div>
        <div className="ext-online">Provider Hub Online</div>
      </div>
    </aside>
  );
}

export function MessageBar({ message, onClose }: { message: string | null; onClose: () => void }) {
  if (!message) return null;
  return (
    <div className="ext-message" role="status">
      <span>{message}</span>
      <button type="button" className="ext-icon-btn" aria-label="Dismiss" onClick={onClose}>
        <CloseGlyph size={14} />
      </button>
    </div>
  );
}

// ── Repository view ──

export interface RepositoryViewProps extends PluginFilterProps {
  repository: RepositoryRecord;
  listing: readonly PluginManifest[];
  shown: readonly PluginManifest[];
  search: string;
  fetching: boolean;
  installAllProgress: { current: number; total: number } | null;
  installingAll: boolean;
  ctx: PluginListContext;
  onBack: () => void;
  onRefresh: () => void;
  onInstallAll: () => void;
  onSearch: (value: string) => void;
}

export function RepositoryView(props: RepositoryViewProps) {
  const { repository, listing } = props;
  return (
    <section className="ext-section">
      <button type="button" className="ext-link" onClick={props.onBack}>
        <ArrowLeftGlyph size={14} /> Back to Repositories
      </button>
      <div className="ext-section-head">
        <div>
          <h1 className="ext-title">{repository.name}</h1>
          <div className="ext-muted ext-address">{repository.url}</div>
        </div>
        <div className="ext-head-actions">
          <button type="button" className="ext-btn ext-btn-ghost" disabled={props.fetching} onClick={props.onRefresh}>
            <RefreshGlyph size={14} className={props.fetching ? 'ext-spin' : undefined} /> Refresh
          </button>
          <button
            type="button"
            className="ext-btn ext-btn-primary"
            disabled={props.installingAll || listing.length === 0}
            onClick={props.onInstallAll}
          >
            {texts.installAll(listing.length, props.installingAll ? props.installAllProgress : null)}
          </button>
        </div>
      </div>
      <SearchField value={props.search} placeholder={`Search ${repository.name} extensions...`} onChange={props.onSearch} />
      <PluginFilters {...props} />
      <div className="ext-muted">
        Showing {props.shown.length} of {listing.length} extensions
      </div>
      {props.shown.length > 0 ? (
        <PluginGrid plugins={props.shown} ctx={props.ctx} />
      ) : (
        <div className="ext-empty">No extensions match your filter criteria.</div>
      )}
    </section>
  );
}

// ── Discover section ──

function CatalogueIcon({ entry }: { entry: CatalogueEntry }) {
  const [failed, setFailed] = useState(false);
  return (
    <div className="ext-catalogue-icon" style={{ background: entry.iconBg }}>
      {entry.iconUrl && !failed ? <img src={entry.iconUrl} alt="" onError={() => setFailed(true)} /> : <span>{entry.icon || '📦'}</span>}
    </div>
  );
}

export interface CatalogueCardProps {
  entry: CatalogueEntry;
  added: boolean;
  expanded: boolean;
  adding: boolean;
  onToggleExpanded: () => void;
  onCopyShortcode: (code: string) => void;
  onBrowse: () => void;
  onAdd: () => void;
  onCopyManifest: () => void;
  onOpenUrl: (url: string) => void;
}

export function CatalogueCard(props: CatalogueCardProps) {
  const { entry, expanded } = props;
  const plugins = expanded ? entry.plugins : entry.plugins.slice(0, 5);
  return (
    <div className="ext-catalogue-card">
      <div className="ext-catalogue-head">
        <CatalogueIcon entry={entry} />
        <div>
          <div className="ext-catalogue-name">
            {entry.name}
            {props.added && <span className="ext-tag ext-tag-installed"> ADDED</span>}
          </div>
          <span className="ext-badge">{entry.badge}</span>
        </div>
      </div>
      <p className="ext-catalogue-description">{entry.description}</p>
      <div className="ext-shortcodes">
        {entry.shortcodes.map((code) => (
          <button
            key={code}
            type="button"
            className="ext-shortcode"
            title={`Click to copy shortcode "${code}"`}
            onClick={() => props.onCopyShortcode(code)}
          >
            ⚡ {code}
          </button>
        ))}
      </div>
      <div className="ext-included">
        <div className="ext-included-title">Included Providers ({entry.plugins.length}):</div>
        <div className="ext-chips">
          {plugins.map((p) => (
            <span key={p.name} className={`ext-chip${p.featured ? ' is-featured' : ''}`}>
              {p.name}
            </span>
          ))}
          {entry.plugins.length > 5 && (
            <button type="button" className="ext-chip ext-chip-toggle" onClick={props.onToggleExpanded}>
              {expanded ? 'Show less' : `+${entry.plugins.length - 5} more`}
            </button>
          )}
        </div>
      </div>
      <div className="ext-catalogue-actions">
        {props.added ? (
          <button type="button" className="ext-btn ext-btn-ghost" onClick={props.onBrowse}>
            <LayersGlyph size={13} /> Browse Feed
          </button>
        ) : entry.directInstall === null ? (
          <span className="ext-unavailable" title={NOT_AVAILABLE_HINT}>
            {NOT_AVAILABLE_LABEL}
          </span>
        ) : (
          <button type="button" className="ext-btn ext-btn-primary" disabled={props.adding} onClick={props.onAdd}>
            <PlusGlyph size={13} /> Add Repository
          </button>
        )}
        {entry.directInstall !== null && (
          <button type="button" className="ext-btn ext-btn-icon" title="Copy direct repository manifest URL" onClick={props.onCopyManifest}>
            <CopyGlyph size={14} />
          </button>
        )}
        {entry.webpage && (
          <button type="button" className="ext-btn ext-btn-icon" title="View on GitHub / Source" onClick={() => props.onOpenUrl(entry.webpage)}>
            <ExternalGlyph size={14} />
          </button>
        )}
        {entry.community && (
          <button
            type="button"
            className="ext-btn ext-btn-icon"
            title="Join Discord Community"
            onClick={() => props.onOpenUrl(entry.community!)}
          >
            <ChatGlyph size={14} />
          </button>
        )}
      </div>
    </div>
  );
}

export interface DiscoverSectionProps extends PluginFilterProps {
  tab: 'repos' | 'extensions';
  syncing: boolean;
  adding: boolean;
  catalogueSize: number;
  catalogueShown: readonly CatalogueEntry[];
  catalogueSearch: string;
  category: string;
  expanded: ReadonlySet<string>;
  isAdded: (entry: CatalogueEntry) => boolean;
  providersCount: number;
  providersShown: readonly PluginManifest[];
  providerSearch: string;
  figures: LibraryFigures;
  ctx: PluginListContext;
  onTab: (tab: 'repos' | 'extensions') => void;
  onSync: () => void;
  onAdd: () => void;
  onCatalogueSearch: (value: string) => void;
  onCategory: (id: string) => void;
  onToggleExpanded: (id: string) => void;
  onCopyShortcode: (code: string) => void;
  onBrowseEntry: (entry: CatalogueEntry) => void;
  onAddEntry: (entry: CatalogueEntry) => void;
  onCopyManifest: (entry: CatalogueEntry) => void;
  onOpenUrl: (url: string) => void;
  onProviderSearch: (value: string) => void;
  onOpenInstalled: () => void;
}

export function DiscoverSection(props: DiscoverSectionProps) {
  return (
    <section className="ext-section">
      <div className="ext-section-head">
        <div>
          <h1 className="ext-title">Discover Repositories</h1>
          <p className="ext-muted">
            Verified Reelharbour repository feeds from <b>{CATALOGUE_SITE_NAME}</b> &amp; community sources.
          </p>
        </div>
        <div className="ext-head-actions">
          <button type="button" className="ext-btn ext-btn-ghost" title="Sync all active feeds" disabled={props.syncing} onClick={props.onSync}>
            <RefreshGlyph size={14} className={props.syncing ? 'ext-spin' : undefined} /> Sync Feeds
          </button>
          <button type="button" className="ext-btn ext-btn-primary" onClick={props.onAdd}>
            <PlusGlyph size={14} /> Add Repository
          </button>
        </div>
      </div>
      <div className="ext-tabs">
        <button type="button" className={`ext-tab${props.tab === 'repos' ? ' is-active' : ''}`} onClick={() => props.onTab('repos')}>
          All Repositories ({props.catalogueSize})
        </button>
        <button
          type="button"
          className={`ext-tab${props.tab === 'extensions' ? ' is-active' : ''}`}
          onClick={() => props.onTab('extensions')}
        >
          Browse Added Providers ({props.providersCount})
        </button>
      </div>
      {props.tab === 'repos' ? (
        <>
          <SearchField
            value={props.catalogueSearch}
            placeholder="Search 31 verified repositories, shortcodes (e.g. megarepo, bdix), or providers..."
            onChange={props.onCatalogueSearch}
          />
          <div className="ext-chip-row">
            {catalogueCategories.map((c) => (
              <button
                key={c.id}
                type="button"
                className={`ext-filter-chip${props.category === c.id ? ' is-active' : ''}`}
                onClick={() => props.onCategory(c.id)}
              >
                {c.label}
              </button>
            ))}
          </div>
          <div className="ext-muted">
            Showing {props.catalogueShown.length} of {props.catalogueSize} verified repositories
          </div>
          {props.catalogueShown.length === 0 ? (
            <div className="ext-empty">
              No repositories match "{props.catalogueSearch}". You can add custom repositories using the "Add Repository" button.
            </div>
          ) : (
            <div className="ext-catalogue-grid">
              {props.catalogueShown.map((entry) => (
                <CatalogueCard
                  key={entry.id}
                  entry={entry}
                  added={props.isAdded(entry)}
                  expanded={props.expanded.has(entry.id)}
                  adding={props.adding}
                  onToggleExpanded={() => props.onToggleExpanded(entry.id)}
                  onCopyShortcode={props.onCopyShortcode}
                  onBrowse={() => props.onBrowseEntry(entry)}
                  onAdd={() => props.onAddEntry(entry)}
                  onCopyManifest={() => props.onCopyManifest(entry)}
                  onOpenUrl={props.onOpenUrl}
                />
              ))}
            </div>
          )}
        </>
      ) : (
        <>
          <button type="button" className="ext-library" onClick={props.onOpenInstalled}>
            <div className="ext-library-title">Extension Library</div>
            <div className="ext-muted">
              {props.figures.installed} Installed · {props.figures.total} Available across registered feeds
            </div>
            <div className="ext-library-bar">
              <div className="ext-library-fill" style={{ width: `${Math.min(100, props.figures.percent)}%` }} />
            </div>
            <div className="ext-library-percent">{Math.round(props.figures.percent)}%</div>
          </button>
          <SearchField value={props.providerSearch} placeholder="Search all installed & available providers..." onChange={props.onProviderSearch} />
          <PluginFilters {...props} />
          <div className="ext-muted">
            Showing {props.providersShown.length} of {props.providersCount} extensions across your added feeds
          </div>
          {props.providersShown.length > 0 ? (
            <PluginGrid plugins={props.providersShown} ctx={props.ctx} />
          ) : (
            <div className="ext-empty">
              No extensions match your filters. Add more repositories from the "All Repositories" tab above.
            </div>
          )}
        </>
      )}
    </section>
  );
}

// ── Installed section ──

export interface InstalledSectionProps {
  installedCount: number;
  repositoryCount: number;
  shown: readonly PluginManifest[];
  filter: string;
  ctx: PluginListContext;
  onFilter: (value: string) => void;
  onUninstallAll: () => void;
  onDiscover: () => void;
}

export function InstalledSection(props: InstalledSectionProps) {
  return (
    <section className="ext-section">
      <div className="ext-section-head">
        <div>
          <h1 className="ext-title">Installed Extensions</h1>
          <p className="ext-muted">
            {props.installedCount} active provider plugins (.rh3) ready for streaming.
            {props.repositoryCount === 0 && props.installedCount > 0 && (
              <> (No active repositories — leftover extensions from deleted repositories)</>
            )}
          </p>
        </div>
        {props.installedCount > 0 && (
          <button type="button" className="ext-btn ext-btn-danger" onClick={props.onUninstallAll}>
            <TrashGlyph size={14} /> Uninstall All
          </button>
        )}
      </div>
      <SearchField value={props.filter} placeholder="Filter installed extensions..." onChange={props.onFilter} />
      {props.shown.length > 0 ? (
        <PluginGrid plugins={props.shown} ctx={props.ctx} allInstalled />
      ) : (
        <div className="ext-empty ext-empty-block">
          <h3>No Extensions Installed</h3>
          <p>Browse available repositories to install domestic and international streaming providers.</p>
          <button type="button" className="ext-btn ext-btn-primary" onClick={props.onDiscover}>
            <CompassGlyph size={14} /> Discover Repositories
          </button>
        </div>
      )}
    </section>
  );
}

// ── My Added Feeds ──

export interface FeedsSectionProps {
  repositories: readonly RepositoryRecord[];
  cachedCounts: Readonly<Record<string, number | undefined>>;
  installedCount: number;
  onSelect: (repository: RepositoryRecord) => void;
  onCopyLink: (repository: RepositoryRecord) => void;
  onDelete: (repository: RepositoryRecord) => void;
  onCleanAll: () => void;
  onAdd: () => void;
  onCleanLeftovers: () => void;
  onDiscover: () => void;
}

export function FeedsSection(props: FeedsSectionProps) {
  const { repositories, installedCount } = props;
  return (
    <section className="ext-section">
      <div className="ext-section-head">
        <div>
          <h1 className="ext-title">My Added Feeds</h1>
          <p className="ext-muted">Manage your active Reelharbour repository subscriptions and manifest feeds.</p>
        </div>
        <div className="ext-head-actions">
          {repositories.length > 0 && (
            <button type="button" className="ext-btn ext-btn-danger" onClick={props.onCleanAll}>
              <TrashGlyph size={14} /> Clean All
            </button>
          )}
          <button type="button" className="ext-btn ext-btn-primary" onClick={props.onAdd}>
            <PlusGlyph size={14} /> Add Repository
          </button>
        </div>
      </div>
      {repositories.length === 0 && installedCount > 0 && (
        <div className="ext-warning">
          <WarningGlyph size={18} />
          <div>
            <div className="ext-warning-title">{texts.leftoverTitle(installedCount)}</div>
            <div>{texts.leftoverBody(installedCount)}</div>
          </div>
          <button type="button" className="ext-btn ext-btn-danger" onClick={props.onCleanLeftovers}>
            Clean Up All Extensions
          </button>
        </div>
      )}
      {repositories.length === 0 ? (
        <div className="ext-empty ext-empty-block">
          <h3>No Repositories Added</h3>
          <p>Add a repository feed URL or pick from the 31+ verified community repositories in the Discover tab.</p>
          <div className="ext-head-actions">
            <button type="button" className="ext-btn ext-btn-primary" onClick={props.onDiscover}>
              <CompassGlyph size={14} /> Discover Repositories
            </button>
            <button type="button" className="ext-btn ext-btn-ghost" onClick={props.onAdd}>
              <PlusGlyph size={14} /> Custom URL
            </button>
          </div>
        </div>
      ) : (
        <div className="ext-feed-list">
          {repositories.map((repo) => (
            <div key={repo.url} className="ext-feed-card" onClick={() => props.onSelect(repo)}>
              <ServerGlyph size={20} />
              <div className="ext-feed-body">
                <div className="ext-feed-name">
                  {repo.name} <span className="ext-muted">{texts.repositoryExtensions(props.cachedCounts[repo.url], repo.plugin_count)}</span>
                  <span className="ext-tag ext-tag-active">ACTIVE</span>
                </div>
                <div className="ext-muted ext-address">{repo.url}</div>
              </div>
              <div className="ext-feed-actions" onClick={(e) => e.stopPropagation()}>
                <button type="button" className="ext-btn ext-btn-ghost" onClick={() => props.onSelect(repo)}>
                  <LayersGlyph size={13} /> Browse
                </button>
                <button type="button" className="ext-btn ext-btn-icon" title="Copy shareable link" onClick={() => props.onCopyLink(repo)}>
                  <ShareGlyph size={14} />
                </button>
                <button type="button" className="ext-btn ext-btn-icon ext-btn-danger" title="Delete repository" onClick={() => props.onDelete(repo)}>
                  <TrashGlyph size={14} />
                </button>
              </div>
            </div>
          ))}
        </div>
      )}
    </section>
  );
}

// ── Sideload ──

export interface SideloadSectionProps {
  localPath: string;
  directName: string;
  directAddress: string;
  onLocalPath: (value: string) => void;
  onDirectName: (value: string) => void;
  onDirectAddress: (value: string) => void;
  onInstallFile: () => void;
  onInstallDirect: () => void;
}

export function SideloadSection(props: SideloadSectionProps) {
  return (
    <section className="ext-section">
      <h1 className="ext-title">Sideload Extensions</h1>
      <p className="ext-muted">Install local .rh3 plugin packages or download directly from custom URLs.</p>
      <div className="ext-sideload">
        <div className="ext-sideload-block">
          <h3>Install Local File (.rh3)</h3>
          <p className="ext-muted">Enter the absolute path to your downloaded Reelharbour extension .rh3 file.</p>
          <div className="ext-field-row">
            <input
              className="ext-input"
              value={props.localPath}
              placeholder="/home/you/Downloads/StreamVault.rh3"
              onChange={(e) => props.onLocalPath(e.target.value)}
            />
            <button type="button" className="ext-btn ext-btn-primary" onClick={props.onInstallFile}>
              Install
            </button>
          </div>
        </div>
        <div className="ext-sideload-block">
          <h3>Install from Direct URL</h3>
          <p className="ext-muted">Provide a direct HTTP download link to a .rh3 extension bundle.</p>
          <input
            className="ext-input"
            value={props.directName}
            placeholder="Extension name (optional)"
            onChange={(e) => props.onDirectName(e.target.value)}
          />
          <div className="ext-field-row">
            <input
              className="ext-input"
              value={props.directAddress}
              placeholder="https://example.com/builds/StreamVault.rh3"
              onChange={(e) => props.onDirectAddress(e.target.value)}
            />
            <button type="button" className="ext-btn ext-btn-primary" onClick={props.onInstallDirect}>
              Install
            </button>
          </div>
        </div>
      </div>
    </section>
  );
}
