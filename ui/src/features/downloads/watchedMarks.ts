// The watched marks kept in local storage: one JSON object of flags, keyed by download id (or by
// "{season}_{episode}" for the details screen, which shares the object). Reads never throw: a
// missing, malformed or unreachable store reads as no marks.

import type { WatchedMarks } from './downloadsLogic';

export const WATCHED_MARKS_KEY = 'reelharbour_watched_episodes';

export type MarksStorage = Pick<Storage, 'getItem' | 'setItem'>;

/** The page's local storage, or null where it cannot be reached. */
export function pageStorage(): MarksStorage | null {
  try {
    return typeof window === 'undefined' ? null : window.localStorage;
  } catch {
    return null;
  }
}

function readStoredObject(storage: MarksStorage | null): Record<string, unknown> {
  try {
    const text = storage?.getItem(WATCHED_MARKS_KEY);
    if (!text) return {};
    const value: unknown = JSON.parse(text);
    return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

function readWatchedMarksFrom(stored: Record<string, unknown>): WatchedMarks {
  const marks: WatchedMarks = {};
  for (const [key, flag] of Object.entries(stored)) if (typeof flag === 'boolean') marks[key] = flag;
  return marks;
}

export function readWatchedMarks(storage: MarksStorage | null = pageStorage()): WatchedMarks {
  return readWatchedMarksFrom(readStoredObject(storage));
}

/**
 * Sets one mark and writes the object back. The stored object is read again first so that marks
 * written meanwhile by the details screen are kept. Returns the marks as stored (or as they would
 * have been, when the write fails).
 */
export function writeWatchedMark(key: string, value: boolean, storage: MarksStorage | null = pageStorage()): WatchedMarks {
  const stored = { ...readStoredObject(storage), [key]: value };
  try {
    storage?.setItem(WATCHED_MARKS_KEY, JSON.stringify(stored));
  } catch (e) {
    console.warn('Could not store watched marks:', e);
  }
  return readWatchedMarksFrom(stored);
}
