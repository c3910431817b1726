// Usage analytics: the page's queue and start-up hooks, and the catalogue of events the screens
// report.

export {
  analytics,
  analyticsConfig,
  createAnalytics,
  providerEvent,
  screenView,
  searchEvent,
  startAnalytics,
  track,
  videoEvent,
  type Analytics,
  type AnalyticsConfig,
  type AnalyticsOptions,
} from './analyticsQueue';
export { type AnalyticsEvent, type Properties } from './analyticsEvent';
export {
  AnalyticsEvents,
  createEventCatalogue,
  usageEvents,
  type EventCatalogue,
  type TrackedEpisode,
  type TrackedItem,
} from './events';
