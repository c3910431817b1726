import { describe, expect, it } from 'vitest';
import { applyThemeProperties, accentPalette, themeCatalog, themeProperties } from './themes';

const DARK = { '--primary-background-color': '#0C0B12', '--secondary-background-color': '#19173A', '--lumen-bg': '#0C0B12' };

function rgbaOf(hex: string): string {
  const [r, g, b] = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
  return `rgba(${r}, ${g}, ${b}, 0.4)`;
}

describe('tables', () => {
  it('has the 14 accents in display order, each glow the hex at 40 %', () => {
    expect(accentPalette.map((a) => a.name)).toEqual([
      'Purple', 'Cool Blue', 'Cyan', 'Emerald', 'Green Apple', 'Dandelion Yellow', 'Orange', 'Fire Red',
      'Rose', 'Carnation Pink', 'Lavender Dreams', 'Maroon', 'Navy Blue', 'Silver Grey',
    ]);
    for (const accent of accentPalette) {
      expect(accent.hex).toMatch(/^#[0-9a-f]{6}$/);
      expect(accent.glow).toBe(rgbaOf(accent.hex));
    }
  });

  it('has the six themes in display order', () => {
    expect(themeCatalog.map((t) => t.id)).toEqual(['dark', 'amoled', 'dracula', 'lavender', 'silent_blue', 'light']);
    for (const theme of themeCatalog) expect(theme.preview[2]).toBe(theme.cardAccent);
  });

  it('gives every theme backgrounds of its own, so no two look the same', () => {
    const looks = themeCatalog.map((t) => JSON.stringify(themeProperties(t.id, '')).toLowerCase());
    expect(new Set(looks).size).toBe(themeCatalog.length);
  });
});

describe('themeProperties', () => {
  it.each([
    ['dark', DARK],
    ['light', { '--primary-background-color': '#141228', '--secondary-background-color': '#1e1e2e', '--lumen-bg': '#141228' }],
    ['amoled', { '--primary-background-color': '#000000', '--secondary-background-color': '#050508', '--lumen-bg': '#000000' }],
    ['dracula', { '--primary-background-color': '#282a36', '--secondary-background-color': '#1e1f29', '--lumen-bg': '#282a36' }],
    ['lavender', { '--primary-background-color': '#120f24', '--secondary-background-color': '#1d173d', '--lumen-bg': '#120f24' }],
    ['silent_blue', { '--primary-background-color': '#0a1128', '--secondary-background-color': '#001e3d', '--lumen-bg': '#0a1128' }],
    ['sepia', DARK],
    ['', DARK],
    [null, DARK],
    [7, DARK],
  ])('theme %j sets its backgrounds', (theme, expected) => {
    expect(Object.fromEntries(themeProperties(theme, ''))).toEqual(expected);
  });

  it.each([
    ['Purple', '#7c3aed'],
    ['Cool Blue', '#3b82f6'],
    ['Silver Grey', '#94a3b8'],
    ['Teal', '#7c3aed'],
    ['cool blue', '#7c3aed'],
    ['constructor', '#7c3aed'],
    [5, '#7c3aed'],
  ])('accent %j sets --lumen-purple and --primary to %s', (accent, hex) => {
    const properties = Object.fromEntries(themeProperties('dark', accent));
    expect(properties['--lumen-purple']).toBe(hex);
    expect(properties['--primary']).toBe(hex);
  });

  it.each(['', null, undefined])('an empty accent (%j) leaves the accent properties alone', (accent) => {
    const names = themeProperties('amoled', accent).map(([name]) => name);
    expect(names).toEqual(['--primary-background-color', '--secondary-background-color', '--lumen-bg']);
  });
});

describe('applyThemeProperties', () => {
  it('sets every property on the given style', () => {
    const set: Array<[string, string]> = [];
    applyThemeProperties({ setProperty: (name: string, value: string | null) => void set.push([name, value!]) }, 'dracula', 'Rose');
    expect(set).toEqual([
      ['--lumen-purple', '#f43f5e'],
      ['--primary', '#f43f5e'],
      ['--primary-background-color', '#282a36'],
      ['--secondary-background-color', '#1e1f29'],
      ['--lumen-bg', '#282a36'],
    ]);
  });
});
