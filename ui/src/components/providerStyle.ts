// How an extension is drawn when it has no icon of its own (or its icon failed to load): a few
// well-known providers get a fixed gradient and glyph, every other name a hue derived from a hash
// of the name, so the same provider always gets the same colours.

export type ProviderGlyph = 'disc' | 'film' | 'radio' | 'clapperboard' | 'play' | 'sparkles' | 'tv';

export interface ProviderStyle {
  /** First colour of the gradient. */
  from: string;
  /** Second colour of the gradient. */
  to: string;
  /** CSS background: the two colours at 135 degrees. */
  gradient: string;
  /** Text colour. */
  color: string;
  /** The glyph drawn in the fallback box, or null to draw the name's first letter. */
  glyph: ProviderGlyph | null;
}

interface KnownProvider {
  key: string;
  from: string;
  to: string;
  glyph: ProviderGlyph;
}

/** Searched in this order; a key matches when the lower-cased provider name contains it. */
export const KNOWN_PROVIDER_STYLES: readonly KnownProvider[] = [
  { key: 'circle', from: '#f59e0b', to: '#d97706', glyph: 'disc' },
  { key: 'cineplex', from: '#ef4444', to: '#dc2626', glyph: 'film' },
  { key: 'dhakaflix', from: '#06b6d4', to: '#0284c7', glyph: 'radio' },
  { key: 'discovery', from: '#64748b', to: '#475569', glyph: 'clapperboard' },
  { key: 'moviebox', from: '#10b981', to: '#059669', glyph: 'play' },
  { key: 'allwish', from: '#ec4899', to: '#db2777', glyph: 'sparkles' },
  { key: 'aniwatch', from: '#8b5cf6', to: '#7c3aed', glyph: 'sparkles' },
  { key: 'samonline', from: '#3b82f6', to: '#2563eb', glyph: 'tv' },
];

function gradientOf(from: string, to: string): string {
  return `linear-gradient(135deg, ${from}, ${to})`;
}

/**
 * The name's string hash: for each UTF-16 code unit c, h = c + wrap32(32 × h) − h, where only the
 * shifted term is reduced to a signed 32-bit integer and h itself is carried unreduced.
 */
export function providerNameHash(name: string): number {
  let h = 0;
  for (let i = 0; i < name.length; i++) {
    // `h << 5` reduces h to 32 bits before shifting, which equals wrap32(32 × h) for an integer h.
    h = name.charCodeAt(i) + ((h << 5) - h);
  }
  return h;
}

/** The hue (0..359) of a provider without a fixed style. */
export function providerHue(name: string): number {
  return Math.abs(providerNameHash(name)) % 360;
}

export function providerStyle(name: string | null | undefined): ProviderStyle {
  const text = name ?? '';
  const lower = text.toLowerCase();
  const known = KNOWN_PROVIDER_STYLES.find((entry) => lower.includes(entry.key));
  if (known) {
    return { from: known.from, to: known.to, gradient: gradientOf(known.from, known.to), color: '#ffffff', glyph: known.glyph };
  }
  const hue = providerHue(text);
  const from = `hsl(${hue}, 70%, 55%)`;
  const to = `hsl(${(hue + 40) % 360}, 75%, 45%)`;
  return { from, to, gradient: gradientOf(from, to), color: '#ffffff', glyph: null };
}

/** Pixel size of the glyph in a fallback box of `size` pixels. */
export function fallbackGlyphSize(size: number): number {
  return Math.round(size * 0.58);
}

/** Pixel size of the letter in a fallback box of `size` pixels. */
export function fallbackLetterSize(size: number): number {
  return Math.max(10, Math.round(size * 0.48));
}

/** The letter a fallback box shows: the name's first character, upper-cased. */
export function fallbackLetter(name: string | null | undefined): string {
  const first = Array.from((name ?? '').trim())[0];
  return first ? first.toUpperCase() : '';
}
