// The left side bar: the logo, the six navigation tabs, and Settings in the footer.

import { FrameGlyph, ReelharbourLogo, type FrameGlyphName } from './frameGlyphs';
import { NAV_TABS, SETTINGS_TAB, type TabEntry, type TabId } from './tabs';

export interface SidebarProps {
  activeTab: TabId;
  setActiveTab: (tab: TabId) => void;
  activeDownloadsCount: number;
}

const TAB_GLYPHS: Record<TabId, FrameGlyphName> = {
  home: 'home',
  search: 'search',
  discover: 'compass',
  library: 'library',
  downloads: 'download',
  plugins: 'puzzle',
  settings: 'settings',
};

export function Sidebar({ activeTab, setActiveTab, activeDownloadsCount }: SidebarProps) {
  const button = (tab: TabEntry) => {
    const active = tab.id === activeTab;
    return (
      <button
        key={tab.id}
        type="button"
        className={'rh-nav-button' + (active ? ' rh-nav-button--active' : '')}
        title={tab.title ?? tab.label}
        aria-current={active ? 'page' : undefined}
        onClick={() => setActiveTab(tab.id)}
      >
        <span className="rh-nav-glyph">
          <FrameGlyph name={TAB_GLYPHS[tab.id]} size={22} strokeWidth={active ? 2.6 : 1.8} />
          {tab.id === 'downloads' && activeDownloadsCount > 0 && (
            <span className="rh-nav-badge" aria-label={`${activeDownloadsCount} active downloads`}>
              {activeDownloadsCount}
            </span>
          )}
        </span>
        <span className="rh-nav-label">{tab.label}</span>
      </button>
    );
  };

  return (
    <nav className="rh-sidebar" aria-label="Main">
      <button type="button" className="rh-sidebar-logo" title="Reelharbour" onClick={() => setActiveTab('home')}>
        <ReelharbourLogo />
      </button>
      <div className="rh-sidebar-tabs">{NAV_TABS.map(button)}</div>
      <div className="rh-sidebar-footer">{button(SETTINGS_TAB)}</div>
    </nav>
  );
}

export default Sidebar;
