// Small builders of the records the extensions screen works on.

import type { PluginManifest, RepositoryRecord } from '../../lib/records';
import { readCatalogue, type CatalogueEntry } from './catalogue';

export function plugin(overrides: Partial<PluginManifest> = {}): PluginManifest {
  const name = overrides.name ?? 'StreamVault';
  return {
    id: name.toLowerCase(),
    name,
    internal_name: null,
    plugin_url: `https://feeds.test/${name}.rh3`,
    version: 3,
    api_version: 1,
    tv_types: ['Movie', 'TvSeries', 'Anime'],
    icon_url: null,
    authors: ['harbour-dev'],
    description: 'Movies and series.',
    repository_url: null,
    language: 'en',
    file_size: 2048,
    file_hash: null,
    status: 'available',
    ...overrides,
  };
}

export function repository(overrides: Partial<RepositoryRecord> = {}): RepositoryRecord {
  return {
    name: 'Main Feed',
    url: 'https://feeds.test/main/repo.json',
    icon_url: null,
    manifest_version: 1,
    plugin_count: 4,
    added_at: 1_700_000_000,
    ...overrides,
  };
}

/** A small catalogue as the data file gives it: one entry with a feed address, one without. */
export function smallCatalogue(): CatalogueEntry[] {
  return readCatalogue({
    entries: [
      {
        id: 'megarepo',
        name: 'MegaRepo Collection',
        icon: '🌐',
        tags: ['english'],
        shortcodes: ['megarepo', 'mega', '100'],
        directInstall: 'https://feeds.test/mega/repo.json',
        plugins: [{ name: 'StreamVault', featured: true }],
      },
      { id: 'bdix', name: 'BDIX Streams', tags: ['bdix'], shortcodes: ['bdix', 'bd'], directInstall: null, plugins: [{ name: 'DhakaFlix' }] },
    ],
  });
}
