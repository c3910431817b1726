// The screens and overlays that live in chunks of their own, loaded the first time they are
// shown. Vite's dynamic import preloads each chunk's shared dependencies (scripts as module
// preloads, stylesheets as links, each once per page) before the chunk itself, and reports a
// stylesheet that cannot load as "Unable to preload CSS for {url}" through a cancelable
// "vite:preloadError" window event before rethrowing.

import { lazy } from 'react';

export const SearchScreen = lazy(() => import('../features/search/SearchScreen'));
export const DownloadsScreen = lazy(() => import('../features/downloads/DownloadsScreen'));
export const DetailModal = lazy(() => import('../features/details/DetailModal'));
export const ExpandedShelfModal = lazy(() => import('../components/ExpandedShelfModal'));
export const PlayerOverlay = lazy(() => import('../features/player/PlayerOverlay'));
export const PluginsScreen = lazy(() => import('../features/extensions/PluginsScreen'));
export const SettingsScreen = lazy(() => import('../features/settings/SettingsScreen'));
