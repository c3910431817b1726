// The few line glyphs the search components draw, as inline SVG on a 24-unit grid.

import type { ReactNode } from 'react';
import { GLYPH_PATHS, RingSpinner, SvgGlyph } from '../../components/glyphs';

export type SearchGlyphName = 'search' | 'clock' | 'x' | 'filter' | 'check' | 'layers' | 'grid';

const PATHS: Record<SearchGlyphName, ReactNode> = {
  search: GLYPH_PATHS.search,
  clock: (
    <>
      <circle cx="12" cy="12" r="9" />
      <path d="M12 7v5l3 2" />
    </>
  ),
  x: GLYPH_PATHS.x,
  filter: <path d="M3 5h18l-7 8.5V19l-4 2v-7.5z" />,
  check: <path d="m5 12.5 4.5 4.5L19 7.5" />,
  layers: (
    <>
      <path d="m12 3 9 5-9 5-9-5z" />
      <path d="m3 13 9 5 9-5" />
    </>
  ),
  grid: (
    <>
      <rect x="3.5" y="3.5" width="7" height="7" rx="1.5" />
      <rect x="13.5" y="3.5" width="7" height="7" rx="1.5" />
      <rect x="3.5" y="13.5" width="7" height="7" rx="1.5" />
      <rect x="13.5" y="13.5" width="7" height="7" rx="1.5" />
    </>
  ),
};

export function SearchGlyph({ name, size = 16 }: { name: SearchGlyphName; size?: number }) {
  return (
    <SvgGlyph size={size} focusable="false">
      {PATHS[name]}
    </SvgGlyph>
  );
}

/** A spinning ring (turned by search.css). */
export function SearchSpinner({ size = 18 }: { size?: number }) {
  return <RingSpinner className="rh-search-spinner" size={size} />;
}
