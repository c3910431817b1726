// Inline glyphs of the player controls.

import type { ReactNode } from 'react';
import { GLYPH_PATHS, SvgGlyph } from '../../components/glyphs';

const paths: Record<string, ReactNode> = {
  play: <path d="M8 5v14l11-7z" fill="currentColor" stroke="none" />,
  pause: (
    <g fill="currentColor" stroke="none">
      <rect x="6" y="5" width="4" height="14" rx="1" />
      <rect x="14" y="5" width="4" height="14" rx="1" />
    </g>
  ),
  forward: <path d="M5 6l7 6-7 6zM13 6l7 6-7 6z" fill="currentColor" stroke="none" />,
  rewind: <path d="M19 6l-7 6 7 6zM11 6l-7 6 7 6z" fill="currentColor" stroke="none" />,
  back: <path d="M15 18l-6-6 6-6" />,
  previous: <path d="M18 6l-8 6 8 6zM6 6v12" />,
  next: <path d="M6 6l8 6-8 6zM18 6v12" />,
  volume: <path d="M4 9h4l5-4v14l-5-4H4zM16 9a4 4 0 010 6M18.5 6.5a7.5 7.5 0 010 11" />,
  muted: <path d="M4 9h4l5-4v14l-5-4H4zM17 9l5 6M22 9l-5 6" />,
  fullscreen: GLYPH_PATHS.maximize,
  exitFullscreen: <path d="M9 4v5H4M15 4v5h5M9 20v-5H4M15 20v-5h5" />,
  subtitles: <path d="M3 5h18v14H3zM7 13h4M13 13h4M7 16h10" />,
  audio: <path d="M9 18V6l10-2v12M9 18a3 3 0 11-6 0 3 3 0 016 0zM19 16a3 3 0 11-6 0 3 3 0 016 0z" />,
  settings: (
    <g>
      <circle cx="12" cy="12" r="3" />
      <path d="M12 2v3M12 19v3M2 12h3M19 12h3M4.9 4.9l2.1 2.1M17 17l2.1 2.1M4.9 19.1L7 17M17 7l2.1-2.1" />
    </g>
  ),
  aspect: <path d="M3 6h18v12H3zM7 10v4M17 10v4" />,
  episodes: <path d="M4 6h16M4 12h16M4 18h10" />,
  server: <path d="M4 4h16v6H4zM4 14h16v6H4zM8 7h.01M8 17h.01" />,
  cpu: <path d="M7 7h10v10H7zM10 2v3M14 2v3M10 19v3M14 19v3M2 10h3M2 14h3M19 10h3M19 14h3" />,
  rotate: <path d="M21 12a9 9 0 11-3-6.7L21 8M21 3v5h-5" />,
  close: <path d="M6 6l12 12M18 6L6 18" />,
  check: <path d="M5 12l5 5 9-10" />,
  search: <path d="M11 18a7 7 0 110-14 7 7 0 010 14zM21 21l-5-5" />,
};

export type IconName = keyof typeof paths;

export function Icon({ name, size = 20, className }: { name: IconName; size?: number; className?: string }) {
  return (
    <SvgGlyph className={className} size={size}>
      {paths[name]}
    </SvgGlyph>
  );
}
