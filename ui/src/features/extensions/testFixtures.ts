// Small builders of the records the extensions screen works on.

import type { PluginManifest, RepositoryRecord } from '../../lib/records';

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
