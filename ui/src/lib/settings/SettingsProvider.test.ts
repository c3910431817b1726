// The provider rendered to a string on the server renderer: the first render's value (effects do
// not run there; saving and applying the theme are the pure functions tested beside this file).
import { createElement } from 'react';
import { renderToString } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
import { SETTINGS_STORAGE_KEY, type SettingsStorage } from './settingsObject';
import { SettingsProvider, useSettings, type SettingsContextValue } from './SettingsProvider';

function storageWith(value: unknown): SettingsStorage {
  const items = new Map([[SETTINGS_STORAGE_KEY, JSON.stringify(value)]]);
  return { getItem: (key) => items.get(key) ?? null, setItem: (key, text) => void items.set(key, text) };
}

function renderWith(storage: SettingsStorage | null): SettingsContextValue {
  let seen: SettingsContextValue | undefined;
  function Probe() {
    seen = useSettings();
    return null;
  }
  renderToString(createElement(SettingsProvider, { storage, rootStyle: { setProperty: () => {} } }, createElement(Probe)));
  return seen!;
}

describe('SettingsProvider', () => {
  it('offers the settings loaded from its storage', () => {
    const value = renderWith(storageWith({ theme: 'amoled', subtitles: { fontSize: 30 } }));
    expect(value.settings.theme).toBe('amoled');
    expect(value.settings.subtitles.fontSize).toBe(30);
    expect(value.settings.subtitles.fontFamily).toBe('Inter');
    expect(JSON.parse(value.exportSettingsJson())).toEqual(value.settings);
  });

  it('answers import texts that are no JSON object with false', () => {
    const value = renderWith({ getItem: () => null, setItem: () => {} });
    expect(value.settings.theme).toBe('dark');
    expect(value.importSettingsJson('42')).toBe(false);
  });

  it('refuses useSettings outside a provider', () => {
    function Orphan() {
      useSettings();
      return null;
    }
    expect(() => renderToString(createElement(Orphan))).toThrow('useSettings must be used within a SettingsProvider');
  });
});
