// The line glyphs every screen shares, as inline SVG on a 24-unit grid. They take the current
// text colour unless told otherwise. Glyphs only one screen draws stay with that screen, built on
// `SvgGlyph` and the shapes in `GLYPH_PATHS`.

import type { ReactNode, SVGProps } from 'react';

export type GlyphName =
  | 'disc'
  | 'film'
  | 'radio'
  | 'clapperboard'
  | 'play'
  | 'sparkles'
  | 'tv'
  | 'tv-tall'
  | 'star'
  | 'x'
  | 'chevron-left'
  | 'chevron-right'
  | 'layers'
  | 'check'
  | 'pause'
  | 'grid'
  | 'download'
  | 'bookmark'
  | 'back'
  | 'chevron-down'
  | 'maximize'
  | 'search';

/** The shapes of every shared glyph, for screens that keep a name-keyed table of their own. */
export const GLYPH_PATHS: Record<GlyphName, ReactNode> = {
  disc: (
    <>
      <circle cx="12" cy="12" r="10" />
      <circle cx="12" cy="12" r="2" />
    </>
  ),
  film: (
    <>
      <rect x="3" y="3" width="18" height="18" rx="2" />
      <path d="M7 3v18M17 3v18M3 7.5h4M3 12h18M3 16.5h4M17 7.5h4M17 16.5h4" />
    </>
  ),
  radio: (
    <>
      <circle cx="12" cy="12" r="2" />
      <path d="M16.24 7.76a6 6 0 0 1 0 8.49M7.76 16.24a6 6 0 0 1 0-8.49M19.07 4.93a10 10 0 0 1 0 14.14M4.93 19.07a10 10 0 0 1 0-14.14" />
    </>
  ),
  clapperboard: (
    <>
      <path d="M4 11h16v8a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2z" />
      <path d="M4 11 3.2 7.1a2 2 0 0 1 1.5-2.4l11.7-2.6a2 2 0 0 1 2.4 1.5L19.6 7z" />
      <path d="m7.6 6.2 3 3.8M12.5 5.1l3 3.9" />
    </>
  ),
  play: <path d="M7 4.5v15a1 1 0 0 0 1.5.86l12-7.5a1 1 0 0 0 0-1.72l-12-7.5A1 1 0 0 0 7 4.5z" />,
  sparkles: (
    <>
      <path d="M10 3.5 11.6 8a2 2 0 0 0 1.2 1.2l4.5 1.6-4.5 1.6a2 2 0 0 0-1.2 1.2L10 18.1l-1.6-4.5a2 2 0 0 0-1.2-1.2L2.7 10.8l4.5-1.6A2 2 0 0 0 8.4 8z" />
      <path d="M19 3v4M17 5h4M18 16v4M16 18h4" />
    </>
  ),
  tv: (
    <>
      <rect x="2" y="7" width="20" height="14" rx="2" />
      <path d="m17 2-5 5-5-5" />
    </>
  ),
  'tv-tall': (
    <>
      <rect x="2" y="7" width="20" height="15" rx="2" />
      <path d="M17 2l-5 5-5-5" />
    </>
  ),
  star: <path d="M12 2.5l2.94 5.96 6.56.95-4.75 4.63 1.12 6.54L12 17.5l-5.87 3.08 1.12-6.54L2.5 9.41l6.56-.95z" />,
  x: <path d="M18 6 6 18M6 6l12 12" />,
  'chevron-left': <path d="m15 18-6-6 6-6" />,
  'chevron-right': <path d="m9 18 6-6-6-6" />,
  layers: (
    <>
      <path d="m12 2 10 5-10 5L2 7z" />
      <path d="m2 17 10 5 10-5M2 12l10 5 10-5" />
    </>
  ),
  check: <path d="M20 6 9 17l-5-5" />,
  pause: <path d="M8 5v14M16 5v14" />,
  grid: (
    <>
      <rect x="3" y="3" width="7" height="7" rx="1" />
      <rect x="14" y="3" width="7" height="7" rx="1" />
      <rect x="3" y="14" width="7" height="7" rx="1" />
      <rect x="14" y="14" width="7" height="7" rx="1" />
    </>
  ),
  download: <path d="M21 15v4a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2v-4M7 10l5 5 5-5M12 15V3" />,
  bookmark: <path d="M19 21l-7-5-7 5V5a2 2 0 0 1 2-2h10a2 2 0 0 1 2 2z" />,
  back: <path d="M19 12H5M12 19l-7-7 7-7" />,
  'chevron-down': <path d="m6 9 6 6 6-6" />,
  maximize: <path d="M4 9V4h5M20 9V4h-5M4 15v5h5M20 15v5h-5" />,
  search: (
    <>
      <circle cx="11" cy="11" r="7" />
      <path d="m20 20-3.5-3.5" />
    </>
  ),
};

export interface SvgGlyphProps extends SVGProps<SVGSVGElement> {
  size?: number;
}

/** The common frame of a line glyph: a square 24-unit grid, outlined in the current colour and hidden from assistive technology. */
export function SvgGlyph({ size = 16, fill = 'none', strokeWidth = 2, children, ...rest }: SvgGlyphProps) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill={fill}
      stroke="currentColor"
      strokeWidth={strokeWidth}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      {...rest}
    >
      {children}
    </svg>
  );
}

/** Glyphs drawn filled rather than outlined. */
const FILLED: ReadonlySet<GlyphName> = new Set<GlyphName>(['play', 'star']);

export interface GlyphProps extends Omit<SVGProps<SVGSVGElement>, 'name'> {
  name: GlyphName;
  size?: number;
  strokeWidth?: number;
}

export function Glyph({ name, size = 16, strokeWidth = 2, ...rest }: GlyphProps) {
  const filled = FILLED.has(name);
  return (
    <SvgGlyph
      size={size}
      fill={filled ? 'currentColor' : 'none'}
      strokeWidth={filled ? 0 : strokeWidth}
      focusable="false"
      {...rest}
    >
      {GLYPH_PATHS[name]}
    </SvgGlyph>
  );
}

/** A small spinning ring (the stylesheet turns it). */
export function Spinner({ size = 18, className }: { size?: number; className?: string }) {
  return <RingSpinner size={size} className={className ? `rh-spinner ${className}` : 'rh-spinner'} />;
}

/** The spinning ring with exactly the class a screen's stylesheet turns. */
export function RingSpinner({ size = 18, className }: { size?: number; className: string }) {
  return (
    <svg
      className={className}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth="2.5"
      strokeLinecap="round"
      aria-hidden="true"
      focusable="false"
    >
      <path d="M21 12a9 9 0 1 1-6.22-8.56" />
    </svg>
  );
}

/** Size and class of a single shared glyph drawn as its own component. */
export interface LineGlyphProps {
  size?: number;
  className?: string;
}

function lineGlyph(name: GlyphName) {
  return function LineGlyph(p: LineGlyphProps) {
    return <SvgGlyph {...p}>{GLYPH_PATHS[name]}</SvgGlyph>;
  };
}

export const FilmGlyph = lineGlyph('film');
export const DownloadGlyph = lineGlyph('download');
export const TvGlyph = lineGlyph('tv-tall');
export const BackGlyph = lineGlyph('back');
export const CloseGlyph = lineGlyph('x');
export const LayersGlyph = lineGlyph('layers');
