import { describe, expect, it } from 'vitest';
import { formatByteSize } from './formatByteSize';
import {
  RING_CIRCUMFERENCE,
  clampPercent,
  pieClockBackground,
  pieClockTitle,
  ringDashOffset,
  watchLook,
  watchTitle,
} from './progressRules';

describe('formatByteSize', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1048575, '1024.0 KB'],
    [1048576, '1.0 MB'],
    [5.5 * 1048576, '5.5 MB'],
    [1073741824, '1.00 GB'],
    [3.456 * 1073741824, '3.46 GB'],
    [Number.NaN, '0 B'],
  ])('%d bytes read %s', (bytes, text) => {
    expect(formatByteSize(bytes)).toBe(text);
  });
});

describe('download pie clock', () => {
  it('clamps the percentage', () => {
    expect(clampPercent(-5)).toBe(0);
    expect(clampPercent(130)).toBe(100);
    expect(clampPercent(42.5)).toBe(42.5);
    expect(clampPercent(Number.NaN)).toBe(0);
    expect(clampPercent(undefined)).toBe(0);
  });

  it('titles by status with one decimal', () => {
    expect(pieClockTitle(42, 'downloading')).toBe('Downloading: 42.0%');
    expect(pieClockTitle(12.34, 'paused')).toBe('paused: 12.3%');
    expect(pieClockTitle(-5, 'pending')).toBe('pending: 0.0%');
    expect(pieClockTitle(130, 'downloading')).toBe('Downloading: 100.0%');
  });

  it('draws amber while paused and white otherwise, clamped', () => {
    expect(pieClockBackground(30, 'paused')).toBe('conic-gradient(#f59e0b 0% 30%, rgba(245, 158, 11, 0.22) 30% 100%)');
    expect(pieClockBackground(130, 'downloading')).toBe('conic-gradient(#ffffff 0% 100%, rgba(255, 255, 255, 0.22) 100% 100%)');
    expect(pieClockBackground(-5, 'pending')).toBe('conic-gradient(#ffffff 0% 0%, rgba(255, 255, 255, 0.22) 0% 100%)');
  });
});

describe('watch progress target', () => {
  it('chooses its look: watched wins, then progress above 0', () => {
    expect(watchLook(50, true)).toBe('watched');
    expect(watchLook(50, false)).toBe('progress');
    expect(watchLook(0, false)).toBe('unwatched');
    expect(watchLook(-1, false)).toBe('unwatched');
  });

  it('titles each look', () => {
    expect(watchTitle('watched', 100)).toBe('Watched (Click to mark unwatched)');
    expect(watchTitle('progress', 37)).toBe('Watched: 37% (Click to mark completed)');
    expect(watchTitle('unwatched', 0)).toBe('Unwatched (Click to mark watched)');
  });

  it('offsets the ring dash by the unwatched part, clamped', () => {
    expect(RING_CIRCUMFERENCE).toBeCloseTo(2 * Math.PI * 11);
    expect(ringDashOffset(0)).toBeCloseTo(RING_CIRCUMFERENCE);
    expect(ringDashOffset(25)).toBeCloseTo(0.75 * RING_CIRCUMFERENCE);
    expect(ringDashOffset(100)).toBeCloseTo(0);
    expect(ringDashOffset(250)).toBeCloseTo(0);
  });
});
