// The frame's rules about the extension list: which records count, which one is selected at
// start, and what the header's extension selector lists and shows.

/** What these rules read of an extension record. */
export interface ExtensionFields {
  id: string;
  name: string;
  description?: string | null;
  supported_types?: readonly string[] | null;
  version?: string | null;
}

/** Pseudo-providers that are never listed as extensions. */
export const RESERVED_EXTENSION_IDS: readonly string[] = ['all', 'random', 'none'];

export function isReservedName(name: string): boolean {
  return RESERVED_EXTENSION_IDS.includes(name);
}

/** The answer of `get_available_extensions` without the pseudo-providers. */
export function withoutReserved<T extends ExtensionFields>(records: readonly T[]): T[] {
  return records.filter((r) => !RESERVED_EXTENSION_IDS.includes(r.id));
}

/** Whether some record's name or id equals `selection`, ignoring case. */
export function isKnownSelection(records: readonly ExtensionFields[], selection: string): boolean {
  const wanted = selection.toLowerCase();
  return records.some((r) => r.name?.toLowerCase() === wanted || r.id?.toLowerCase() === wanted);
}

/**
 * The name to select after a load of the extension list, or null to keep the stored selection:
 * with a non-empty list, a stored selection that is empty, unknown or a pseudo-provider gives
 * way to the first record.
 */
export function defaultSelection(records: readonly ExtensionFields[], stored: string): string | null {
  if (records.length === 0) return null;
  if (stored === '' || isReservedName(stored) || !isKnownSelection(records, stored)) return records[0].name;
  return null;
}

/** Whether the stored selection names a real extension, so the board loads it at start. */
export function loadsAtStart(stored: string): boolean {
  return stored !== '' && !isReservedName(stored);
}

const TYPE_LABELS: Record<string, string> = {
  TvSeries: 'TV Series',
  AsianDrama: 'Asian Drama',
  AnimeMovie: 'Anime Movie',
  LiveStream: 'Livestream',
};

export function typeChipLabel(type: string): string {
  return TYPE_LABELS[type] ?? type;
}

/** Every distinct supported type over all records, in order of first appearance. */
export function distinctTypes(records: readonly ExtensionFields[]): string[] {
  const seen = new Set<string>();
  for (const r of records) for (const t of r.supported_types ?? []) seen.add(t);
  return [...seen];
}

/** Adds `value` when absent, removes it when present. */
export function toggled(list: readonly string[], value: string): string[] {
  return list.includes(value) ? list.filter((v) => v !== value) : [...list, value];
}

/**
 * The selector's rows: real extensions whose name or description holds the filter text (any
 * case) and, with type filters, that support one of the types; pinned names first, then by name.
 */
export function selectorRows<T extends ExtensionFields>(
  records: readonly T[],
  filterText: string,
  typeFilters: readonly string[],
  pinned: readonly string[],
): T[] {
  const needle = filterText.toLowerCase();
  const rows = withoutReserved(records).filter((r) => {
    const text = (r.name ?? '').toLowerCase().includes(needle) || (r.description ?? '').toLowerCase().includes(needle);
    if (!text) return false;
    if (typeFilters.length === 0) return true;
    const types = r.supported_types ?? [];
    return typeFilters.some((t) => types.includes(t));
  });
  return rows.sort((a, b) => {
    const pa = pinned.includes(a.name) ? 0 : 1;
    const pb = pinned.includes(b.name) ? 0 : 1;
    return pa !== pb ? pa - pb : a.name.localeCompare(b.name);
  });
}

/** The record shown for the selection: the one of that name; for "all", the one with id "all". */
export function selectedRecord<T extends ExtensionFields>(records: readonly T[], selection: string): T | undefined {
  if (selection === 'all') return records.find((r) => r.id === 'all');
  return records.find((r) => r.name === selection);
}

export interface SelectorLabelInput {
  selection: string;
  switching: boolean;
  /** The provider the board is switching to; the selection when not known. */
  switchingName?: string;
  extensionsLoading: boolean;
  record?: ExtensionFields;
  extensionCount: number;
}

/** The text on the selector button. */
export function selectorLabel(input: SelectorLabelInput): string {
  if (input.switching) return `Switching to ${input.switchingName || input.selection}...`;
  if (input.extensionCount === 0) {
    if (input.extensionsLoading) return input.selection || 'Loading...';
    return 'No Extensions';
  }
  return input.record?.name ?? input.selection;
}

export type SelectorBadge = 'spinner' | 'plug' | 'icon';

/** Which glyph the selector button shows. */
export function selectorBadge(switching: boolean, loadingShelves: boolean, shelfCount: number, extensionCount: number): SelectorBadge {
  if (switching || (loadingShelves && shelfCount === 0)) return 'spinner';
  if (extensionCount === 0) return 'plug';
  return 'icon';
}
