import { describe, expect, it } from 'vitest';
import {
  defaultSelection,
  distinctTypes,
  loadsAtStart,
  selectedRecord,
  selectorBadge,
  selectorLabel,
  selectorRows,
  toggled,
  typeChipLabel,
  withoutReserved,
} from './extensions';

const ext = (id: string, name: string, extra: Partial<{ description: string; supported_types: string[] }> = {}) => ({
  id,
  name,
  description: extra.description ?? null,
  supported_types: extra.supported_types ?? [],
});

const list = [
  ext('all', 'All Extensions'),
  ext('b', 'Beta', { description: 'Anime scraper', supported_types: ['Anime', 'AnimeMovie'] }),
  ext('a', 'alpha', { supported_types: ['Movie', 'TvSeries'] }),
  ext('random', 'Random Aggregator'),
  ext('c', 'Cinema', { supported_types: ['Movie'] }),
  ext('none', 'None'),
];

describe('extension list rules', () => {
  it('drops the pseudo-providers by id', () => {
    expect(withoutReserved(list).map((r) => r.id)).toEqual(['b', 'a', 'c']);
  });

  it.each([
    ['', 'Beta'],
    ['random', 'Beta'],
    ['all', 'Beta'],
    ['none', 'Beta'],
    ['Gone', 'Beta'],
    ['beta', null], // known by name ignoring case
    ['C', null], // known by id ignoring case
  ])('stored selection %j gives %j', (stored, expected) => {
    expect(defaultSelection(withoutReserved(list), stored)).toBe(expected);
  });

  it('keeps any stored selection when the list is empty', () => {
    expect(defaultSelection([], 'random')).toBeNull();
  });

  it('loads the board at start only for a real stored name', () => {
    expect([loadsAtStart(''), loadsAtStart('random'), loadsAtStart('none'), loadsAtStart('Beta')]).toEqual([false, false, false, true]);
  });
});

describe('extension selector', () => {
  it('lists pinned names first, then by name, filtering text in name or description', () => {
    expect(selectorRows(list, '', [], []).map((r) => r.name)).toEqual(['alpha', 'Beta', 'Cinema']);
    expect(selectorRows(list, '', [], ['Cinema']).map((r) => r.name)).toEqual(['Cinema', 'alpha', 'Beta']);
    expect(selectorRows(list, 'ANIME', [], []).map((r) => r.name)).toEqual(['Beta']);
    expect(selectorRows(list, 'zzz', [], [])).toEqual([]);
  });

  it('keeps rows supporting any chosen type', () => {
    expect(selectorRows(list, '', ['Movie'], []).map((r) => r.name)).toEqual(['alpha', 'Cinema']);
    expect(selectorRows(list, '', ['AnimeMovie', 'TvSeries'], []).map((r) => r.name)).toEqual(['alpha', 'Beta']);
  });

  it('labels type chips and collects each type once', () => {
    expect(distinctTypes(list)).toEqual(['Anime', 'AnimeMovie', 'Movie', 'TvSeries']);
    expect(['TvSeries', 'AsianDrama', 'AnimeMovie', 'LiveStream', 'Anime'].map(typeChipLabel)).toEqual([
      'TV Series',
      'Asian Drama',
      'Anime Movie',
      'Livestream',
      'Anime',
    ]);
  });

  it('toggles pins and type filters', () => {
    expect(toggled(['a'], 'b')).toEqual(['a', 'b']);
    expect(toggled(['a', 'b'], 'a')).toEqual(['b']);
  });

  it('finds the selected record; "all" by id', () => {
    expect(selectedRecord(list, 'Beta')?.id).toBe('b');
    expect(selectedRecord(list, 'all')?.name).toBe('All Extensions');
    expect(selectedRecord(list, 'beta')).toBeUndefined();
  });

  it('labels the selector button by state', () => {
    const base = { selection: 'Beta', switching: false, extensionsLoading: false, extensionCount: 2 };
    expect(selectorLabel({ ...base, switching: true, switchingName: 'Cinema' })).toBe('Switching to Cinema...');
    expect(selectorLabel({ ...base, extensionCount: 0, extensionsLoading: true })).toBe('Beta');
    expect(selectorLabel({ ...base, selection: '', extensionCount: 0, extensionsLoading: true })).toBe('Loading...');
    expect(selectorLabel({ ...base, extensionCount: 0 })).toBe('No Extensions');
    expect(selectorLabel({ ...base, record: list[1] })).toBe('Beta');
    expect(selectorLabel({ ...base, selection: 'Gone' })).toBe('Gone');
  });

  it('shows a spinner while switching or loading without shelves, a plug without extensions', () => {
    expect(selectorBadge(true, false, 3, 2)).toBe('spinner');
    expect(selectorBadge(false, true, 0, 2)).toBe('spinner');
    expect(selectorBadge(false, true, 4, 0)).toBe('plug');
    expect(selectorBadge(false, false, 4, 2)).toBe('icon');
  });
});
