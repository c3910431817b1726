import { describe, expect, it } from 'vitest';
import { readWatchedMarks, writeWatchedMark, WATCHED_MARKS_KEY, type MarksStorage } from './watchedMarks';

function memoryStorage(initial?: string): MarksStorage & { data: Map<string, string> } {
  const data = new Map<string, string>();
  if (initial !== undefined) data.set(WATCHED_MARKS_KEY, initial);
  return { data, getItem: (k) => data.get(k) ?? null, setItem: (k, v) => void data.set(k, v) };
}

describe('watched marks', () => {
  it.each([undefined, '', 'not json', '[true]', 'null', '5'])('reads %j as no marks', (text) => {
    expect(readWatchedMarks(memoryStorage(text))).toEqual({});
  });

  it('keeps the details screen\'s marks when writing one', () => {
    const storage = memoryStorage('{"1_2":true,"other":"kept"}');
    expect(writeWatchedMark('d1', true, storage)).toEqual({ '1_2': true, d1: true });
    expect(JSON.parse(storage.data.get(WATCHED_MARKS_KEY)!)).toEqual({ '1_2': true, other: 'kept', d1: true });
    expect(writeWatchedMark('d1', false, storage).d1).toBe(false);
  });

  it('survives a store that cannot be written or reached', () => {
    const full: MarksStorage = {
      getItem: () => null,
      setItem: () => {
        throw new Error('quota');
      },
    };
    expect(writeWatchedMark('d1', true, full)).toEqual({ d1: true });
    expect(writeWatchedMark('d1', true, null)).toEqual({ d1: true });
    expect(readWatchedMarks(null)).toEqual({});
  });
});
