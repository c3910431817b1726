// The line glyphs of the downloads screen, drawn inline on a 24-unit grid in the current colour.

import { SvgGlyph as Glyph, type LineGlyphProps as GlyphProps } from '../../components/glyphs';

export { BackGlyph, DownloadGlyph, FilmGlyph, TvGlyph } from '../../components/glyphs';

export const FolderOpenGlyph = (p: GlyphProps) => (
  <Glyph {...p}>
    <path d="M6 14l1.5-2.9A2 2 0 0 1 9.24 10H20a2 2 0 0 1 1.94 2.5l-1.54 6a2 2 0 0 1-1.95 1.5H4a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h3.9a2 2 0 0 1 1.69.9l.81 1.2a2 2 0 0 0 1.67.9H18a2 2 0 0 1 2 2v2" />
  </Glyph>
);

export const LinkGlyph = (p: GlyphProps) => (
  <Glyph {...p}>
    <path d="M10 13a5 5 0 0 0 7.54.54l3-3a5 5 0 0 0-7.07-7.07l-1.72 1.71" />
    <path d="M14 11a5 5 0 0 0-7.54-.54l-3 3a5 5 0 0 0 7.07 7.07l1.71-1.71" />
  </Glyph>
);

export const LayersGlyph = (p: GlyphProps) => (
  <Glyph {...p}>
    <path d="M12 2l10 5-10 5L2 7l10-5z" />
    <path d="M2 17l10 5 10-5M2 12l10 5 10-5" />
  </Glyph>
);

export const RotateGlyph = (p: GlyphProps) => (
  <Glyph {...p}>
    <path d="M21 12a9 9 0 1 1-9-9c2.52 0 4.93 1 6.74 2.74L21 8" />
    <path d="M21 3v5h-5" />
  </Glyph>
);

export const SearchGlyph = (p: GlyphProps) => (
  <Glyph {...p}>
    <circle cx="11" cy="11" r="8" />
    <path d="M21 21l-4.3-4.3" />
  </Glyph>
);

export const CloseGlyph = (p: GlyphProps) => (
  <Glyph {...p}>
    <path d="M18 6L6 18M6 6l12 12" />
  </Glyph>
);

export const CheckCircleGlyph = (p: GlyphProps) => (
  <Glyph {...p}>
    <circle cx="12" cy="12" r="10" />
    <path d="M9 12l2 2 4-4" />
  </Glyph>
);

export const AlertCircleGlyph = (p: GlyphProps) => (
  <Glyph {...p}>
    <circle cx="12" cy="12" r="10" />
    <path d="M12 8v4M12 16h.01" />
  </Glyph>
);

export const CheckGlyph = (p: GlyphProps) => (
  <Glyph {...p}>
    <path d="M20 6L9 17l-5-5" />
  </Glyph>
);

export const TrashGlyph = (p: GlyphProps) => (
  <Glyph {...p}>
    <path d="M3 6h18M19 6v14a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2V6M8 6V4a2 2 0 0 1 2-2h4a2 2 0 0 1 2 2v2M10 11v6M14 11v6" />
  </Glyph>
);

export const PlayGlyph = (p: GlyphProps) => (
  <Glyph {...p}>
    <path d="M6 3l14 9-14 9V3z" fill="currentColor" />
  </Glyph>
);

export const PauseGlyph = (p: GlyphProps) => (
  <Glyph {...p}>
    <path d="M7 4h3v16H7zM14 4h3v16h-3z" fill="currentColor" />
  </Glyph>
);

export const CompassGlyph = (p: GlyphProps) => (
  <Glyph {...p}>
    <circle cx="12" cy="12" r="10" />
    <path d="M16.24 7.76l-2.12 6.36-6.36 2.12 2.12-6.36 6.36-2.12z" />
  </Glyph>
);

export const ListChecksGlyph = (p: GlyphProps) => (
  <Glyph {...p}>
    <path d="M3 6l1.5 1.5L7 5M3 12l1.5 1.5L7 11M3 18l1.5 1.5L7 17M11 6h10M11 12h10M11 18h10" />
  </Glyph>
);

export const HardDriveGlyph = (p: GlyphProps) => (
  <Glyph {...p}>
    <path d="M22 12H2M5.45 5.11L2 12v6a2 2 0 0 0 2 2h16a2 2 0 0 0 2-2v-6l-3.45-6.89A2 2 0 0 0 16.76 4H7.24a2 2 0 0 0-1.79 1.11zM6 16h.01M10 16h.01" />
  </Glyph>
);
