// The header above the main area: the search box on the left; random pick, refresh, full
// screen and the extension selector on the right.

import type { RefObject } from 'react';
import type { SearchEngine } from '../features/search/useSearchEngine';
import type { ExtensionInfo } from '../lib/records';
import { ExtensionSelector, type ExtensionSelectorProps } from './ExtensionSelector';
import { FrameGlyph } from './frameGlyphs';
import { HeaderSearch } from './HeaderSearch';
import type { TabId } from './tabs';

export interface HeaderProps {
  searchEngine: SearchEngine;
  extensions: ExtensionInfo[];
  searchInputRef: RefObject<HTMLInputElement | null>;
  activeTab: TabId;
  setActiveTab: (tab: TabId) => void;
  onPlayUrl: (url: string) => void;
  onRandomPick: () => void;
  onRefresh: () => void;
  /** Shelves are loading or a refresh runs: the refresh button waits and its glyph spins. */
  refreshBusy: boolean;
  selector: ExtensionSelectorProps;
}

/** Leaves full screen when the page is in it, else asks for it on the whole page. */
export function toggleFullscreen(doc: Document = document): void {
  const request = doc.fullscreenElement ? doc.exitFullscreen() : doc.documentElement.requestFullscreen();
  Promise.resolve(request).catch((e: unknown) => console.error('Failed to toggle fullscreen:', e));
}

export function Header(props: HeaderProps) {
  return (
    <header className="rh-header">
      <HeaderSearch
        searchEngine={props.searchEngine}
        extensions={props.extensions}
        inputRef={props.searchInputRef}
        activeTab={props.activeTab}
        setActiveTab={props.setActiveTab}
        onPlayUrl={props.onPlayUrl}
      />
      <div className="rh-header-actions">
        <button
          type="button"
          className="rh-header-button"
          title="Surprise me with a random movie/series (Reelharbour Random)"
          onClick={props.onRandomPick}
        >
          <FrameGlyph name="shuffle" size={18} />
        </button>
        <button
          type="button"
          className="rh-header-button"
          title="Refresh provider catalog"
          disabled={props.refreshBusy}
          onClick={props.onRefresh}
        >
          <FrameGlyph name="refresh" size={18} className={props.refreshBusy ? 'rh-spin' : undefined} />
        </button>
        <button
          type="button"
          className="rh-header-button"
          title="Toggle Fullscreen"
          onClick={() => {
            try {
              toggleFullscreen();
            } catch (e) {
              console.error('Failed to toggle fullscreen:', e);
            }
          }}
        >
          <FrameGlyph name="maximize" size={18} />
        </button>
        <ExtensionSelector {...props.selector} />
      </div>
    </header>
  );
}

export default Header;
