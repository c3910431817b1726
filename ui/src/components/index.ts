// The display components every screen shares.
export { MediaCard, type MediaCardProps } from './MediaCard';
export { MediaShelf, type MediaShelfProps } from './MediaShelf';
export { ProviderIcon, type ProviderIconProps } from './ProviderIcon';
export { LazySection, type LazySectionProps } from './LazySection';
export { HomeSkeleton } from './HomeSkeleton';
export { DownloadPieClock, type DownloadPieClockProps } from './DownloadPieClock';
export { WatchPlayProgress, type WatchPlayProgressProps } from './WatchPlayProgress';
export { ReelharbourDeviceIcon, type ReelharbourDeviceIconProps } from './ReelharbourDeviceIcon';
export { formatByteSize } from './formatByteSize';
export { providerStyle, type ProviderStyle, type ProviderGlyph } from './providerStyle';
export { STOCK_POSTER_URL } from './stockPoster';
