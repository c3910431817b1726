// The line glyphs of the details screen, inline SVG on a 24-unit grid in the current colour.

import type { ReactNode } from 'react';
import { GLYPH_PATHS, SvgGlyph } from '../../components/glyphs';

export type DetailIconName =
  | 'back'
  | 'play'
  | 'download'
  | 'bookmark'
  | 'share'
  | 'film'
  | 'search'
  | 'x'
  | 'check'
  | 'check-circle'
  | 'chevron-down'
  | 'chevron-left'
  | 'chevron-right'
  | 'star';

const PATHS: Record<DetailIconName, ReactNode> = {
  back: GLYPH_PATHS.back,
  play: GLYPH_PATHS.play,
  download: GLYPH_PATHS.download,
  bookmark: GLYPH_PATHS.bookmark,
  share: (
    <>
      <circle cx="18" cy="5" r="3" />
      <circle cx="6" cy="12" r="3" />
      <circle cx="18" cy="19" r="3" />
      <path d="m8.59 13.51 6.83 3.98M15.41 6.51l-6.82 3.98" />
    </>
  ),
  film: GLYPH_PATHS.film,
  search: (
    <>
      <circle cx="11" cy="11" r="7" />
      <path d="m21 21-4.3-4.3" />
    </>
  ),
  x: GLYPH_PATHS.x,
  check: GLYPH_PATHS.check,
  'check-circle': (
    <>
      <circle cx="12" cy="12" r="10" />
      <path d="m8 12 3 3 5-6" />
    </>
  ),
  'chevron-down': GLYPH_PATHS['chevron-down'],
  'chevron-left': GLYPH_PATHS['chevron-left'],
  'chevron-right': GLYPH_PATHS['chevron-right'],
  star: GLYPH_PATHS.star,
};

const FILLED = new Set<DetailIconName>(['play', 'star']);

export function DetailIcon({ name, size = 18, filled }: { name: DetailIconName; size?: number; filled?: boolean }) {
  const solid = filled ?? FILLED.has(name);
  return (
    <SvgGlyph
      size={size}
      fill={solid ? 'currentColor' : 'none'}
      strokeWidth={solid && name !== 'bookmark' ? 0 : 2}
      focusable="false"
    >
      {PATHS[name]}
    </SvgGlyph>
  );
}

/** A small turning ring. */
export function DetailSpinner({ size = 18 }: { size?: number }) {
  return (
    <svg className="dm-spinner" width={size} height={size} viewBox="0 0 24 24" fill="none" aria-hidden="true">
      <circle cx="12" cy="12" r="9" stroke="currentColor" strokeOpacity="0.25" strokeWidth="3" />
      <path d="M21 12a9 9 0 0 0-9-9" stroke="currentColor" strokeWidth="3" strokeLinecap="round" />
    </svg>
  );
}

function placeholder(width: number, height: number, label: string): string {
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}">` +
    `<rect width="${width}" height="${height}" fill="#1a1826"/>` +
    `<text x="50%" y="50%" fill="#6b6889" font-family="sans-serif" font-size="${Math.round(height / 9)}" ` +
    `text-anchor="middle" dominant-baseline="middle">${label}</text></svg>`;
  return `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
}

/** The stock images: a recommendation's poster and an episode's thumbnail. */
export const POSTER_PLACEHOLDER = placeholder(160, 240, 'No Poster');
export const EPISODE_PLACEHOLDER = placeholder(320, 180, 'Episode');
