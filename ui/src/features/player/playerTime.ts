// Time and number texts shown by the player.

/** "m:ss" below an hour, "h:mm:ss" from an hour; anything not finite reads "0:00". */
export function formatTime(seconds: number): string {
  if (!Number.isFinite(seconds)) return '0:00';
  const total = Math.floor(Math.max(0, seconds));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  const ss = String(s).padStart(2, '0');
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${ss}` : `${m}:${ss}`;
}

/** A subtitle delay as shown: two decimals, "s", and a "+" only above 0. */
export function formatDelay(delay: number): string {
  return `${delay > 0 ? '+' : ''}${delay.toFixed(2)}s`;
}

/** Rounds to two decimals, so repeated steps of 0.05 or 0.1 do not drift. */
export function round2(value: number): number {
  return Math.round(value * 100) / 100;
}
