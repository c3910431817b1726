import { describe, expect, it, vi } from 'vitest';
import { loadExtensions, loadLibraryData, restartEngine } from './frameActions';
import { CACHED_EXTENSIONS_KEY, SELECTED_EXTENSION_KEY } from './storage';
import { memoryStorage } from './testStorage';

const ext = (id: string, name: string) => ({
  id,
  name,
  is_builtin: false,
  version: '1',
  supported_types: [],
  icon_url: null,
  description: null,
  language: null,
  has_main_page: true,
});

function effects(answer: () => Promise<unknown[]>, stored: Record<string, string>) {
  const storage = memoryStorage(stored);
  const fx = {
    fetchExtensions: answer as never,
    storage,
    setExtensions: vi.fn(),
    setSelectedExtension: vi.fn(),
    loadHome: vi.fn(),
    setExtensionsLoading: vi.fn(),
    logError: vi.fn(),
  };
  return { fx, storage };
}

describe('loadExtensions', () => {
  it('an empty answer keeps the cached list and the stored selection', async () => {
    const cached = JSON.stringify([ext('x', 'Xprov')]);
    const { fx, storage } = effects(async () => [ext('all', 'All')], { [CACHED_EXTENSIONS_KEY]: cached, [SELECTED_EXTENSION_KEY]: 'Xprov' });
    await loadExtensions(fx);
    expect(fx.setExtensions).not.toHaveBeenCalled();
    expect(fx.setSelectedExtension).not.toHaveBeenCalled();
    expect(fx.loadHome).not.toHaveBeenCalled();
    expect(storage.getItem(CACHED_EXTENSIONS_KEY)).toBe(cached);
    expect(fx.setExtensionsLoading).toHaveBeenCalledWith(false);
  });

  it('after a package change an empty answer empties the list and its cache', async () => {
    const cached = JSON.stringify([ext('x', 'Xprov')]);
    const { fx, storage } = effects(async () => [], { [CACHED_EXTENSIONS_KEY]: cached, [SELECTED_EXTENSION_KEY]: 'Xprov' });
    await loadExtensions({ ...fx, afterPackageChange: true });
    expect(fx.setExtensions).toHaveBeenCalledWith([]);
    expect(storage.getItem(CACHED_EXTENSIONS_KEY)).toBe('[]');
    expect(fx.loadHome).not.toHaveBeenCalled();
  });

  it('replaces "random" or a vanished selection by the first extension and loads its board', async () => {
    for (const stored of ['random', 'Vanished', '']) {
      const { fx, storage } = effects(async () => [ext('random', 'Random'), ext('a', 'Alpha'), ext('b', 'Beta')], {
        [SELECTED_EXTENSION_KEY]: stored,
      });
      await loadExtensions(fx);
      expect(fx.setExtensions).toHaveBeenCalledWith([ext('a', 'Alpha'), ext('b', 'Beta')]);
      expect(JSON.parse(storage.getItem(CACHED_EXTENSIONS_KEY)!)).toHaveLength(2);
      expect(storage.getItem(SELECTED_EXTENSION_KEY)).toBe('Alpha');
      expect(fx.setSelectedExtension).toHaveBeenCalledWith('Alpha');
      expect(fx.loadHome).toHaveBeenCalledWith('Alpha');
    }
  });

  it('keeps a known selection and loads nothing itself', async () => {
    const { fx } = effects(async () => [ext('a', 'Alpha'), ext('b', 'Beta')], { [SELECTED_EXTENSION_KEY]: 'beta' });
    await loadExtensions(fx);
    expect(fx.setSelectedExtension).not.toHaveBeenCalled();
    expect(fx.loadHome).not.toHaveBeenCalled();
  });

  it('logs a failure and still ends the loading state', async () => {
    const { fx } = effects(() => Promise.reject('engine down'), {});
    await loadExtensions(fx);
    expect(fx.logError).toHaveBeenCalledWith('Failed to load extensions:', 'engine down');
    expect(fx.setExtensionsLoading).toHaveBeenCalledWith(false);
  });
});

describe('loadLibraryData', () => {
  it('replaces each half with its own answer; a failed half keeps its old data', async () => {
    const old = { watchlist: [{ media_id: 'old-w' }], history: [{ media_id: 'old-h' }] } as never;
    const run = async (watchlist: () => Promise<unknown>, history: () => Promise<unknown>) => {
      let data = old;
      const log = vi.fn();
      const limits: number[] = [];
      await loadLibraryData(watchlist as never, ((limit: number) => (limits.push(limit), history())) as never, (update) => (data = update(data)), log);
      return { data, log, limits };
    };
    const both = await run(async () => [{ media_id: 'w' }], async () => [{ media_id: 'h' }]);
    expect(both.limits).toEqual([40]);
    expect(both.data).toEqual({ watchlist: [{ media_id: 'w' }], history: [{ media_id: 'h' }] });

    const noHistory = await run(async () => [{ media_id: 'w' }], () => Promise.reject('db'));
    expect(noHistory.data).toEqual({ watchlist: [{ media_id: 'w' }], history: [{ media_id: 'old-h' }] });
    expect(noHistory.log).toHaveBeenCalledWith('Failed to load library data:', 'db');

    const noWatchlist = await run(() => {
      throw new Error('bridge down');
    }, async () => [{ media_id: 'h' }]);
    expect(noWatchlist.data).toEqual({ watchlist: [{ media_id: 'old-w' }], history: [{ media_id: 'h' }] });

    const neither = await run(() => Promise.reject('a'), () => Promise.reject('b'));
    expect(neither.data).toBe(old);
    expect(neither.log).toHaveBeenCalledTimes(2);
  });
});

describe('restartEngine', () => {
  it('reloads only after a healthy answer and always clears the restarting flag', async () => {
    for (const healthy of [true, false]) {
      const fx = { restart: async () => ({ is_healthy: healthy }) as never, setEngineStatus: vi.fn(), setEngineRestarting: vi.fn(), reload: vi.fn() };
      await restartEngine(fx);
      expect(fx.setEngineRestarting.mock.calls).toEqual([[true], [false]]);
      expect(fx.setEngineStatus).toHaveBeenCalledWith({ is_healthy: healthy });
      expect(fx.reload).toHaveBeenCalledTimes(healthy ? 1 : 0);
    }
    const log = vi.fn();
    const failing = { restart: () => Promise.reject('no java'), setEngineStatus: vi.fn(), setEngineRestarting: vi.fn(), reload: vi.fn(), logError: log };
    await restartEngine(failing);
    expect(log).toHaveBeenCalledWith('[App] Failed to restart engine:', 'no java');
    expect(failing.setEngineRestarting.mock.calls).toEqual([[true], [false]]);
  });
});
