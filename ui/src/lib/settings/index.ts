// The front-end's settings: the object, its provider and hook, and the theme tables.
export * from './settingsObject';
export * from './themes';
export { SettingsProvider, useSettings, type SettingsContextValue, type SettingsProviderProps } from './SettingsProvider';
