import { describe, expect, it } from 'vitest';
import { catalogueCategories, readCatalogue, repositoryCatalogue } from './catalogue';
import {
  FALLBACK_GRADIENTS,
  allProviders,
  directInstallManifest,
  directInstallName,
  filterCatalogue,
  filterInstalled,
  filterPlugins,
  formatFileSize,
  getLanguageInfo,
  installAllCandidates,
  isRepositoryAdded,
  languageList,
  libraryFigures,
  parsePastedRepository,
  pluginFallbackStyle,
  readVotes,
  repositoryCount,
  resolveRepositoryInput,
  shareableLink,
  texts,
  toggleVote,
  voteCount,
  writeVotes,
  VOTES_KEY,
} from './pluginsLogic';
import { plugin, repository, smallCatalogue } from './testFixtures';

function memoryStorage(initial: Record<string, string> = {}) {
  const data = new Map(Object.entries(initial));
  return {
    data,
    getItem: (k: string) => data.get(k) ?? null,
    setItem: (k: string, v: string) => void data.set(k, v),
  };
}

describe('formatFileSize', () => {
  it.each([
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1048575, '1024.0 KB'],
    [1048576, '1.0 MB'],
    [5 * 1048576 + 104858, '5.1 MB'],
    [0, undefined],
    [-4, undefined],
    [null, undefined],
    [undefined, undefined],
  ])('%s -> %s', (bytes, expected) => {
    expect(formatFileSize(bytes)).toBe(expected);
  });
});

describe('getLanguageInfo', () => {
  it('reads empty and "none" as Universal with the globe', () => {
    for (const code of ['', 'none', 'NONE', null, undefined]) expect(getLanguageInfo(code)).toEqual({ name: 'Universal', flag: '🌐' });
  });
  it('names a known code with its flag, and upper-cases an unknown one', () => {
    expect(getLanguageInfo('en').name).toBe('English');
    expect(getLanguageInfo('en').flag).not.toBe('');
    expect(getLanguageInfo('xx')).toEqual({ name: 'XX', flag: '🌐' });
  });
});

describe('pluginFallbackStyle', () => {
  // The same hash written the long way: h = c + 31 h, kept to signed 32 bits.
  const reference = (name: string) => {
    let h = 0;
    for (const unit of Array.from({ length: name.length }, (_, i) => name.charCodeAt(i))) h = (unit + Math.imul(h, 31)) | 0;
    return Math.abs(h) % 8;
  };
  it.each(['', 'a', 'StreamVault', 'A much longer provider name that overflows 32 bits', 'Ünïcødé 🎬'])('colours %j by its hash', (name) => {
    const [from, to] = FALLBACK_GRADIENTS[reference(name)];
    expect(pluginFallbackStyle(name)).toEqual({ background: `linear-gradient(135deg, ${from}, ${to})`, color: '#fff' });
  });
  it('gives "a" the second gradient and the empty name the first', () => {
    expect(pluginFallbackStyle('a').background).toContain('#ec4899');
    expect(pluginFallbackStyle('').background).toContain('#6366f1');
  });
});

describe('the built-in catalogue', () => {
  it('has 31 entries with unique ids and shortcodes, including the codes the texts name', () => {
    expect(repositoryCatalogue).toHaveLength(31);
    expect(new Set(repositoryCatalogue.map((e) => e.id)).size).toBe(31);
    const codes = repositoryCatalogue.flatMap((e) => e.shortcodes);
    expect(new Set(codes).size).toBe(codes.length);
    expect(codes).toEqual(expect.arrayContaining(['megarepo', 'rhpr', 'bdix']));
    for (const e of repositoryCatalogue) {
      expect(e.shortcodes.length).toBeGreaterThanOrEqual(2);
      expect(e.shortcodes.length).toBeLessThanOrEqual(4);
      for (const c of e.shortcodes) expect(c).toMatch(/^([a-z]+|\d{2,4})$/);
      expect(e.plugins.length).toBeGreaterThanOrEqual(1);
      expect(e.plugins.length).toBeLessThanOrEqual(12);
    }
  });
  it('reads the data file: feed addresses that cannot work become none, entries without id or name are left out', () => {
    const logged: unknown[] = [];
    const feedOf = (directInstall: unknown) =>
      readCatalogue({ entries: [{ id: 'a', name: 'A', directInstall }] }, (_, d) => logged.push(d))[0].directInstall;
    expect(feedOf('https://feeds.test/a/repo.json')).toBe('https://feeds.test/a/repo.json');
    expect(feedOf(' http://127.0.0.1:8123/repo.json ')).toBe('http://127.0.0.1:8123/repo.json');
    for (const bad of [null, undefined, '', '  ', 42, 'megarepo', 'ftp://feeds.test/repo.json', 'https://hub.reelharbour.example/feeds/a/repo.json', 'https://x.invalid/r.json']) {
      expect(feedOf(bad), String(bad)).toBeNull();
    }
    const read = readCatalogue({ entries: [{ id: 'a', name: 'A', tags: 'x', plugins: [{ name: 'P' }, { featured: true }] }, { name: 'no id' }, null] }, (_, d) =>
      logged.push(d),
    );
    expect(read).toEqual([expect.objectContaining({ id: 'a', tags: [], plugins: [{ name: 'P' }], iconUrl: '', webpage: '' })]);
    expect(logged).toHaveLength(2);
    expect(readCatalogue('not a catalogue', () => {})).toEqual([]);
  });
  it('finds entries for every category chip', () => {
    for (const { id } of catalogueCategories) expect(filterCatalogue(repositoryCatalogue, id, '').length, id).toBeGreaterThan(0);
  });
});

describe('filterCatalogue', () => {
  it('shows entries tagged bangladeshi under the bdix category', () => {
    const shown = filterCatalogue(repositoryCatalogue, 'bdix', '');
    expect(shown.some((e) => !e.tags.includes('bdix') && e.tags.includes('bangladeshi'))).toBe(true);
    expect(shown.every((e) => e.tags.includes('bdix') || e.tags.includes('bangladeshi'))).toBe(true);
  });
  it('shows nothing for a category no entry carries', () => {
    expect(filterCatalogue(repositoryCatalogue, 'klingon', '')).toEqual([]);
  });
  it('searches names, descriptions, badges, shortcodes and plugin names, trimmed and ignoring case', () => {
    expect(filterCatalogue(repositoryCatalogue, 'all', '  MEGAREPO ').map((e) => e.id)).toEqual(['megarepo']);
    expect(filterCatalogue(repositoryCatalogue, 'all', 'dhakaflix').map((e) => e.id)).toEqual(['bdix']);
    expect(filterCatalogue(repositoryCatalogue, 'anime', 'dhakaflix')).toEqual([]);
    expect(filterCatalogue(repositoryCatalogue, 'all', 'most popular').map((e) => e.id)).toEqual(['megarepo']);
  });
});

describe('repository addresses', () => {
  const catalogue = smallCatalogue();
  const mega = catalogue.find((e) => e.id === 'megarepo')!;
  it.each([
    ['megarepo', ''],
    ['MegaRepo', '  '],
    ['100', ''],
    ['  MEGAREPO COLLECTION ', ''],
  ])('%j stands for the catalogue entry', (typed, name) => {
    expect(resolveRepositoryInput(typed, name, catalogue)).toEqual({ url: mega.directInstall, name: mega.name });
  });
  it('keeps a typed name, passes other addresses trimmed, and ignores an empty address', () => {
    expect(resolveRepositoryInput('mega', ' Mine ', catalogue)).toEqual({ url: mega.directInstall, name: 'Mine' });
    expect(resolveRepositoryInput(' https://x.test/repo.json ', '', catalogue)).toEqual({ url: 'https://x.test/repo.json' });
    expect(resolveRepositoryInput('   ', 'n', catalogue)).toBeNull();
  });
  it('names an entry that has no feed address in this build instead of sending its shortcode', () => {
    expect(resolveRepositoryInput('BD', 'Mine', catalogue)).toEqual({ unavailable: 'BDIX Streams' });
  });
  it('reads back what a shareable-link copy wrote', () => {
    const repo = repository({ name: 'Main Feed', url: 'https://feeds.test/a:b/repo.json' });
    expect(parsePastedRepository(shareableLink(repo))).toEqual({ name: 'Main Feed', url: repo.url });
    expect(parsePastedRepository(' A : https://u.test : extra')).toEqual({ name: 'A', url: 'https://u.test' });
    expect(parsePastedRepository('  https://plain.test/repo.json \n')).toEqual({ url: 'https://plain.test/repo.json' });
  });
  it('tells an added repository by address or name, trimmed and ignoring case', () => {
    const repos = [repository({ name: 'Main Feed', url: 'https://feeds.test/main/repo.json' })];
    expect(isRepositoryAdded(repos, ' HTTPS://FEEDS.TEST/main/repo.json', 'other')).toBe(true);
    expect(isRepositoryAdded(repos, 'https://else.test', ' main feed ')).toBe(true);
    expect(isRepositoryAdded(repos, 'https://else.test', 'Other')).toBe(false);
  });
  it('counts a repository by its cached listing, else its stored count', () => {
    const repo = repository({ plugin_count: 7 });
    expect(repositoryCount(repo, {})).toBe(7);
    expect(repositoryCount(repo, { [repo.url]: [plugin()] })).toBe(1);
    expect(texts.repositoryExtensions(undefined, 7)).toBe('7 extensions');
    expect(texts.repositoryExtensions(undefined, 0)).toBe('Click to inspect');
    expect(texts.repositoryExtensions(2, 7)).toBe('2 extensions');
  });
});

describe('extension lists', () => {
  const a = plugin({ name: 'Alpha', language: 'en', tv_types: ['Movie'], authors: ['Zed'] });
  const b = plugin({ name: 'Beta', language: 'none', tv_types: ['anime'], description: 'Subbed shows' });
  const c = plugin({ name: 'Gamma', language: '', tv_types: [] });
  const d = plugin({ name: 'Delta', language: 'HI', tv_types: ['TvSeries'] });

  it('merges cached listings in order, keeping the first of each name', () => {
    const alphaAgain = plugin({ name: 'Alpha', version: 9 });
    const all = allProviders({ one: [a, b], two: [alphaAgain, c] });
    expect(all.map((p) => p.name)).toEqual(['Alpha', 'Beta', 'Gamma']);
    expect(all[0].version).toBe(a.version);
  });
  it('computes the library figures, with 0 percent when nothing is available', () => {
    expect(libraryFigures(4, 1)).toEqual({ available: 4, installed: 1, total: 4, percent: 25 });
    expect(libraryFigures(0, 3)).toEqual({ available: 0, installed: 3, total: 3, percent: 0 });
  });
  it('lists languages once, in first-seen order, without empty or "none"', () => {
    expect(languageList([d, a, b, c, plugin({ name: 'E', language: 'HI' })])).toEqual(['HI', 'en']);
  });
  it.each([
    ['', 'All', 'All', ['Alpha', 'Beta', 'Gamma', 'Delta']],
    ['zed', 'All', 'All', ['Alpha']],
    ['SUBBED', 'All', 'All', ['Beta']],
    ['', 'Anime', 'All', ['Beta']],
    ['', 'All', 'Universal', ['Beta', 'Gamma']],
    ['', 'All', 'hi', ['Delta']],
    ['', 'Movie', 'en', ['Alpha']],
  ])('search %j, type %s, language %s', (search, type, language, names) => {
    expect(filterPlugins([a, b, c, d], search, type, language).map((p) => p.name)).toEqual(names);
  });
  it('filters installed extensions by name and description only', () => {
    expect(filterInstalled([a, b], 'zed')).toEqual([]);
    expect(filterInstalled([a, b], 'shows').map((p) => p.name)).toEqual(['Beta']);
  });
  it('offers for Install All only the extensions not installed, by name ignoring case', () => {
    const installed = [plugin({ name: 'alpha' })];
    expect(installAllCandidates([a, b], installed).map((p) => p.name)).toEqual(['Beta']);
    expect(installAllCandidates([a], installed)).toEqual([]);
  });
});

describe('installing from a direct address', () => {
  it.each([
    ['https://h.test/builds/Vault.rh3', '', 'Vault.rh3'],
    ['https://h.test/builds/Vault/', '', 'Vault'],
    ['///', '', 'CustomExtension'],
    ['https://h.test/x.rh3', '  My  Nice Ext ', 'My  Nice Ext'],
  ])('%j with name %j is named %j', (address, name, expected) => {
    expect(directInstallName(address, name)).toBe(expected);
  });
  it('builds the manifest install_plugin takes', () => {
    expect(directInstallManifest(' https://h.test/a.rh3 ', 'My  Nice\tExt')).toEqual({
      id: 'my_nice_ext',
      name: 'My  Nice\tExt',
      plugin_url: 'https://h.test/a.rh3',
      version: 1,
      api_version: 1,
      tv_types: ['All'],
      authors: ['Custom URL'],
      description: 'Manually installed extension via URL.',
      status: 'available',
    });
    expect(directInstallManifest('  ', 'x')).toBeNull();
  });
});

describe('votes', () => {
  it('starts a first vote between 11 and 60, and a second vote takes it back', () => {
    const low = toggleVote({}, 'Alpha', () => 0);
    const high = toggleVote({}, 'Alpha', () => 0.9999);
    expect(low.Alpha).toEqual({ count: 11, userVoted: true });
    expect(high.Alpha).toEqual({ count: 60, userVoted: true });
    expect(toggleVote(low, 'Alpha', () => 0.5).Alpha).toEqual({ count: 10, userVoted: false });
    expect(voteCount(low, 'Beta')).toBe(12);
  });
  it('stores the whole map and reads it back; unreadable storage counts as empty', () => {
    const storage = memoryStorage();
    const votes = toggleVote({ Beta: { count: 30, userVoted: false } }, 'Alpha', () => 0);
    writeVotes(storage, votes);
    expect(readVotes(storage)).toEqual(votes);
    for (const raw of ['not json', '[1,2]', 'null', '{"A":{"count":"x"}}']) expect(readVotes(memoryStorage({ [VOTES_KEY]: raw }))).toEqual({});
    const broken = { getItem: () => { throw new Error('denied'); }, setItem: () => { throw new Error('full'); } };
    expect(readVotes(broken)).toEqual({});
    expect(() => writeVotes(broken, votes)).not.toThrow();
  });
});

describe('texts', () => {
  it('words the leftover warning by number', () => {
    expect(texts.leftoverTitle(1)).toBe('1 Leftover Extension Detected');
    expect(texts.leftoverTitle(3)).toBe('3 Leftover Extensions Detected');
    expect(texts.leftoverBody(1)).toBe('All repositories were removed, but 1 extension plugin is still installed.');
    expect(texts.leftoverBody(2)).toBe('All repositories were removed, but 2 extension plugins are still installed.');
  });
  it('shows install-all progress while it runs', () => {
    expect(texts.installAll(5, null)).toBe('Install All (5)');
    expect(texts.installAll(5, { current: 0, total: 3 })).toBe('Installing (0/3)...');
  });
});
