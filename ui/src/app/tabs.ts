// The frame's tabs, in side-bar order; Settings stands apart at the bottom.

export type TabId = 'home' | 'search' | 'discover' | 'library' | 'downloads' | 'plugins' | 'settings';

export interface TabEntry {
  id: TabId;
  label: string;
  /** Hover title where it differs from the label. */
  title?: string;
}

export const NAV_TABS: readonly TabEntry[] = [
  { id: 'home', label: 'Board' },
  { id: 'search', label: 'Search' },
  { id: 'discover', label: 'Discover' },
  { id: 'library', label: 'Library' },
  { id: 'downloads', label: 'Downloads', title: 'Offline Downloads' },
  { id: 'plugins', label: 'Addons' },
];

export const SETTINGS_TAB: TabEntry = { id: 'settings', label: 'Settings' };

/** The screen-view path of a tab: "/" followed by its id. */
export function tabPath(tab: TabId): string {
  return '/' + tab;
}
