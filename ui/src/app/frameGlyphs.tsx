// The frame's own line glyphs (side bar, header, selector), drawn inline.

import type { ReactNode } from 'react';
import { GLYPH_PATHS, SvgGlyph } from '../components/glyphs';

export type FrameGlyphName =
  | 'home'
  | 'search'
  | 'compass'
  | 'library'
  | 'download'
  | 'puzzle'
  | 'settings'
  | 'plug'
  | 'pin'
  | 'refresh'
  | 'shuffle'
  | 'maximize'
  | 'filter'
  | 'x'
  | 'check'
  | 'chevron'
  | 'spinner';

const PATHS: Record<FrameGlyphName, ReactNode> = {
  home: (
    <>
      <path d="M3 10.5 12 3l9 7.5" />
      <path d="M5 9.5V20a1 1 0 0 0 1 1h4v-6h4v6h4a1 1 0 0 0 1-1V9.5" />
    </>
  ),
  search: GLYPH_PATHS.search,
  compass: (
    <>
      <circle cx="12" cy="12" r="9" />
      <path d="m15.5 8.5-2 5-5 2 2-5z" />
    </>
  ),
  library: (
    <>
      <path d="M4 4v16M8 4v16" />
      <path d="m12 5 4-1 4 15-4 1z" />
    </>
  ),
  download: (
    <>
      <path d="M12 3v12" />
      <path d="m7 10 5 5 5-5" />
      <path d="M4 19h16" />
    </>
  ),
  puzzle: (
    <path d="M9 4a2 2 0 1 1 4 0v1h4v4h1a2 2 0 1 1 0 4h-1v5H13v-1a2 2 0 1 0-4 0v1H5v-5h1a2 2 0 1 0 0-4H5V5h4z" />
  ),
  settings: (
    <>
      <circle cx="12" cy="12" r="3" />
      <path d="M12 2v3M12 19v3M4.9 4.9 7 7M17 17l2.1 2.1M2 12h3M19 12h3M4.9 19.1 7 17M17 7l2.1-2.1" />
    </>
  ),
  plug: (
    <>
      <path d="M9 2v5M15 2v5" />
      <path d="M6 7h12v4a6 6 0 0 1-12 0z" />
      <path d="M12 17v5" />
    </>
  ),
  pin: (
    <>
      <path d="M12 17v5" />
      <path d="M8 3h8l-1 6 3 4H6l3-4z" />
    </>
  ),
  refresh: (
    <>
      <path d="M20 11a8 8 0 1 0-2.3 5.7" />
      <path d="M20 4v7h-7" />
    </>
  ),
  shuffle: (
    <>
      <path d="M3 6h4l10 12h4M3 18h4l3-3.6M14 9.6 17 6h4" />
      <path d="m18 3 3 3-3 3M18 15l3 3-3 3" />
    </>
  ),
  maximize: GLYPH_PATHS.maximize,
  filter: <path d="M3 5h18l-7 8v6l-4 2v-8z" />,
  x: GLYPH_PATHS.x,
  check: GLYPH_PATHS.check,
  chevron: GLYPH_PATHS['chevron-down'],
  spinner: <path d="M12 3a9 9 0 1 0 9 9" />,
};

export function FrameGlyph({ name, size = 20, strokeWidth = 2, className }: { name: FrameGlyphName; size?: number; strokeWidth?: number; className?: string }) {
  return (
    <SvgGlyph className={className ?? (name === 'spinner' ? 'rh-spin' : undefined)} size={size} strokeWidth={strokeWidth}>
      {PATHS[name]}
    </SvgGlyph>
  );
}

/** The product logo (three purples), drawn at the side bar's 34 × 22 pixels. */
export function ReelharbourLogo({ width = 34, height = 22 }: { width?: number; height?: number }) {
  return (
    <svg width={width} height={height} viewBox="0 0 34 22" aria-hidden="true">
      <path d="M2 20 11 2h6L8 20z" fill="#4c1d95" />
      <path d="M10 20 19 2h6l-9 18z" fill="#7c3aed" />
      <path d="M18 20 27 2h5l-9 18z" fill="#a855f7" />
    </svg>
  );
}
