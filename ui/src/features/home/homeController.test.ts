import { describe, expect, it } from 'vitest';
import type { HomePageList, LoadResponse, ShelfPage } from '../../lib/records';
import { createHomeController, type HomeApi } from './homeController';
import { homeCacheKey, writeHomeCache } from './homeModel';
import { item, items, list, MemoryStorage, shelf } from './testFixtures';

interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(error: unknown): void;
}

function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** An API whose every call waits until the test answers it. */
class ScriptedApi implements HomeApi {
  calls: { cmd: string; args: unknown[]; answer: Deferred<unknown> }[] = [];
  private take<T>(cmd: string, args: unknown[]): Promise<T> {
    const answer = deferred<unknown>();
    this.calls.push({ cmd, args, answer });
    return answer.promise as Promise<T>;
  }
  getHomeShelves(provider: string | null) {
    return this.take<ShelfPage[]>('get_home_shelves', [provider]);
  }
  getHomeCatalog(provider: string | null, page: number) {
    return this.take<HomePageList[]>('get_home_catalog', [provider, page]);
  }
  expandShelf(provider: string | null, shelfName: string, page: number) {
    return this.take<ShelfPage>('expand_shelf', [provider, shelfName, page]);
  }
  loadMedia(provider: string, url: string) {
    return this.take<LoadResponse | null>('load_media', [provider, url]);
  }
  pending(cmd: string) {
    return this.calls.filter((c) => c.cmd === cmd);
  }
}

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

function setup(selectedProvider = 'A', storage = new MemoryStorage()) {
  const api = new ScriptedApi();
  const timers: { fn: () => void; ms: number }[] = [];
  const errors: unknown[][] = [];
  const controller = createHomeController({
    api,
    storage,
    selectedProvider,
    setTimeout: (fn, ms) => timers.push({ fn, ms }),
    logError: (...args) => errors.push(args),
  });
  return { api, timers, errors, controller, storage };
}

const names = (shelves: ShelfPage[]) => shelves.map((s) => s.list.name);

describe('loadHome', () => {
  it('drops the answer of an older load; the flags clear only when the newest completes', async () => {
    const { api, controller } = setup('A');
    const first = controller.loadHome('B');
    const second = controller.loadHome('C');
    expect(controller.getState()).toMatchObject({ loadingShelves: true, isSwitchingProvider: true, switchingProviderName: 'C' });

    api.calls[1].answer.resolve([shelf('C shelf', [item('c')])]);
    await second;
    expect(names(controller.getState().shelves)).toEqual(['C shelf']);
    expect(controller.getState()).toMatchObject({ loadingShelves: false, isSwitchingProvider: false, switchingProviderName: null });

    api.calls[0].answer.resolve([shelf('B shelf', [item('b')])]);
    await first;
    expect(names(controller.getState().shelves)).toEqual(['C shelf']);
  });

  it('keeps the flags while the newer load is still running', async () => {
    const { api, controller } = setup('A');
    const first = controller.loadHome();
    void controller.loadHome();
    api.calls[0].answer.resolve([shelf('old', [item('o')])]);
    await first;
    expect(controller.getState().loadingShelves).toBe(true);
    expect(controller.getState().shelves).toEqual([]);
  });

  it('on a switch shows the cache of the new provider at once, or clears the old shelves', async () => {
    const storage = new MemoryStorage();
    writeHomeCache(storage, 'Cached', [shelf('from cache', [item('k')])]);
    writeHomeCache(storage, 'A', [shelf('A cached', [item('a')])]);
    const { controller } = setup('A', storage);
    expect(names(controller.getState().shelves)).toEqual(['A cached']);
    expect(controller.getState().loadingShelves).toBe(false);

    void controller.loadHome('Cached');
    expect(names(controller.getState().shelves)).toEqual(['from cache']);
    void controller.loadHome('Fresh');
    expect(controller.getState().shelves).toEqual([]);
    expect(controller.getState().loadingShelves).toBe(true);
  });

  it('sends the provider value and stores a good answer in the cache', async () => {
    const { api, controller, storage } = setup('all');
    const load = controller.loadHome();
    expect(api.calls[0].args).toEqual([null]);
    expect(controller.getState().isSwitchingProvider).toBe(false);
    api.calls[0].answer.resolve([shelf('S', [item('s')])]);
    await load;
    expect(JSON.parse(storage.values.get(homeCacheKey('all'))!)).toHaveLength(1);
  });

  it('falls back to the catalogue when the shelves fail', async () => {
    const { api, controller } = setup('A');
    const load = controller.loadHome();
    api.calls[0].answer.reject('engine down');
    await tick();
    expect(api.calls[1].cmd).toBe('get_home_catalog');
    expect(api.calls[1].args).toEqual(['A', 1]);
    api.calls[1].answer.resolve([
      list('Continue Watching', [item('cw')]),
      list('Ten', items('t', 10)),
      list('Nine', items('n', 9)),
      list('Empty', []),
    ]);
    await load;
    const shelves = controller.getState().shelves;
    expect(shelves.map((s) => [s.list.name, s.has_next])).toEqual([
      ['Continue Watching', false],
      ['Ten', true],
      ['Nine', false],
      ['Empty', false],
    ]);
    // The catalogue's own Continue Watching list feeds the featured titles.
    expect(api.pending('load_media')[0].args).toEqual(['Prov', 'cw']);
  });

  it('keeps the shelves shown when both calls fail, and logs', async () => {
    const storage = new MemoryStorage();
    writeHomeCache(storage, 'A', [shelf('cached', [item('a')])]);
    const { api, controller, errors } = setup('A', storage);
    const load = controller.loadHome();
    api.calls[0].answer.reject('no shelves');
    await tick();
    api.calls[1].answer.reject('no catalogue');
    await load;
    expect(names(controller.getState().shelves)).toEqual(['cached']);
    expect(controller.getState().loadingShelves).toBe(false);
    expect(errors).toEqual([['[useHomeViewModel] Failed to load home shelves:', 'no catalogue']]);
  });

  it('an empty answer keeps the shelves already shown', async () => {
    const storage = new MemoryStorage();
    writeHomeCache(storage, 'A', [shelf('cached', [item('a')])]);
    const { api, controller } = setup('A', storage);
    const load = controller.loadHome();
    api.calls[0].answer.resolve([]);
    await load;
    expect(names(controller.getState().shelves)).toEqual(['cached']);
    expect(storage.values.get(homeCacheKey('A'))).toContain('cached');
  });

  it('requests nothing for no provider', async () => {
    const { api, controller } = setup('A');
    await controller.loadHome('None (Offline Mode)');
    expect(api.calls).toEqual([]);
    expect(controller.getState()).toMatchObject({ shelves: [], loadingShelves: false, isSwitchingProvider: false });
  });
});

describe('detail pre-load', () => {
  it('pre-loads the first 6 featured titles 400 ms apart, each once', async () => {
    const { api, controller, timers, errors } = setup('A');
    const load = controller.loadHome();
    api.calls[0].answer.resolve([shelf('S', items('u', 9)), shelf('T', [item('u0')])]);
    await load;
    expect(api.pending('load_media').map((c) => c.args[1])).toEqual(['u0']);
    expect(timers.map((t) => t.ms)).toEqual([400, 800, 1200, 1600, 2000]);

    api.pending('load_media')[0].answer.resolve({ name: 'U0', plot: 'p' } as LoadResponse);
    await tick();
    expect(controller.getState().heroDetails.u0.plot).toBe('p');

    timers.forEach((t) => t.fn());
    expect(api.pending('load_media').map((c) => c.args[1])).toEqual(['u0', 'u1', 'u2', 'u3', 'u4', 'u5']);
    api.pending('load_media')[1].answer.reject('boom');
    await tick();
    expect(errors).toEqual([['[useHomeViewModel] prefetch error for item:', 'U1', 'boom']]);

    // A second load does not fetch details already held.
    const again = controller.loadHome();
    api.pending('get_home_shelves')[1].answer.resolve([shelf('S', [item('u0')])]);
    await again;
    expect(api.pending('load_media')).toHaveLength(6);
  });
});

describe('expandShelf', () => {
  it('appends the next page without duplicates, one expansion at a time', async () => {
    const storage = new MemoryStorage();
    writeHomeCache(storage, 'random', [shelf('S', [item('a'), item('b')], true), shelf('T', [item('t')], true)]);
    const { api, controller } = setup('random', storage);
    const expansion = controller.expandShelf('S');
    expect(controller.getState().expandingShelfName).toBe('S');
    await controller.expandShelf('T');
    expect(api.pending('expand_shelf')).toHaveLength(1);
    expect(api.calls[0].args).toEqual(['random', 'S', 2]);

    api.calls[0].answer.resolve(shelf('S', [item('b'), item('c')], true, 2));
    await expansion;
    const s = controller.getState().shelves[0];
    expect(s.list.list.map((i) => i.url)).toEqual(['a', 'b', 'c']);
    expect([s.current_page, s.has_next]).toEqual([2, true]);
    expect(controller.getState().expandingShelfName).toBeNull();
  });

  it('leaves the shelf unchanged on failure and ignores shelves without a next page', async () => {
    const storage = new MemoryStorage();
    writeHomeCache(storage, 'A', [shelf('S', [item('a')], true), shelf('Done', [item('d')], false)]);
    const { api, controller, errors } = setup('A', storage);
    await controller.expandShelf('Done');
    await controller.expandShelf('Missing');
    expect(api.calls).toEqual([]);

    const expansion = controller.expandShelf('S');
    api.calls[0].answer.reject('offline');
    await expansion;
    expect(controller.getState().shelves[0]).toEqual(shelf('S', [item('a')], true));
    expect(controller.getState().expandingShelfName).toBeNull();
    expect(errors).toEqual([["[useHomeViewModel] Failed to expand shelf 'S':", 'offline']]);
  });
});
