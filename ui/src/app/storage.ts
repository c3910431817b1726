// The frame's few local-storage entries. Reads never throw (a missing key or malformed JSON
// gives the default); writes report failure to the caller, which logs or ignores it.

/** The part of `Storage` the frame uses, so tests can pass a small in-memory object. */
export interface KeyValueStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export const SELECTED_EXTENSION_KEY = 'reelharbour_selected_extension';
export const CACHED_EXTENSIONS_KEY = 'reelharbour_cached_extensions';
export const PINNED_PROVIDERS_KEY = 'reelharbour_pinned_providers';

/** The page's local storage, or null where it cannot be reached. */
export function pageStorage(): KeyValueStorage | null {
  try {
    return typeof window === 'undefined' ? null : window.localStorage;
  } catch {
    return null;
  }
}

/** The stored plain text under `key`, or "" when there is none. */
export function readText(storage: KeyValueStorage | null, key: string): string {
  try {
    return storage?.getItem(key) ?? '';
  } catch {
    return '';
  }
}

/** The stored JSON array under `key`, or an empty list when it is absent or not an array. */
export function readJsonArray<T>(storage: KeyValueStorage | null, key: string): T[] {
  const text = readText(storage, key);
  if (!text) return [];
  try {
    const value: unknown = JSON.parse(text);
    return Array.isArray(value) ? (value as T[]) : [];
  } catch {
    return [];
  }
}

/** Stores `value` under `key`; throws what the storage throws (a full or blocked storage). */
export function writeText(storage: KeyValueStorage | null, key: string, value: string): void {
  if (!storage) throw new Error('Local storage is not available');
  storage.setItem(key, value);
}

export function writeJson(storage: KeyValueStorage | null, key: string, value: unknown): void {
  writeText(storage, key, JSON.stringify(value));
}
