// The header's extension selector: the button with the selected extension and its drop-down
// list with filter text, type chips and pins.

import { useEffect, useMemo, useRef, useState } from 'react';
import { ProviderIcon } from '../components/ProviderIcon';
import type { ExtensionInfo } from '../lib/records';
import { distinctTypes, selectedRecord, selectorBadge, selectorLabel, selectorRows, toggled, typeChipLabel } from './extensions';
import { FrameGlyph } from './frameGlyphs';

export interface ExtensionSelectorProps {
  extensions: ExtensionInfo[];
  extensionsLoading: boolean;
  selectedExtension: string;
  pinnedProviders: string[];
  isSwitchingProvider: boolean;
  switchingProviderName: string;
  loadingShelves: boolean;
  shelfCount: number;
  open: boolean;
  setOpen: (open: boolean) => void;
  onSelect: (name: string) => void;
  onTogglePin: (name: string) => void;
  onOpenManager: () => void;
}

export function ExtensionSelector(props: ExtensionSelectorProps) {
  const { extensions, selectedExtension, pinnedProviders, open, setOpen } = props;
  const [filterText, setFilterText] = useState('');
  const [typeFilters, setTypeFilters] = useState<string[]>([]);
  const rootRef = useRef<HTMLDivElement>(null);

  // A press outside the selector closes its drop-down.
  useEffect(() => {
    if (!open) return;
    const onPress = (e: MouseEvent) => {
      if (rootRef.current && !rootRef.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [open, setOpen]);

  const record = selectedRecord(extensions, selectedExtension);
  const badge = selectorBadge(props.isSwitchingProvider, props.loadingShelves, props.shelfCount, extensions.length);
  const label = selectorLabel({
    selection: selectedExtension,
    switching: props.isSwitchingProvider,
    switchingName: props.switchingProviderName,
    extensionsLoading: props.extensionsLoading,
    record,
    extensionCount: extensions.length,
  });
  const types = useMemo(() => distinctTypes(extensions), [extensions]);
  const rows = useMemo(
    () => selectorRows(extensions, filterText, typeFilters, pinnedProviders),
    [extensions, filterText, typeFilters, pinnedProviders],
  );

  return (
    <div className="rh-selector" ref={rootRef}>
      <button
        type="button"
        className={'rh-selector-button' + (open ? ' rh-selector-button--open' : '')}
        title="Select or switch active Reelharbour extension"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        <span className="rh-selector-badge">
          {badge === 'spinner' && <FrameGlyph name="spinner" size={18} />}
          {badge === 'plug' && <FrameGlyph name="plug" size={18} />}
          {badge === 'icon' && <ProviderIcon name={record?.name ?? selectedExtension} iconUrl={record?.icon_url} size={18} />}
        </span>
        <span className="rh-selector-text">{label}</span>
        <FrameGlyph name="chevron" size={16} />
      </button>

      {open && (
        <div className="rh-selector-menu" role="dialog" aria-label="Source Extensions">
          <div className="rh-selector-head">
            <span className="rh-selector-title">Source Extensions</span>
            <span className="rh-selector-count">{rows.length} available</span>
          </div>
          <input
            className="rh-selector-filter"
            type="text"
            placeholder="Search extensions..."
            value={filterText}
            onChange={(e) => setFilterText(e.target.value)}
            autoFocus
          />
          {types.length > 0 && (
            <div className="rh-selector-chips">
              {types.map((t) => (
                <button
                  key={t}
                  type="button"
                  className={'rh-chip' + (typeFilters.includes(t) ? ' rh-chip--active' : '')}
                  aria-pressed={typeFilters.includes(t)}
                  onClick={() => setTypeFilters((f) => toggled(f, t))}
                >
                  {typeChipLabel(t)}
                </button>
              ))}
            </div>
          )}
          <div className="rh-selector-rows" role="listbox">
            {rows.length === 0 ? (
              <div className="rh-selector-empty">
                <strong>No extensions found</strong>
                <span>Add a repository and install extensions in Extension Manager.</span>
              </div>
            ) : (
              rows.map((r) => {
                const pinned = pinnedProviders.includes(r.name);
                const selected = r.name === selectedExtension;
                return (
                  <div
                    key={r.id}
                    role="option"
                    aria-selected={selected}
                    tabIndex={0}
                    className={'rh-selector-row' + (selected ? ' rh-selector-row--selected' : '')}
                    onClick={() => props.onSelect(r.name)}
                    onKeyDown={(e) => {
                      if (e.key === 'Enter') props.onSelect(r.name);
                    }}
                  >
                    <ProviderIcon name={r.name} iconUrl={r.icon_url} size={22} />
                    <span className="rh-selector-row-name">{r.name}</span>
                    {r.version && <span className="rh-selector-row-version">{r.version}</span>}
                    <button
                      type="button"
                      className={'rh-pin' + (pinned ? ' rh-pin--on' : '')}
                      title={pinned ? 'Unpin extension' : 'Pin extension to top'}
                      onClick={(e) => {
                        e.stopPropagation();
                        props.onTogglePin(r.name);
                      }}
                    >
                      <FrameGlyph name="pin" size={14} />
                    </button>
                    {selected && <FrameGlyph name="check" size={16} className="rh-selector-check" />}
                  </div>
                );
              })
            )}
          </div>
          <button
            type="button"
            className="rh-selector-footer"
            onClick={() => {
              setOpen(false);
              props.onOpenManager();
            }}
          >
            Extension Manager
          </button>
        </div>
      )}
    </div>
  );
}

export default ExtensionSelector;
