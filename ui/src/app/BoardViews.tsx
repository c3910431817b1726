// The three tabs that show the board's data: the board itself, discover and library.

import { DiscoverView } from '../features/home/DiscoverView';
import { HomeBoard, type HomeBoardProps } from '../features/home/HomeBoard';
import { LibraryView } from '../features/home/LibraryView';
import type { TabId } from './tabs';

export interface BoardViewsProps extends Omit<HomeBoardProps, 'setActiveTab'> {
  view: 'home' | 'discover' | 'library';
  setActiveTab: (tab: TabId) => void;
}

export function BoardViews({ view, ...props }: BoardViewsProps) {
  switch (view) {
    case 'home':
      return <HomeBoard {...props} />;
    case 'discover':
      return (
        <DiscoverView
          shelves={props.home.shelves}
          filter={props.boardView.discoverFilter}
          onFilterChange={props.boardView.setDiscoverFilter}
          onSelectItem={props.onSelectItem}
        />
      );
    case 'library':
      return (
        <LibraryView
          libraryData={props.libraryData}
          subTab={props.boardView.librarySubTab}
          onSubTabChange={props.boardView.setLibrarySubTab}
          actions={props.actions}
          onSelectItem={props.onSelectItem}
        />
      );
  }
}

