// Holds the settings object for the page's life and hands it out through `useSettings`. Every
// change produces a new object, which is written back to local storage; the theme and the accent
// are applied to the document's root element as they change. The logic lives in the pure
// functions of settingsObject.ts and themes.ts.

import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import {
  exportSettingsJson,
  loadSettings,
  newCustomSiteId,
  parseImportedSettings,
  saveSettings,
  withCustomSite,
  withoutCustomSite,
  withSetting,
  withSubtitleStyle,
  createDefaultSettings,
  type CustomSite,
  type SettingsObject,
  type SettingsStorage,
  type SubtitleStyle,
} from './settingsObject';
import { applyThemeProperties } from './themes';

export { accentPalette, themeCatalog } from './themes';

/** What `useSettings` offers. */
export interface SettingsContextValue {
  settings: SettingsObject;
  /** Replaces one top-level field (a nested object whole: pass the merged object). */
  updateSetting: <K extends keyof SettingsObject>(key: K, value: SettingsObject[K]) => void;
  /** Replaces one field of the subtitle style. */
  updateSubtitleStyle: <K extends keyof SubtitleStyle>(key: K, value: SubtitleStyle[K]) => void;
  /** Appends a site override under a new id. */
  addCustomSite: (site: Omit<CustomSite, 'id'>) => void;
  /** Removes the site override with that id. */
  removeCustomSite: (id: string) => void;
  /** Replaces the settings by the defaults. */
  resetSettings: () => void;
  /** The settings as JSON text indented by 2 spaces. */
  exportSettingsJson: () => string;
  /** Takes a backup text; false (and nothing changes) when it is not a JSON object. */
  importSettingsJson: (text: string) => boolean;
}

const SettingsContext = createContext<SettingsContextValue | null>(null);

/** The page's local storage, or null where it cannot be reached. */
function browserStorage(): SettingsStorage | null {
  try {
    return typeof window === 'undefined' ? null : window.localStorage;
  } catch {
    return null;
  }
}

export interface SettingsProviderProps {
  children?: ReactNode;
  /** Where the settings are kept; the page's local storage when not given. */
  storage?: SettingsStorage | null;
  /** Where the theme's custom properties go; the document's root element when not given. */
  rootStyle?: Pick<CSSStyleDeclaration, 'setProperty'>;
}

export function SettingsProvider({ children, storage, rootStyle }: SettingsProviderProps) {
  const [store] = useState(() => (storage === undefined ? browserStorage() : storage));
  const [settings, setSettings] = useState(() => loadSettings(store));

  useEffect(() => {
    saveSettings(settings, store);
  }, [settings, store]);

  const { theme, primaryAccent } = settings;
  useEffect(() => {
    const style = rootStyle ?? (typeof document === 'undefined' ? undefined : document.documentElement.style);
    if (style) applyThemeProperties(style, theme, primaryAccent);
  }, [theme, primaryAccent, rootStyle]);

  const value = useMemo<SettingsContextValue>(
    () => ({
      settings,
      updateSetting: (key, next) => setSettings((current) => withSetting(current, key, next)),
      updateSubtitleStyle: (key, next) => setSettings((current) => withSubtitleStyle(current, key, next)),
      addCustomSite: (site) => {
        const id = newCustomSiteId();
        setSettings((current) => withCustomSite(current, site, id));
      },
      removeCustomSite: (id) => setSettings((current) => withoutCustomSite(current, id)),
      resetSettings: () => setSettings(createDefaultSettings()),
      exportSettingsJson: () => exportSettingsJson(settings),
      importSettingsJson: (text) => {
        const imported = parseImportedSettings(text);
        if (imported === null) return false;
        setSettings(imported);
        return true;
      },
    }),
    [settings],
  );

  return <SettingsContext.Provider value={value}>{children}</SettingsContext.Provider>;
}

/** The settings and their operations; only inside a `SettingsProvider`. */
export function useSettings(): SettingsContextValue {
  const value = useContext(SettingsContext);
  if (value === null) throw new Error('useSettings must be used within a SettingsProvider');
  return value;
}
