// The board's view state that the frame keeps (so it outlives tab changes): the category, the
// My Library status filter, the see-all request, the discover filter and the library sub-tab;
// and the props the frame hands to the expanded-shelf modal for the board's request.

import { useState, type Dispatch, type SetStateAction } from 'react';
import type { ExpandedShelfModalProps, ShelfActionType } from '../../components/ExpandedShelfModal';
import type { MediaItem, ShelfPage } from '../../lib/records';
import type { BoardActions } from './boardActions';
import type { DiscoverFilter, HomeCategoryId, LibraryFilter, ProgressMap } from './homeModel';

/** What a shelf hands to the expanded-shelf modal. */
export interface SeeAllRequest {
  title: string;
  items: MediaItem[];
  /** Absent for search results. */
  actionType?: ShelfActionType;
  /** Only for provider shelves: the modal then shows the live shelf of that name. */
  shelfName?: string;
}

export type LibrarySubTab = 'watchlist' | 'history';

export interface BoardViewState {
  category: HomeCategoryId;
  setCategory(id: HomeCategoryId): void;
  libraryFilter: LibraryFilter;
  setLibraryFilter(filter: LibraryFilter): void;
  seeAll: SeeAllRequest | null;
  setSeeAll: Dispatch<SetStateAction<SeeAllRequest | null>>;
  discoverFilter: DiscoverFilter;
  setDiscoverFilter(filter: DiscoverFilter): void;
  librarySubTab: LibrarySubTab;
  setLibrarySubTab(tab: LibrarySubTab): void;
}

export function useBoardViewState(): BoardViewState {
  const [category, setCategory] = useState<HomeCategoryId>('All');
  const [libraryFilter, setLibraryFilter] = useState<LibraryFilter>('all');
  const [seeAll, setSeeAll] = useState<SeeAllRequest | null>(null);
  const [discoverFilter, setDiscoverFilter] = useState<DiscoverFilter>('All');
  const [librarySubTab, setLibrarySubTab] = useState<LibrarySubTab>('watchlist');
  return {
    category,
    setCategory,
    libraryFilter,
    setLibraryFilter,
    seeAll,
    setSeeAll,
    discoverFilter,
    setDiscoverFilter,
    librarySubTab,
    setLibrarySubTab,
  };
}

/** Drops every item with this url from a request (after a title left the watch history). */
export function withoutItem(request: SeeAllRequest, url: string | null | undefined): SeeAllRequest {
  return { ...request, items: request.items.filter((item) => item.url !== url) };
}

export interface BoardModalInput {
  request: SeeAllRequest;
  shelves: readonly ShelfPage[];
  expandingShelfName: string | null;
  expandShelf(shelfName: string): unknown;
  /** The Continue Watching progress map. */
  progressMap: ProgressMap;
  actions: BoardActions;
  openDetails(item: MediaItem): void;
  /** Replaces the open request (null closes the modal). */
  setRequest(update: (request: SeeAllRequest | null) => SeeAllRequest | null): void;
}

/** The modal's props for a request of the board: a live shelf for provider shelves, else the request's items. */
export function boardModalProps(input: BoardModalInput): ExpandedShelfModalProps {
  const { request, actions } = input;
  const live = request.shelfName !== undefined ? input.shelves.find((s) => s.list.name === request.shelfName) : undefined;
  const shelfName = request.shelfName;
  const props: ExpandedShelfModalProps = {
    title: request.title,
    items: live ? live.list.list : request.items,
    actionType: request.actionType,
    hasNext: live ? live.has_next : false,
    isLoadingMore: live !== undefined && input.expandingShelfName === shelfName,
    onLoadMore: live && shelfName !== undefined ? () => void input.expandShelf(shelfName) : undefined,
    progressMap: input.progressMap,
    onClearHistory: () => void actions.clearHistory(),
    onSelectItem: input.openDetails,
    onPlayItem: (item) => void actions.quickPlay(item),
    onClose: () => input.setRequest(() => null),
  };
  if (request.actionType === 'continue_watching') {
    props.onRemoveItem = (item) => {
      void actions.removeFromHistory(item).then(() => input.setRequest((open) => (open ? withoutItem(open, item.url) : open)));
    };
  }
  return props;
}
