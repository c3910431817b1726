// The header's source filter: which extensions a search asks. The choice is worked on here and
// handed on only by "Apply Sources"; a press outside or Escape closes without applying.

import { useEffect, useMemo, useRef, useState } from 'react';
import { ProviderIcon } from '../../components';
import type { ExtensionInfo, TvType } from '../../lib/records';
import { SearchGlyph } from './searchGlyphs';
import {
  SOURCE_PILLS,
  appliedSources,
  initialSourceSelection,
  listedSources,
  sourceTypesLine,
  sourcesForPill,
} from './searchTexts';
import './search.css';

/**
 * Mark the button that opens and closes the filter with this attribute: a press on it is left to
 * its own toggle rather than taken as a press outside.
 */
export const SOURCE_FILTER_TOGGLE_ATTRIBUTE = 'data-source-filter-toggle';

function isOutside(root: HTMLElement | null, target: EventTarget | null): boolean {
  if (!root || !(target instanceof Element)) return false;
  return !root.contains(target) && target.closest(`[${SOURCE_FILTER_TOGGLE_ATTRIBUTE}]`) === null;
}

export interface SourceFilterDropdownProps {
  extensions: readonly ExtensionInfo[];
  selectedProviders: readonly string[];
  onClose: () => void;
  /** The chosen names; empty means every provider. */
  onApply: (providers: string[]) => void;
}

export function SourceFilterDropdown({ extensions, selectedProviders, onClose, onApply }: SourceFilterDropdownProps) {
  const listed = useMemo(() => listedSources(extensions), [extensions]);
  const [selection, setSelection] = useState<string[]>(() => initialSourceSelection(listed, selectedProviders));
  const [pill, setPill] = useState<TvType | null>(null);
  const rootRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const onPress = (event: MouseEvent) => {
      if (isOutside(rootRef.current, event.target)) onClose();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    document.addEventListener('mousedown', onPress);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onPress);
      document.removeEventListener('keydown', onKey);
    };
  }, [onClose]);

  const shown = sourcesForPill(listed, pill);
  const chosen = new Set(selection);
  const allNames = () => listed.map((e) => e.name);
  const toggle = (name: string) =>
    setSelection((current) => (current.includes(name) ? current.filter((n) => n !== name) : [...current, name]));

  return (
    <div className="rh-source-filter" ref={rootRef} role="dialog" aria-label="Search Sources">
      <div className="rh-source-filter-header">
        <SearchGlyph name="filter" size={15} />
        <span className="rh-source-filter-title">Search Sources</span>
        <span className="rh-source-filter-count">
          <span className="rh-source-filter-badge">{selection.length}</span>
          {' / '}
          {listed.length}
        </span>
        <button type="button" className="rh-search-icon-button" title="Close (Esc)" aria-label="Close (Esc)" onClick={onClose}>
          <SearchGlyph name="x" size={15} />
        </button>
      </div>

      <div className="rh-source-filter-bar">
        <div className="rh-source-filter-pills">
          {SOURCE_PILLS.map((p) => (
            <button
              key={p.label}
              type="button"
              className={pill === p.type ? 'rh-search-pill rh-search-pill-active' : 'rh-search-pill'}
              aria-pressed={pill === p.type}
              onClick={() => setPill(p.type)}
            >
              {p.label}
            </button>
          ))}
        </div>
        <div className="rh-source-filter-links">
          <button type="button" className="rh-search-link" onClick={() => setSelection(allNames())}>
            All
          </button>
          <button type="button" className="rh-search-link" onClick={() => setSelection([])}>
            Clear
          </button>
        </div>
      </div>

      <div className="rh-source-filter-list">
        {shown.length === 0 ? (
          <p className="rh-source-filter-empty">No sources found for category "{pill ?? 'All'}".</p>
        ) : (
          shown.map((extension) => {
            const checked = chosen.has(extension.name);
            const types = sourceTypesLine(extension);
            return (
              <button
                key={extension.id || extension.name}
                type="button"
                role="checkbox"
                aria-checked={checked}
                className={checked ? 'rh-source-row rh-source-row-checked' : 'rh-source-row'}
                onClick={() => toggle(extension.name)}
              >
                <span className="rh-source-check">{checked && <SearchGlyph name="check" size={12} />}</span>
                <ProviderIcon name={extension.name} iconUrl={extension.icon_url} size={22} />
                <span className="rh-source-row-text">
                  <span className="rh-source-row-name">{extension.name}</span>
                  {types && <span className="rh-source-row-types">{types}</span>}
                </span>
                {extension.version && <span className="rh-source-row-version">{extension.version}</span>}
              </button>
            );
          })
        )}
      </div>

      <div className="rh-source-filter-footer">
        <button type="button" className="rh-search-button" title="Reset to all sources" onClick={() => setSelection(allNames())}>
          Reset
        </button>
        <span className="rh-source-filter-spacer" />
        <button type="button" className="rh-search-button" onClick={onClose}>
          Cancel
        </button>
        <button
          type="button"
          className="rh-search-button rh-search-button-primary"
          onClick={() => {
            onApply(appliedSources(listed, selection));
            onClose();
          }}
        >
          Apply Sources
        </button>
      </div>
    </div>
  );
}

export default SourceFilterDropdown;
