// Line glyphs of the extensions screen, drawn inline in the current text colour.

import { SvgGlyph as Glyph, type LineGlyphProps as P } from '../../components/glyphs';

export { CloseGlyph, DownloadGlyph, LayersGlyph } from '../../components/glyphs';

export const CompassGlyph = (p: P) => (
  <Glyph {...p}>
    <circle cx="12" cy="12" r="10" />
    <path d="m16.2 7.8-2 6.3-6.4 2.1 2-6.3z" />
  </Glyph>
);
export const HardDriveGlyph = (p: P) => (
  <Glyph {...p}>
    <path d="M22 12H2M5.5 5.1 2 12v6a2 2 0 0 0 2 2h16a2 2 0 0 0 2-2v-6l-3.5-6.9A2 2 0 0 0 16.8 4H7.2a2 2 0 0 0-1.7 1.1z" />
    <path d="M6 16h.01M10 16h.01" />
  </Glyph>
);
export const ServerGlyph = (p: P) => (
  <Glyph {...p}>
    <rect x="2" y="2" width="20" height="8" rx="2" />
    <rect x="2" y="14" width="20" height="8" rx="2" />
    <path d="M6 6h.01M6 18h.01" />
  </Glyph>
);
export const FolderOpenGlyph = (p: P) => (
  <Glyph {...p}>
    <path d="m6 14 1.5-2.9A2 2 0 0 1 9.2 10H20a2 2 0 0 1 1.9 2.5l-1.5 6a2 2 0 0 1-1.9 1.5H4a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h3.9a2 2 0 0 1 1.7.9l.8 1.2a2 2 0 0 0 1.7.9H18a2 2 0 0 1 2 2v2" />
  </Glyph>
);
export const ShareGlyph = (p: P) => (
  <Glyph {...p}>
    <circle cx="18" cy="5" r="3" />
    <circle cx="6" cy="12" r="3" />
    <circle cx="18" cy="19" r="3" />
    <path d="m8.6 13.5 6.8 4M15.4 6.5l-6.8 4" />
  </Glyph>
);
export const PlusGlyph = (p: P) => (
  <Glyph {...p}>
    <path d="M12 5v14M5 12h14" />
  </Glyph>
);
export const RefreshGlyph = (p: P) => (
  <Glyph {...p}>
    <path d="M21 12a9 9 0 1 1-3-6.7L21 8" />
    <path d="M21 3v5h-5" />
  </Glyph>
);
export const TrashGlyph = (p: P) => (
  <Glyph {...p}>
    <path d="M3 6h18M19 6v14a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2V6M8 6V4a2 2 0 0 1 2-2h4a2 2 0 0 1 2 2v2" />
  </Glyph>
);
export const CopyGlyph = (p: P) => (
  <Glyph {...p}>
    <rect x="9" y="9" width="13" height="13" rx="2" />
    <path d="M5 15H4a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2h9a2 2 0 0 1 2 2v1" />
  </Glyph>
);
export const ExternalGlyph = (p: P) => (
  <Glyph {...p}>
    <path d="M18 13v6a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2h6M15 3h6v6M10 14 21 3" />
  </Glyph>
);
export const ChatGlyph = (p: P) => (
  <Glyph {...p}>
    <path d="M21 15a2 2 0 0 1-2 2H7l-4 4V5a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2z" />
  </Glyph>
);
export const ThumbGlyph = ({ filled, ...p }: P & { filled?: boolean }) => (
  <Glyph {...p}>
    <path
      fill={filled ? 'currentColor' : 'none'}
      d="M7 10v12M15 5.9 14 10h5.8a2 2 0 0 1 1.9 2.6l-2.3 8A2 2 0 0 1 17.5 22H4a2 2 0 0 1-2-2v-8a2 2 0 0 1 2-2h2.8a2 2 0 0 0 1.8-1.1L12 2a3.1 3.1 0 0 1 3 3.9z"
    />
  </Glyph>
);
export const ArrowLeftGlyph = (p: P) => (
  <Glyph {...p}>
    <path d="m12 19-7-7 7-7M19 12H5" />
  </Glyph>
);
export const SearchGlyph = (p: P) => (
  <Glyph {...p}>
    <circle cx="11" cy="11" r="8" />
    <path d="m21 21-4.3-4.3" />
  </Glyph>
);
export const PlayGlyph = (p: P) => (
  <Glyph {...p}>
    <path d="m6 3 14 9-14 9z" />
  </Glyph>
);
export const PackageGlyph = (p: P) => (
  <Glyph {...p}>
    <path d="m7.5 4.3 9 5.2M21 8a2 2 0 0 0-1-1.7l-7-4a2 2 0 0 0-2 0l-7 4A2 2 0 0 0 3 8v8a2 2 0 0 0 1 1.7l7 4a2 2 0 0 0 2 0l7-4a2 2 0 0 0 1-1.7z" />
    <path d="M3.3 7 12 12l8.7-5M12 22V12" />
  </Glyph>
);
export const WarningGlyph = (p: P) => (
  <Glyph {...p}>
    <path d="m21.7 18-8-14a2 2 0 0 0-3.5 0l-8 14A2 2 0 0 0 4 21h16a2 2 0 0 0 1.7-3" />
    <path d="M12 9v4M12 17h.01" />
  </Glyph>
);
export const ClipboardGlyph = (p: P) => (
  <Glyph {...p}>
    <rect x="8" y="2" width="8" height="4" rx="1" />
    <path d="M16 4h2a2 2 0 0 1 2 2v14a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2h2" />
  </Glyph>
);
export const SpinnerGlyph = (p: P) => (
  <Glyph {...p} className={`ext-spin ${p.className ?? ''}`}>
    <path d="M21 12a9 9 0 1 1-6.2-8.6" />
  </Glyph>
);
