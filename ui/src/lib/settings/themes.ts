// The accent colours and themes the user can pick, and the CSS custom properties that carry the
// chosen ones to the stylesheet (set on the document's root element).

/** One accent colour; `glow` is the colour at 40 % opacity. */
export interface AccentColor {
  name: string;
  hex: string;
  glow: string;
}

/** Accent colours in display order. */
export const accentPalette: readonly AccentColor[] = [
  { name: 'Purple', hex: '#7c3aed', glow: 'rgba(124, 58, 237, 0.4)' },
  { name: 'Cool Blue', hex: '#3b82f6', glow: 'rgba(59, 130, 246, 0.4)' },
  { name: 'Cyan', hex: '#06b6d4', glow: 'rgba(6, 182, 212, 0.4)' },
  { name: 'Emerald', hex: '#10b981', glow: 'rgba(16, 185, 129, 0.4)' },
  { name: 'Green Apple', hex: '#84cc16', glow: 'rgba(132, 204, 22, 0.4)' },
  { name: 'Dandelion Yellow', hex: '#eab308', glow: 'rgba(234, 179, 8, 0.4)' },
  { name: 'Orange', hex: '#f97316', glow: 'rgba(249, 115, 22, 0.4)' },
  { name: 'Fire Red', hex: '#ef4444', glow: 'rgba(239, 68, 68, 0.4)' },
  { name: 'Rose', hex: '#f43f5e', glow: 'rgba(244, 63, 94, 0.4)' },
  { name: 'Carnation Pink', hex: '#ec4899', glow: 'rgba(236, 72, 153, 0.4)' },
  { name: 'Lavender Dreams', hex: '#a855f7', glow: 'rgba(168, 85, 247, 0.4)' },
  { name: 'Maroon', hex: '#991b1b', glow: 'rgba(153, 27, 27, 0.4)' },
  { name: 'Navy Blue', hex: '#1e3a8a', glow: 'rgba(30, 58, 138, 0.4)' },
  { name: 'Silver Grey', hex: '#94a3b8', glow: 'rgba(148, 163, 184, 0.4)' },
];

/** The accent applied when the chosen name is not in the palette. */
export const DEFAULT_ACCENT_HEX = '#7c3aed';

/** The backgrounds a theme applies. */
export interface ThemeBackground {
  primary: string;
  secondary: string;
  lumenBg: string;
}

/** One theme as the settings screen shows it, with the backgrounds it applies. */
export interface ThemeInfo {
  id: string;
  name: string;
  subtitle: string;
  /** Three colours shown as a bar on the theme's card. */
  preview: readonly [string, string, string];
  /** The colour of the card's marker. */
  cardAccent: string;
  background: ThemeBackground;
}

const DARK_BACKGROUND: ThemeBackground = { primary: '#0C0B12', secondary: '#19173A', lumenBg: '#0C0B12' };

/** Themes in display order. */
export const themeCatalog: readonly ThemeInfo[] = [
  {
    id: 'dark',
    name: 'Lumen Void Dark',
    subtitle: 'Obsidian & Night Violet (#0C0B12)',
    preview: ['#0c0b12', '#19173a', '#7c3aed'],
    cardAccent: '#7c3aed',
    background: DARK_BACKGROUND,
  },
  {
    id: 'amoled',
    name: 'Pure AMOLED Black',
    subtitle: 'True 0% OLED Pitch Black (#000000)',
    preview: ['#000000', '#0a0a0e', '#3b82f6'],
    cardAccent: '#3b82f6',
    background: { primary: '#000000', secondary: '#050508', lumenBg: '#000000' },
  },
  {
    id: 'dracula',
    name: 'Dracula Midnight',
    subtitle: 'Midnight Gothic Violet (#141228)',
    preview: ['#141228', '#282a36', '#bd93f9'],
    cardAccent: '#bd93f9',
    background: { primary: '#282a36', secondary: '#1e1f29', lumenBg: '#282a36' },
  },
  {
    id: 'lavender',
    name: 'Lavender Dreams',
    subtitle: 'Soft Glowing Amethyst (#19173A)',
    preview: ['#19173a', '#241e45', '#c084fc'],
    cardAccent: '#c084fc',
    background: { primary: '#120f24', secondary: '#1d173d', lumenBg: '#120f24' },
  },
  {
    id: 'silent_blue',
    name: 'Ocean Cyan Deep',
    subtitle: 'Deep Abyssal Blue (#080D1A)',
    preview: ['#080d1a', '#0c1b33', '#06b6d4'],
    cardAccent: '#06b6d4',
    background: { primary: '#0a1128', secondary: '#001e3d', lumenBg: '#0a1128' },
  },
  {
    id: 'light',
    name: 'Clean Modern Gray',
    subtitle: 'Neutral Charcoal Slate (#141228)',
    preview: ['#141228', '#1e1e2e', '#94a3b8'],
    cardAccent: '#94a3b8',
    // Its own backgrounds, those of its card's preview: with the dark theme's it looked the same.
    background: { primary: '#141228', secondary: '#1e1e2e', lumenBg: '#141228' },
  },
];

/** The hex colour of an accent name, or the default accent for a name not in the palette. */
export function accentHex(name: unknown): string {
  return accentPalette.find((accent) => accent.name === name)?.hex ?? DEFAULT_ACCENT_HEX;
}

/** The backgrounds of a theme id; any id not in the catalogue gets the dark theme's. */
export function themeBackground(theme: unknown): ThemeBackground {
  return themeCatalog.find((entry) => entry.id === theme)?.background ?? DARK_BACKGROUND;
}

/**
 * The custom properties to set for a theme and an accent, in the order they are set. An empty
 * accent name leaves the accent properties out (they keep whatever they hold).
 */
export function themeProperties(theme: unknown, primaryAccent: unknown): Array<[string, string]> {
  const properties: Array<[string, string]> = [];
  if (primaryAccent !== '' && primaryAccent !== null && primaryAccent !== undefined) {
    const hex = accentHex(primaryAccent);
    properties.push(['--lumen-purple', hex], ['--primary', hex]);
  }
  const background = themeBackground(theme);
  properties.push(
    ['--primary-background-color', background.primary],
    ['--secondary-background-color', background.secondary],
    ['--lumen-bg', background.lumenBg],
  );
  return properties;
}

/** Sets the theme's and the accent's custom properties on a style (the root element's). */
export function applyThemeProperties(
  style: Pick<CSSStyleDeclaration, 'setProperty'>,
  theme: unknown,
  primaryAccent: unknown,
): void {
  for (const [name, value] of themeProperties(theme, primaryAccent)) {
    style.setProperty(name, value);
  }
}
