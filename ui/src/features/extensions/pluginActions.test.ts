import { describe, expect, it } from 'vitest';
import type { Commands } from '../../lib/commands';
import type { PluginManifest, RepositoryRecord } from '../../lib/records';
import { createPluginActions, type CallFn, type PluginStore } from './pluginActions';
import type { ListingCache, Section } from './pluginsLogic';
import { plugin, repository, smallCatalogue } from './testFixtures';

const catalogue = smallCatalogue();

type Handler = (args: Record<string, unknown>) => unknown;

/** A screen driven by its actions: an in-memory store, a scripted back end, recorded dialogs. */
function harness(handlers: Partial<Record<keyof Commands, Handler>>, confirmAnswer = true) {
  const calls: [string, Record<string, unknown>][] = [];
  const alerts: string[] = [];
  const questions: string[] = [];
  const logs: string[] = [];
  let changes = 0;
  const state = {
    repositories: [] as RepositoryRecord[],
    installed: [] as PluginManifest[],
    cache: {} as ListingCache,
    selected: null as RepositoryRecord | null,
    status: null as string | null,
    section: 'discover' as Section,
    addDialogReset: 0,
    installingIds: [] as (string | null)[],
    progress: [] as ({ current: number; total: number } | null)[],
  };
  const call = (async (cmd: string, args: Record<string, unknown>) => {
    calls.push([cmd, args]);
    const handler = handlers[cmd as keyof Commands];
    if (!handler) throw new Error(`no handler for ${cmd}`);
    return handler(args);
  }) as CallFn;
  const store: PluginStore = {
    repositories: () => state.repositories,
    setRepositories: (l) => (state.repositories = l),
    installed: () => state.installed,
    setInstalled: (l) => (state.installed = l),
    cache: () => state.cache,
    setCache: (c) => (state.cache = c),
    selected: () => state.selected,
    setSelected: (r) => (state.selected = r),
    setBusy: () => {},
    setInstallingId: (id) => state.installingIds.push(id),
    setInstallAllProgress: (p) => state.progress.push(p),
    setStatus: (m) => (state.status = m),
    setSection: (s) => (state.section = s),
    resetAddDialog: () => state.addDialogReset++,
    clearLocalPath: () => {},
    clearDirectFields: () => {},
  };
  const actions = createPluginActions(
    {
      call,
      confirm: (q) => (questions.push(q), confirmAnswer),
      alert: (t) => alerts.push(t),
      logError: (t) => logs.push(t),
      onExtensionsChanged: () => changes++,
    },
    store,
    catalogue,
  );
  return { actions, state, calls, alerts, questions, logs, changes: () => changes };
}

const names = (calls: [string, unknown][]) => calls.map(([c]) => c);

describe('adding a repository', () => {
  it('turns a shortcode into the catalogue address and name, reloads, keeps the listing the add answered and reports', async () => {
    const mega = catalogue.find((e) => e.id === 'megarepo')!;
    const stored = repository({ name: mega.name, url: mega.directInstall! });
    const h = harness({
      add_repository: (a) => ({ ...stored, url: a.url as string, plugins: [plugin()] }),
      get_repositories: () => [stored],
      fetch_repository: () => ({ name: stored.name, url: stored.url, manifest_version: 1, plugins: [plugin(), plugin({ name: 'Other' })] }),
    });
    await h.actions.addRepository(' MEGAREPO ', '');
    expect(h.calls[0]).toEqual(['add_repository', { url: mega.directInstall, name: mega.name }]);
    // The repository is not asked again: the add's own fetch is the only one. The repeated
    // requests of an add were the page's, so this is where a single fetch is held.
    expect(names(h.calls)).toEqual(['add_repository', 'get_repositories']);
    expect(h.state.cache[mega.directInstall!]).toHaveLength(1);
    expect(h.state.status).toBe(`Successfully added repository "${mega.name}"`);
    expect(h.state.addDialogReset).toBe(1);
    expect(h.changes()).toBe(1);
  });

  it('sends nothing for an entry this build has no feed for, and says so', async () => {
    const h = harness({});
    await h.actions.addRepository('bdix', '');
    expect(h.calls).toEqual([]);
    expect(h.alerts).toEqual([
      'The repository "BDIX Streams" is not available in this build: its feed address is not included. Add a repository by its address instead.',
    ]);
  });

  it('leaves the name out when none was given, and keeps the dialog open on failure', async () => {
    const h = harness({ add_repository: () => Promise.reject('Could not access repository at https://x.test: 404') });
    await h.actions.addRepository('https://x.test', '  ');
    expect(h.calls).toEqual([['add_repository', { url: 'https://x.test' }]]);
    expect(h.alerts).toEqual(['Could not add repository: Could not access repository at https://x.test: 404']);
    expect(h.logs).toEqual(['Failed to add repository:']);
    expect(h.state.addDialogReset).toBe(0);
    expect(h.changes()).toBe(0);
  });
});

describe('listings', () => {
  it('answers from the cache unless forced, and reports a failed fetch with an empty list', async () => {
    let fail = false;
    const h = harness({
      fetch_repository: () => (fail ? Promise.reject(new Error('timeout')) : { name: 'R', url: 'u', manifest_version: 1, plugins: [plugin()] }),
    });
    await h.actions.fetchListing('u', false);
    await h.actions.fetchListing('u', false);
    expect(h.calls).toHaveLength(1);
    fail = true;
    expect(await h.actions.fetchListing('u', true)).toEqual([]);
    expect(h.state.status).toBe('Failed to fetch repository: timeout');
    expect(h.state.cache.u).toHaveLength(1);
  });

  it('syncs, then refetches every listing in order', async () => {
    const repos = [repository({ url: 'a' }), repository({ url: 'b' })];
    const h = harness({
      sync_repositories: () => repos,
      fetch_repository: (a) => ({ name: 'R', url: a.url, manifest_version: 1, plugins: [] }),
    });
    h.state.cache = { a: [plugin()] };
    await h.actions.syncFeeds();
    expect(h.calls.map(([c, a]) => `${c}:${a.url ?? ''}`)).toEqual(['sync_repositories:', 'fetch_repository:a', 'fetch_repository:b']);
    expect(h.state.status).toBe('Successfully synced 2 repositories!');
    expect(h.changes()).toBe(1);
  });
});

describe('install all', () => {
  const repo = repository({ url: 'r' });
  it('only alerts when everything is installed already', async () => {
    const h = harness({});
    h.state.selected = repo;
    h.state.cache = { r: [plugin({ name: 'A' })] };
    h.state.installed = [plugin({ name: 'a' })];
    await h.actions.installAll();
    expect(h.alerts).toEqual(['All extensions in this repository are already installed!']);
    expect(h.calls).toEqual([]);
  });
  it('sends only the missing extensions after confirmation and reports the count', async () => {
    const h = harness({ install_all_plugins: (a) => (a.plugins as unknown[]).length, list_installed_plugins: () => [] });
    h.state.selected = repo;
    h.state.cache = { r: [plugin({ name: 'A' }), plugin({ name: 'B' }), plugin({ name: 'C' })] };
    h.state.installed = [plugin({ name: 'B' })];
    await h.actions.installAll();
    expect(h.questions).toEqual(['Download and install 2 extensions in parallel?']);
    expect((h.calls[0][1].plugins as PluginManifest[]).map((p) => p.name)).toEqual(['A', 'C']);
    expect(h.state.status).toBe('Successfully installed 2 extensions!');
    expect(h.state.progress).toEqual([{ current: 0, total: 2 }, null]);
  });
  it('reports a batch failure in the status and clears the progress', async () => {
    const h = harness({ install_all_plugins: () => Promise.reject('disk full') });
    h.state.selected = repo;
    h.state.cache = { r: [plugin({ name: 'A' })] };
    await h.actions.installAll();
    expect(h.state.status).toBe('Batch install error: disk full');
    expect(h.state.progress.at(-1)).toBeNull();
    expect(h.changes()).toBe(0);
  });
});

describe('removing', () => {
  it('deletes a repository with its extensions and clears its selection', async () => {
    const repo = repository({ name: 'Main Feed', url: 'm' });
    const h = harness({ delete_repository: () => null, get_repositories: () => [], list_installed_plugins: () => [] });
    h.state.selected = repo;
    await h.actions.deleteRepository(repo);
    expect(h.questions).toEqual([
      'Are you sure you want to delete repository "Main Feed"? All extensions from this repository will also be uninstalled.',
    ]);
    expect(h.calls[0]).toEqual(['delete_repository', { url: 'm', deletePlugins: true }]);
    expect(h.state.selected).toBeNull();
    expect(h.state.status).toBe('Removed repository "Main Feed" and uninstalled its extensions.');
  });
  it('does nothing when the user declines', async () => {
    const h = harness({}, false);
    h.state.installed = [plugin()];
    await h.actions.uninstallOne(plugin());
    await h.actions.uninstallAll(true);
    expect(h.questions).toEqual(['Are you sure you want to uninstall "StreamVault"?', 'Uninstall all 1 leftover extensions?']);
    expect(h.calls).toEqual([]);
  });
  it('words the leftover clean-up failure on its own', async () => {
    const h = harness({ uninstall_all_plugins: () => Promise.reject('locked') });
    h.state.installed = [plugin()];
    await h.actions.uninstallAll(true);
    await h.actions.uninstallAll(false);
    expect(h.alerts).toEqual(['Failed to uninstall leftover extensions: locked', 'Error uninstalling extensions: locked']);
  });
});

describe('sideloading', () => {
  it('installs a local file by its trimmed path and reports the path as typed', async () => {
    const h = harness({ install_plugin_from_file: () => 'ok', list_installed_plugins: () => [plugin()] });
    await h.actions.installFromFile('  /home/u/Vault.rh3 ');
    expect(h.calls[0]).toEqual(['install_plugin_from_file', { filePath: '/home/u/Vault.rh3' }]);
    expect(h.state.status).toBe('Installed extension from:   /home/u/Vault.rh3 ');
    expect(h.state.section).toBe('installed');
    expect(h.state.installed).toHaveLength(1);
  });
  it('installs from a direct address under a derived name, and alerts on failure', async () => {
    const h = harness({ install_plugin: () => Promise.reject('HTTP 404'), list_installed_plugins: () => [] });
    await h.actions.installDirect('https://h.test/builds/Vault/', '');
    expect((h.calls[0][1].manifest as PluginManifest).name).toBe('Vault');
    expect(h.alerts).toEqual(['Install failed: HTTP 404']);
    expect(h.state.section).toBe('discover');
    await h.actions.installDirect('   ', 'x');
    expect(h.calls).toHaveLength(1);
  });
  it('installs one extension and clears its installing mark in every case', async () => {
    const h = harness({ install_plugin: () => Promise.reject(new Error('bad zip')) });
    await h.actions.installOne(plugin({ id: 'sv' }));
    expect(h.state.installingIds).toEqual(['sv', null]);
    expect(h.alerts).toEqual(['Installation error: bad zip']);
  });
});
