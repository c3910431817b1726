// The "Addons" tab: plugin repositories (add, remove, sync, browse), the extensions they list,
// installing and uninstalling extensions one by one or all at once, sideloading a package
// from a local file or a direct address, and the built-in catalogue of known feeds. The back
// end does the real work; this screen keeps a per-address cache of fetched listings and the
// user's local votes.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { call } from '../../lib/commands';
import { openUrl } from '../../lib/bridge';
import { usageEvents } from '../../lib/analytics';
import type { PluginManifest, RepositoryRecord } from '../../lib/records';
import { repositoryCatalogue, type CatalogueEntry } from './catalogue';
import { createPluginActions, type BusyFlag } from './pluginActions';
import {
  allProviders,
  filterCatalogue,
  filterInstalled,
  filterPlugins,
  findAddedRepository,
  isInstalledName,
  isRepositoryAdded,
  languageList,
  libraryFigures,
  parsePastedRepository,
  readVotes,
  repositoryCount,
  shareableLink,
  texts,
  toggleVote,
  writeVotes,
  type DiscoverTab,
  type ListingCache,
  type Section,
  type VoteStorage,
  type Votes,
} from './pluginsLogic';
import { AddRepositoryDialog } from './AddRepositoryDialog';
import { PluginDetail } from './PluginDetail';
import {
  DiscoverSection,
  FeedsSection,
  InstalledSection,
  MessageBar,
  RepositoryView,
  SideloadSection,
  Sidebar,
  type PluginListContext,
} from './PluginsViews';
import './plugins.css';

export interface PluginsScreenProps {
  /** Called after every successful change of repositories or installed extensions. */
  onExtensionsChanged: () => void;
  /** Called with an extension's name to browse it on the home board. */
  onSelectExtension?: (name: string) => void;
}

const CLIPBOARD_MESSAGE_MS = 3000;

function pageStorage(): VoteStorage | null {
  try {
    return typeof window !== 'undefined' ? window.localStorage : null;
  } catch {
    return null;
  }
}

/** Opens an outside page with the system's opener, else in a new browser window. */
function openOutside(url: string): void {
  openUrl(url).catch(() => {
    // Only web addresses may fall back to a browser window: a feed's address comes from the
    // feed itself and must not run script in this page.
    if (/^https?:\/\//i.test(url) && typeof window !== 'undefined') window.open(url, '_blank', 'noopener');
  });
}

function confirmed(question: string): boolean {
  return typeof window !== 'undefined' && window.confirm(question);
}

function alertUser(text: string): void {
  if (typeof window !== 'undefined') window.alert(text);
}

/** State whose current value the actions can read between renders. */
function useLiveState<T>(initial: T): [T, () => T, (value: T) => void] {
  const [value, setValue] = useState(initial);
  const ref = useRef(initial);
  const get = useCallback(() => ref.current, []);
  const set = useCallback((next: T) => {
    ref.current = next;
    setValue(next);
  }, []);
  return [value, get, set];
}

export function PluginsScreen({ onExtensionsChanged, onSelectExtension }: PluginsScreenProps) {
  const [section, setSection] = useState<Section>('discover');
  const [discoverTab, setDiscoverTab] = useState<DiscoverTab>('repos');
  const [selected, getSelected, setSelected] = useLiveState<RepositoryRecord | null>(null);
  const [repositories, getRepositories, setRepositories] = useLiveState<RepositoryRecord[]>([]);
  const [installed, getInstalled, setInstalled] = useLiveState<PluginManifest[]>([]);
  const [cache, getCache, setCache] = useLiveState<ListingCache>({});

  const [busy, setBusyFlags] = useState<Record<BusyFlag, boolean>>({
    loadingRepositories: false,
    fetching: false,
    syncing: false,
    adding: false,
    installingAll: false,
  });
  const [installingId, setInstallingId] = useState<string | null>(null);
  const [installAllProgress, setInstallAllProgress] = useState<{ current: number; total: number } | null>(null);

  const [status, setStatus] = useState<string | null>(null);
  const [clipboardMessage, setClipboardMessage] = useState<string | null>(null);
  const clipboardTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const [catalogueSearch, setCatalogueSearch] = useState('');
  const [providerSearch, setProviderSearch] = useState('');
  const [repositorySearch, setRepositorySearch] = useState('');
  const [installedFilter, setInstalledFilter] = useState('');
  const [addAddress, setAddAddress] = useState('');
  const [addName, setAddName] = useState('');
  const [directAddress, setDirectAddress] = useState('');
  const [directName, setDirectName] = useState('');
  const [localPath, setLocalPath] = useState('');
  const [category, setCategory] = useState('all');
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(new Set());
  const [typeFilter, setTypeFilter] = useState('All');
  const [languageFilter, setLanguageFilter] = useState('All');

  const [addOpen, setAddOpen] = useState(false);
  const [detail, setDetail] = useState<PluginManifest | null>(null);
  const [votes, setVotes] = useState<Votes>(() => readVotes(pageStorage()));

  // The frame may pass a new callback on each render; the actions always call the latest.
  const changed = useRef(onExtensionsChanged);
  changed.current = onExtensionsChanged;

  const actions = useMemo(
    () =>
      createPluginActions(
        {
          call,
          confirm: confirmed,
          alert: alertUser,
          logError: (text, error) => console.error(text, error),
          onExtensionsChanged: () => changed.current(),
        },
        {
          repositories: getRepositories,
          setRepositories,
          installed: getInstalled,
          setInstalled,
          cache: getCache,
          setCache,
          selected: getSelected,
          setSelected,
          setBusy: (flag, on) => setBusyFlags((current) => ({ ...current, [flag]: on })),
          setInstallingId,
          setInstallAllProgress,
          setStatus,
          setSection: (next) => {
            setSection(next);
            setSelected(null);
          },
          resetAddDialog: () => {
            setAddOpen(false);
            setAddAddress('');
            setAddName('');
          },
          clearLocalPath: () => setLocalPath(''),
          clearDirectFields: () => {
            setDirectAddress('');
            setDirectName('');
          },
        },
        repositoryCatalogue,
      ),
    [getCache, getInstalled, getRepositories, getSelected, setCache, setInstalled, setRepositories, setSelected],
  );

  useEffect(() => {
    void actions.loadRepositories();
    void actions.loadInstalled();
  }, [actions]);

  useEffect(() => {
    if (repositories.length > 0) void actions.fetchListing(repositories[0].url, false);
  }, [repositories, actions]);

  useEffect(() => {
    usageEvents.pluginsView(section, discoverTab);
  }, [section, discoverTab]);

  useEffect(
    () => () => {
      if (clipboardTimer.current) clearTimeout(clipboardTimer.current);
    },
    [],
  );

  // ── Navigation ──

  const chooseSection = useCallback(
    (next: Section) => {
      setSection(next);
      setSelected(null);
      setTypeFilter('All');
      setLanguageFilter('All');
    },
    [setSelected],
  );

  const selectRepository = useCallback(
    (repository: RepositoryRecord) => {
      setSelected(repository);
      setTypeFilter('All');
      setLanguageFilter('All');
      setRepositorySearch('');
      void actions.fetchListing(repository.url, false);
    },
    [actions, setSelected],
  );

  // ── Clipboard ──

  const copy = useCallback(async (text: string, message: string) => {
    try {
      await navigator.clipboard.writeText(text);
    } catch (e) {
      console.error('Failed to copy to clipboard:', e);
      return;
    }
    setClipboardMessage(message);
    if (clipboardTimer.current) clearTimeout(clipboardTimer.current);
    clipboardTimer.current = setTimeout(() => setClipboardMessage(null), CLIPBOARD_MESSAGE_MS);
  }, []);

  const paste = useCallback(async () => {
    try {
      const parsed = parsePastedRepository(await navigator.clipboard.readText());
      if (parsed.name !== undefined) setAddName(parsed.name);
      setAddAddress(parsed.url);
    } catch {
      // Nothing to paste, or no permission: the fields stay as they are.
    }
  }, []);

  const vote = useCallback((name: string) => {
    setVotes((current) => {
      const next = toggleVote(current, name);
      writeVotes(pageStorage(), next);
      return next;
    });
  }, []);

  // ── Derived lists ──

  const providers = useMemo(() => allProviders(cache), [cache]);
  const figures = libraryFigures(providers.length, installed.length);
  const catalogueShown = useMemo(() => filterCatalogue(repositoryCatalogue, category, catalogueSearch), [category, catalogueSearch]);
  const listing = selected ? cache[selected.url] ?? [] : [];
  const listingShown = useMemo(
    () => filterPlugins(listing, repositorySearch, typeFilter, languageFilter),
    [listing, repositorySearch, typeFilter, languageFilter],
  );
  const providersShown = useMemo(
    () => filterPlugins(providers, providerSearch, typeFilter, languageFilter),
    [providers, providerSearch, typeFilter, languageFilter],
  );
  const installedShown = useMemo(() => filterInstalled(installed, installedFilter), [installed, installedFilter]);
  const repositoryCounts = useMemo(() => {
    const out: Record<string, number> = {};
    for (const repo of repositories) out[repo.url] = repositoryCount(repo, cache);
    return out;
  }, [repositories, cache]);
  const cachedCounts = useMemo(() => {
    const out: Record<string, number | undefined> = {};
    for (const repo of repositories) out[repo.url] = cache[repo.url]?.length;
    return out;
  }, [repositories, cache]);

  const ctx: PluginListContext = {
    installed,
    installingId,
    votes,
    onInstall: (p) => void actions.installOne(p),
    onDelete: (p) => void actions.uninstallOne(p),
    onSelectExtension,
    onOpenDetail: setDetail,
    onVote: vote,
  };
  const filterProps = {
    languageFilter,
    typeFilter,
    onLanguageFilter: setLanguageFilter,
    onTypeFilter: setTypeFilter,
  };
  const openAdd = () => setAddOpen(true);

  let main;
  if (selected) {
    main = (
      <RepositoryView
        {...filterProps}
        languages={languageList(listing)}
        repository={selected}
        listing={listing}
        shown={listingShown}
        search={repositorySearch}
        fetching={busy.fetching}
        installingAll={busy.installingAll}
        installAllProgress={installAllProgress}
        ctx={ctx}
        onBack={() => setSelected(null)}
        onRefresh={() => void actions.fetchListing(selected.url, true)}
        onInstallAll={() => void actions.installAll()}
        onSearch={setRepositorySearch}
      />
    );
  } else if (section === 'discover') {
    main = (
      <DiscoverSection
        {...filterProps}
        languages={languageList(providers)}
        tab={discoverTab}
        syncing={busy.syncing}
        adding={busy.adding}
        catalogueSize={repositoryCatalogue.length}
        catalogueShown={catalogueShown}
        catalogueSearch={catalogueSearch}
        category={category}
        expanded={expanded}
        isAdded={(entry: CatalogueEntry) => isRepositoryAdded(repositories, entry.directInstall ?? '', entry.name)}
        providersCount={providers.length}
        providersShown={providersShown}
        providerSearch={providerSearch}
        figures={figures}
        ctx={ctx}
        onTab={setDiscoverTab}
        onSync={() => void actions.syncFeeds()}
        onAdd={openAdd}
        onCatalogueSearch={setCatalogueSearch}
        onCategory={setCategory}
        onToggleExpanded={(id) =>
          setExpanded((current) => {
            const next = new Set(current);
            if (!next.delete(id)) next.add(id);
            return next;
          })
        }
        onCopyShortcode={(code) => void copy(code, texts.copiedShortcode(code))}
        onBrowseEntry={(entry) => {
          const repo = findAddedRepository(repositories, entry);
          if (repo) selectRepository(repo);
        }}
        onAddEntry={(entry) => {
          if (entry.directInstall) void actions.addRepository(entry.directInstall, entry.name);
        }}
        onCopyManifest={(entry) => {
          if (entry.directInstall) void copy(entry.directInstall, texts.copiedManifest(entry.name));
        }}
        onOpenUrl={openOutside}
        onProviderSearch={setProviderSearch}
        onOpenInstalled={() => chooseSection('installed')}
      />
    );
  } else if (section === 'installed') {
    main = (
      <InstalledSection
        installedCount={installed.length}
        repositoryCount={repositories.length}
        shown={installedShown}
        filter={installedFilter}
        ctx={ctx}
        onFilter={setInstalledFilter}
        onUninstallAll={() => void actions.uninstallAll(false)}
        onDiscover={() => chooseSection('discover')}
      />
    );
  } else if (section === 'repositories') {
    main = (
      <FeedsSection
        repositories={repositories}
        cachedCounts={cachedCounts}
        installedCount={installed.length}
        onSelect={selectRepository}
        onCopyLink={(repo) => void copy(shareableLink(repo), texts.copiedLink(repo.name))}
        onDelete={(repo) => void actions.deleteRepository(repo)}
        onCleanAll={() => void actions.cleanAll()}
        onAdd={openAdd}
        onCleanLeftovers={() => void actions.uninstallAll(true)}
        onDiscover={() => chooseSection('discover')}
      />
    );
  } else {
    main = (
      <SideloadSection
        localPath={localPath}
        directName={directName}
        directAddress={directAddress}
        onLocalPath={setLocalPath}
        onDirectName={setDirectName}
        onDirectAddress={setDirectAddress}
        onInstallFile={() => void actions.installFromFile(localPath)}
        onInstallDirect={() => void actions.installDirect(directAddress, directName)}
      />
    );
  }

  return (
    <div className="ext-screen">
      <Sidebar
        section={section}
        selectedUrl={selected?.url ?? null}
        catalogueCount={repositoryCatalogue.length}
        installedCount={installed.length}
        repositories={repositories}
        repositoryCounts={repositoryCounts}
        loadingRepositories={busy.loadingRepositories}
        onSection={chooseSection}
        onSelectRepository={(repo) => {
          selectRepository(repo);
          setSection('repositories');
        }}
        onAdd={openAdd}
      />
      <main className="ext-main">
        <MessageBar
          message={clipboardMessage ?? status}
          onClose={() => {
            setClipboardMessage(null);
            setStatus(null);
          }}
        />
        {main}
      </main>
      {addOpen && (
        <AddRepositoryDialog
          presets={repositoryCatalogue}
          name={addName}
          address={addAddress}
          adding={busy.adding}
          onNameChange={setAddName}
          onAddressChange={setAddAddress}
          onPaste={() => void paste()}
          onSubmit={() => void actions.addRepository(addAddress, addName)}
          onClose={() => setAddOpen(false)}
        />
      )}
      {detail && (
        <PluginDetail
          plugin={detail}
          isInstalled={isInstalledName(installed, detail.name)}
          installing={installingId !== null && installingId === detail.id}
          onInstall={(p) => void actions.installOne(p)}
          onUninstall={(p) => void actions.uninstallOne(p)}
          onSelectExtension={onSelectExtension}
          onOpenUrl={openOutside}
          onClose={() => setDetail(null)}
        />
      )}
    </div>
  );
}

export default PluginsScreen;
