// The list under the header's search box: title suggestions, or the recent searches with a
// "Clear history" link. Choosing an entry never takes the focus from the search box.

import { useEffect, useRef, type SyntheticEvent } from 'react';
import { SearchGlyph } from './searchGlyphs';
import './search.css';

export interface SuggestionsDropdownProps {
  title?: string;
  items?: readonly string[];
  /** Another name for `items`. */
  suggestions?: readonly string[];
  /** The highlighted entry; −1 for none. */
  selectedIndex: number;
  onSelect: (text: string) => void;
  onHoverIndex: (index: number) => void;
  onClearHistory?: () => void;
}

// Presses and clicks inside the list stay inside: the page behind it must not take them as a
// press outside the search area.
const keepInside = (event: SyntheticEvent) => event.stopPropagation();

export function SuggestionsDropdown({
  title = 'Search Suggestions',
  items,
  suggestions,
  selectedIndex,
  onSelect,
  onHoverIndex,
  onClearHistory,
}: SuggestionsDropdownProps) {
  const entries = items ?? suggestions ?? [];
  const listRef = useRef<HTMLUListElement>(null);

  useEffect(() => {
    if (selectedIndex < 0) return;
    const entry = listRef.current?.children[selectedIndex];
    if (entry instanceof HTMLElement && typeof entry.scrollIntoView === 'function') {
      entry.scrollIntoView({ block: 'nearest', behavior: 'smooth' });
    }
  }, [selectedIndex]);

  if (entries.length === 0) return null;
  const isHistory = onClearHistory !== undefined;

  return (
    <div className="rh-search-dropdown" onMouseDown={keepInside} onClick={keepInside}>
      <div className="rh-search-dropdown-header">
        <span>{title}</span>
        {onClearHistory && (
          <button
            type="button"
            className="rh-search-link"
            onMouseDown={(e) => e.preventDefault()}
            onClick={() => onClearHistory()}
          >
            Clear history
          </button>
        )}
      </div>
      <ul className="rh-search-dropdown-list" role="listbox" aria-label={title} ref={listRef}>
        {entries.map((text, index) => (
          <li
            key={`${index}:${text}`}
            role="option"
            aria-selected={index === selectedIndex}
            className={index === selectedIndex ? 'rh-search-option rh-search-option-active' : 'rh-search-option'}
            onMouseEnter={() => onHoverIndex(index)}
            onMouseDown={(e) => {
              e.preventDefault();
              onSelect(text);
            }}
          >
            <SearchGlyph name={isHistory ? 'clock' : 'search'} size={14} />
            <span className="rh-search-option-text">{text}</span>
          </li>
        ))}
      </ul>
    </div>
  );
}

export default SuggestionsDropdown;
