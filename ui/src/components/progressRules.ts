// The rules behind the download pie clock and the watch-progress target: what they show for a
// given percentage and status. Kept apart from the components so they can be tested directly.

/** A percentage held to 0..100; anything that is not a finite number reads as 0. */
export function clampPercent(value: number | null | undefined): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return 0;
  return Math.min(100, Math.max(0, value));
}

/** Tooltip of the pie clock: "Downloading: 42.0%" or "{status}: 42.0%". */
export function pieClockTitle(pct: number, status: string): string {
  const r = clampPercent(pct).toFixed(1);
  return status === 'downloading' ? `Downloading: ${r}%` : `${status}: ${r}%`;
}

/** The pie clock's disc: the done part solid, the rest faint; amber while paused, else white. */
export function pieClockBackground(pct: number, status: string): string {
  const r = clampPercent(pct);
  const [done, rest] = status === 'paused' ? ['#f59e0b', 'rgba(245, 158, 11, 0.22)'] : ['#ffffff', 'rgba(255, 255, 255, 0.22)'];
  return `conic-gradient(${done} 0% ${r}%, ${rest} ${r}% 100%)`;
}

/** Radius of the watch-progress ring in its 28 × 28 drawing. */
export const RING_RADIUS = 11;
/** Circumference of that ring: the dash length of the progress arc. */
export const RING_CIRCUMFERENCE = 2 * Math.PI * RING_RADIUS;

/** Dash offset of the progress arc: the part of the circumference not yet watched. */
export function ringDashOffset(percent: number): number {
  return RING_CIRCUMFERENCE - (clampPercent(percent) / 100) * RING_CIRCUMFERENCE;
}

export type WatchLook = 'watched' | 'progress' | 'unwatched';

export function watchLook(percent: number | null | undefined, isWatched: boolean | null | undefined): WatchLook {
  if (isWatched) return 'watched';
  if (typeof percent === 'number' && percent > 0) return 'progress';
  return 'unwatched';
}

export function watchTitle(look: WatchLook, percent: number | null | undefined): string {
  switch (look) {
    case 'watched':
      return 'Watched (Click to mark unwatched)';
    case 'progress':
      return `Watched: ${percent}% (Click to mark completed)`;
    case 'unwatched':
      return 'Unwatched (Click to mark watched)';
  }
}
