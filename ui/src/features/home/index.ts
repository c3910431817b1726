// The home feature: the board, the discover and library views, their view model and actions.
export { useHomeViewModel, bridgeHomeApi, type HomeViewModel, type HomeViewModelOptions } from './useHomeViewModel';
export { createHomeController, type HomeApi, type HomeController, type HomeState } from './homeController';
export {
  createBoardActions,
  bridgeBoardApi,
  type BoardActionHost,
  type BoardActions,
  type BoardApi,
  type LibraryData,
  type PlaySession,
} from './boardActions';
export {
  boardModalProps,
  useBoardViewState,
  withoutItem,
  type BoardModalInput,
  type BoardViewState,
  type LibrarySubTab,
  type SeeAllRequest,
} from './boardViewState';
export { HomeBoard, CategoryBar, ProviderShelf, type HomeBoardProps, type BoardTarget } from './HomeBoard';
export { HeroCarousel, type HeroCarouselProps } from './HeroCarousel';
export { DiscoverView, type DiscoverViewProps } from './DiscoverView';
export { LibraryView, type LibraryViewProps } from './LibraryView';
export * from './homeModel';
