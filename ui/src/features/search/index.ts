// Search: the hook the frame owns and the header's two lists. `SearchScreen` is imported from
// its own module (./SearchScreen), so that it stays a chunk of its own.
export { useSearchEngine, pageSearchBackend, type SearchEngine, type UseSearchEngineOptions } from './useSearchEngine';
export { SuggestionsDropdown, type SuggestionsDropdownProps } from './SuggestionsDropdown';
export {
  SOURCE_FILTER_TOGGLE_ATTRIBUTE,
  SourceFilterDropdown,
  type SourceFilterDropdownProps,
} from './SourceFilterDropdown';
export type { SearchState, ViewMode } from './searchEngine';
export { historyKey } from './searchLogic';
