import { describe, expect, it } from 'vitest';
import {
  fallbackGlyphSize,
  fallbackLetter,
  fallbackLetterSize,
  providerHue,
  providerNameHash,
  providerStyle,
} from './providerStyle';

/** The hash written out with exact integers, as a reference for the fast form. */
function referenceHash(name: string): bigint {
  const wrap32 = (v: bigint) => BigInt.asIntN(32, v);
  let h = 0n;
  for (let i = 0; i < name.length; i++) h = BigInt(name.charCodeAt(i)) + wrap32(32n * h) - h;
  return h;
}

describe('providerStyle', () => {
  it.each([
    ['CircleFTP', '#f59e0b', '#d97706', 'disc'],
    ['Cineplex BD', '#ef4444', '#dc2626', 'film'],
    ['DhakaFlix (BDIX)', '#06b6d4', '#0284c7', 'radio'],
    ['DiscoveryFTP', '#64748b', '#475569', 'clapperboard'],
    ['MovieBox', '#10b981', '#059669', 'play'],
    ['AllWish', '#ec4899', '#db2777', 'sparkles'],
    ['AniWatch', '#8b5cf6', '#7c3aed', 'sparkles'],
    ['SamOnline', '#3b82f6', '#2563eb', 'tv'],
  ])('%s has its fixed style', (name, from, to, glyph) => {
    expect(providerStyle(name)).toEqual({
      from,
      to,
      gradient: `linear-gradient(135deg, ${from}, ${to})`,
      color: '#ffffff',
      glyph,
    });
  });

  it('takes the first matching row in table order', () => {
    // Contains both "circle" and "cineplex": the earlier row wins.
    expect(providerStyle('Cineplex Circle').glyph).toBe('disc');
  });

  it('gives other names a hashed hue and no glyph', () => {
    const hue = providerHue('MyProvider');
    const style = providerStyle('MyProvider');
    expect(style.glyph).toBeNull();
    expect(style.from).toBe(`hsl(${hue}, 70%, 55%)`);
    expect(style.to).toBe(`hsl(${(hue + 40) % 360}, 75%, 45%)`);
    expect(style.color).toBe('#ffffff');
  });

  it('hashes like the exact-integer definition, also past the 32-bit range', () => {
    for (const name of ['', 'a', 'MyProvider', 'A much longer provider name ✨ with symbols', 'ÿÿÿÿÿÿÿÿÿÿÿÿ', '日本語プロバイダー']) {
      expect(BigInt(providerNameHash(name))).toBe(referenceHash(name));
    }
    expect(providerNameHash('a')).toBe(97);
    expect(providerNameHash('ab')).toBe(97 * 31 + 98);
    expect(providerHue('a')).toBe(97);
    expect(Math.abs(providerNameHash('A much longer provider name'))).toBeGreaterThan(2 ** 31);
  });

  it('tolerates a missing name', () => {
    expect(providerStyle(undefined).glyph).toBeNull();
    expect(providerStyle(null).from).toBe('hsl(0, 70%, 55%)');
  });
});

describe('fallback sizes and letter', () => {
  it.each([
    [22, 13, 11],
    [18, 10, 10],
    [10, 6, 10],
    [40, 23, 19],
  ])('size %i: glyph %i, letter %i', (size, glyph, letter) => {
    expect(fallbackGlyphSize(size)).toBe(glyph);
    expect(fallbackLetterSize(size)).toBe(letter);
  });

  it('uses the first character upper-cased', () => {
    expect(fallbackLetter('myProvider')).toBe('M');
    expect(fallbackLetter('éclair')).toBe('É');
    expect(fallbackLetter('')).toBe('');
    expect(fallbackLetter(undefined)).toBe('');
  });
});
