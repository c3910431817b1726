// What the extensions screen does with the back end: loading, fetching listings, adding,
// deleting and syncing repositories, installing and uninstalling extensions. The actions read
// and write the screen's state through a small store, and reach the user and the back end
// through an environment, so the screen supplies React state and the page's dialogs.

import type { Commands } from '../../lib/commands';
import type { PluginManifest, RepositoryRecord } from '../../lib/records';
import type { CatalogueEntry } from './catalogue';
import {
  directInstallManifest,
  installAllCandidates,
  resolveRepositoryInput,
  texts,
  type ListingCache,
  type Section,
} from './pluginsLogic';

export type CallFn = <K extends keyof Commands>(cmd: K, args: Commands[K]['args']) => Promise<Commands[K]['result']>;

export interface PluginEnv {
  call: CallFn;
  confirm: (question: string) => boolean;
  alert: (text: string) => void;
  logError: (text: string, error: unknown) => void;
  onExtensionsChanged: () => void;
}

export type BusyFlag = 'loadingRepositories' | 'fetching' | 'syncing' | 'adding' | 'installingAll';

export interface PluginStore {
  repositories(): readonly RepositoryRecord[];
  setRepositories(list: RepositoryRecord[]): void;
  installed(): readonly PluginManifest[];
  setInstalled(list: PluginManifest[]): void;
  cache(): ListingCache;
  setCache(cache: ListingCache): void;
  selected(): RepositoryRecord | null;
  setSelected(repository: RepositoryRecord | null): void;
  setBusy(flag: BusyFlag, on: boolean): void;
  setInstallingId(id: string | null): void;
  setInstallAllProgress(progress: { current: number; total: number } | null): void;
  setStatus(message: string | null): void;
  setSection(section: Section): void;
  /** Closes the add dialog and empties its fields. */
  resetAddDialog(): void;
  clearLocalPath(): void;
  clearDirectFields(): void;
}

export const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

export function createPluginActions(env: PluginEnv, store: PluginStore, catalogue: readonly CatalogueEntry[]) {
  const { call } = env;

  async function loadRepositories(): Promise<void> {
    store.setBusy('loadingRepositories', true);
    try {
      store.setRepositories(await call('get_repositories', {}));
    } catch (e) {
      env.logError('Failed to load repositories:', e);
    } finally {
      store.setBusy('loadingRepositories', false);
    }
  }

  async function loadInstalled(): Promise<void> {
    try {
      store.setInstalled(await call('list_installed_plugins', {}));
    } catch (e) {
      env.logError('Failed to list installed plugins:', e);
    }
  }

  async function fetchListing(address: string, force: boolean): Promise<PluginManifest[]> {
    const cached = store.cache()[address];
    if (!force && cached) return cached;
    store.setBusy('fetching', true);
    try {
      const manifest = await call('fetch_repository', { url: address });
      const plugins = manifest.plugins ?? [];
      store.setCache({ ...store.cache(), [address]: plugins });
      return plugins;
    } catch (e) {
      env.logError(`Failed to fetch repo ${address}:`, e);
      store.setStatus(`Failed to fetch repository: ${errorText(e)}`);
      return [];
    } finally {
      store.setBusy('fetching', false);
    }
  }

  async function addRepository(address: string, name: string | null | undefined): Promise<void> {
    const input = resolveRepositoryInput(address, name, catalogue);
    if (!input) return;
    if ('unavailable' in input) {
      env.alert(texts.notAvailable(input.unavailable));
      return;
    }
    store.setBusy('adding', true);
    store.setStatus(null);
    try {
      const record = await call('add_repository', input.name === undefined ? { url: input.url } : { url: input.url, name: input.name });
      // The add answers the listing it fetched. Cached before the list is reloaded, it spares the
      // repository two more requests: the forced fetch, and the first feed's fetch that the new
      // list starts.
      if (Array.isArray(record.plugins)) store.setCache({ ...store.cache(), [record.url]: record.plugins });
      await loadRepositories();
      if (!Array.isArray(record.plugins)) await fetchListing(record.url, true);
      store.setStatus(texts.added(record.name));
      store.resetAddDialog();
      env.onExtensionsChanged();
    } catch (e) {
      env.logError('Failed to add repository:', e);
      env.alert(`Could not add repository: ${errorText(e)}`);
    } finally {
      store.setBusy('adding', false);
    }
  }

  async function deleteRepository(repository: RepositoryRecord): Promise<void> {
    if (!env.confirm(texts.confirmDelete(repository.name))) return;
    try {
      await call('delete_repository', { url: repository.url, deletePlugins: true });
      if (store.selected()?.url === repository.url) store.setSelected(null);
      await Promise.all([loadRepositories(), loadInstalled()]);
      store.setStatus(texts.removed(repository.name));
      env.onExtensionsChanged();
    } catch (e) {
      env.logError('Failed to delete repository:', e);
      env.alert(`Error deleting repository: ${errorText(e)}`);
    }
  }

  async function cleanAll(): Promise<void> {
    const n = store.repositories().length;
    if (n === 0 || !env.confirm(texts.confirmCleanAll(n))) return;
    try {
      await call('delete_all_repositories', { deletePlugins: true });
      store.setSelected(null);
      await Promise.all([loadRepositories(), loadInstalled()]);
      store.setStatus('All repositories and extensions removed.');
      env.onExtensionsChanged();
    } catch (e) {
      env.logError('Failed to remove all repositories:', e);
      env.alert(`Error removing repositories: ${errorText(e)}`);
    }
  }

  async function syncFeeds(): Promise<void> {
    store.setBusy('syncing', true);
    store.setStatus('Refreshing all repositories...');
    try {
      const records = await call('sync_repositories', {});
      store.setRepositories(records);
      for (const record of records) await fetchListing(record.url, true);
      store.setStatus(texts.synced(records.length));
      env.onExtensionsChanged();
    } catch (e) {
      env.logError('Sync all error:', e);
      store.setStatus(`Error syncing repositories: ${errorText(e)}`);
    } finally {
      store.setBusy('syncing', false);
    }
  }

  async function installOne(plugin: PluginManifest): Promise<void> {
    store.setInstallingId(plugin.id);
    try {
      await call('install_plugin', { manifest: plugin });
      await loadInstalled();
      env.onExtensionsChanged();
      store.setStatus(texts.installed(plugin.name));
    } catch (e) {
      env.logError('Install plugin error:', e);
      env.alert(`Installation error: ${errorText(e)}`);
    } finally {
      store.setInstallingId(null);
    }
  }

  async function installAll(): Promise<void> {
    const selected = store.selected();
    if (!selected) return;
    const candidates = installAllCandidates(store.cache()[selected.url] ?? [], store.installed());
    if (candidates.length === 0) {
      env.alert('All extensions in this repository are already installed!');
      return;
    }
    if (!env.confirm(texts.confirmInstallAll(candidates.length))) return;
    store.setBusy('installingAll', true);
    store.setInstallAllProgress({ current: 0, total: candidates.length });
    store.setStatus(texts.downloadingAll(candidates.length));
    try {
      const count = await call('install_all_plugins', { plugins: candidates });
      await loadInstalled();
      env.onExtensionsChanged();
      store.setStatus(texts.installedAll(count));
    } catch (e) {
      env.logError('Install all error:', e);
      store.setStatus(`Batch install error: ${errorText(e)}`);
    } finally {
      store.setBusy('installingAll', false);
      store.setInstallAllProgress(null);
    }
  }

  async function uninstallOne(plugin: PluginManifest): Promise<void> {
    if (!env.confirm(texts.confirmUninstall(plugin.name))) return;
    try {
      await call('delete_plugin', { name: plugin.name });
      await loadInstalled();
      env.onExtensionsChanged();
      store.setStatus(texts.uninstalled(plugin.name));
    } catch (e) {
      env.logError('Delete plugin error:', e);
      env.alert(`Uninstall failed: ${errorText(e)}`);
    }
  }

  /** Uninstalls every extension; `leftovers` words it for "My Added Feeds" with no feed left. */
  async function uninstallAll(leftovers: boolean): Promise<void> {
    const n = store.installed().length;
    if (n === 0) return;
    if (!env.confirm(leftovers ? texts.confirmUninstallLeftovers(n) : texts.confirmUninstallAll(n))) return;
    try {
      await call('uninstall_all_plugins', {});
      await loadInstalled();
      env.onExtensionsChanged();
      store.setStatus(leftovers ? 'All leftover extensions successfully uninstalled.' : 'All extensions uninstalled successfully.');
    } catch (e) {
      const failure = leftovers ? 'Failed to uninstall leftover extensions' : 'Failed to uninstall all extensions';
      env.logError(`${failure}:`, e);
      env.alert(leftovers ? `Failed to uninstall leftover extensions: ${errorText(e)}` : `Error uninstalling extensions: ${errorText(e)}`);
    }
  }

  async function installFromFile(typedPath: string): Promise<void> {
    const path = typedPath.trim();
    if (!path) return;
    try {
      await call('install_plugin_from_file', { filePath: path });
      await loadInstalled();
      env.onExtensionsChanged();
      store.setStatus(texts.installedFromFile(typedPath));
      store.clearLocalPath();
      store.setSection('installed');
    } catch (e) {
      env.logError('Install from file failed:', e);
      env.alert(`Install from file failed: ${errorText(e)}`);
    }
  }

  async function installDirect(address: string, nameField: string): Promise<void> {
    const manifest = directInstallManifest(address, nameField);
    if (!manifest) return;
    try {
      await call('install_plugin', { manifest });
      await loadInstalled();
      env.onExtensionsChanged();
      store.setStatus(texts.installedCustom(manifest.name));
      store.clearDirectFields();
      store.setSection('installed');
    } catch (e) {
      env.logError('Install failed:', e);
      env.alert(`Install failed: ${errorText(e)}`);
    }
  }

  return {
    loadRepositories,
    loadInstalled,
    fetchListing,
    addRepository,
    deleteRepository,
    cleanAll,
    syncFeeds,
    installOne,
    installAll,
    uninstallOne,
    uninstallAll,
    installFromFile,
    installDirect,
  };
}

export type PluginActions = ReturnType<typeof createPluginActions>;
