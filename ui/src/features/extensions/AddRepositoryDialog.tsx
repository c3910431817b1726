// The add-repository dialog: featured presets, an optional name, an address or shortcode with
// a Paste button. A click outside, or Escape, closes it.

import { useState } from 'react';
import { NOT_AVAILABLE_HINT, type CatalogueEntry } from './catalogue';
import { firstWord } from './pluginsLogic';
import { ClipboardGlyph, CloseGlyph } from './glyphs';
import { useEscapeToClose } from './useEscapeToClose';

export interface AddRepositoryDialogProps {
  presets: readonly CatalogueEntry[];
  name: string;
  address: string;
  adding: boolean;
  onNameChange: (name: string) => void;
  onAddressChange: (address: string) => void;
  onPaste: () => void;
  onSubmit: () => void;
  onClose: () => void;
}

function PresetIcon({ entry }: { entry: CatalogueEntry }) {
  const [failed, setFailed] = useState(false);
  if (entry.iconUrl) {
    return failed ? null : (
      <img className="ext-preset-icon" src={entry.iconUrl} alt="" style={{ background: entry.iconBg }} onError={() => setFailed(true)} />
    );
  }
  return <span className="ext-preset-emoji">{entry.icon || '📦'}</span>;
}

export function AddRepositoryDialog(props: AddRepositoryDialogProps) {
  const { adding } = props;
  useEscapeToClose(props.onClose);
  // Presets and shortcodes are offered only while this build has a feed address for one of them.
  const anyAvailable = props.presets.some((e) => e.directInstall !== null);
  const presets = props.presets.slice(0, 8);
  const presetsShown = presets.some((e) => e.directInstall !== null);
  return (
    <div className="ext-backdrop" onClick={props.onClose}>
      <div className="ext-dialog" role="dialog" aria-modal="true" onClick={(e) => e.stopPropagation()}>
        <button type="button" className="ext-dialog-close" onClick={props.onClose} aria-label="Close">
          <CloseGlyph size={16} />
        </button>
        <h2 className="ext-dialog-title">Add Reelharbour Repository</h2>
        {anyAvailable ? (
          <p className="ext-muted">
            Enter a repository URL, raw GitHub repo.json link, or shortcode (e.g. <code>megarepo</code>, <code>rhpr</code>,{' '}
            <code>bdix</code>).
          </p>
        ) : (
          <p className="ext-muted">Enter a repository URL or raw GitHub repo.json link.</p>
        )}
        {presetsShown && <div className="ext-field-label">Featured Presets:</div>}
        {presetsShown && (
          <div className="ext-presets">
            {presets.map((entry) => (
              <button
                key={entry.id}
                type="button"
                className="ext-preset"
                disabled={entry.directInstall === null}
                title={entry.directInstall === null ? NOT_AVAILABLE_HINT : entry.name}
                onClick={() => {
                  if (entry.directInstall === null) return;
                  props.onNameChange(entry.name);
                  props.onAddressChange(entry.directInstall);
                }}
              >
                <PresetIcon entry={entry} />
                {firstWord(entry.name)}
              </button>
            ))}
          </div>
        )}
        <label className="ext-field-label" htmlFor="ext-add-name">
          Repository Name (Optional):
        </label>
        <input
          id="ext-add-name"
          className="ext-input"
          value={props.name}
          placeholder="e.g. My Favourite Feed"
          onChange={(e) => props.onNameChange(e.target.value)}
        />
        <div className="ext-field-row">
          <label className="ext-field-label" htmlFor="ext-add-url">
            Repository URL or Shortcode:
          </label>
          <button type="button" className="ext-btn ext-btn-ghost ext-btn-small" onClick={props.onPaste}>
            <ClipboardGlyph size={12} /> Paste
          </button>
        </div>
        <input
          id="ext-add-url"
          className="ext-input"
          value={props.address}
          placeholder="https://example.com/reelharbour/repo.json"
          onChange={(e) => props.onAddressChange(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !adding && props.address.trim()) props.onSubmit();
          }}
        />
        <div className="ext-dialog-actions">
          <button type="button" className="ext-btn ext-btn-ghost" onClick={props.onClose}>
            Cancel
          </button>
          <button
            type="button"
            className="ext-btn ext-btn-primary"
            disabled={adding || !props.address.trim()}
            onClick={props.onSubmit}
          >
            {adding ? 'Adding...' : 'Add Repository'}
          </button>
        </div>
      </div>
    </div>
  );
}

export default AddRepositoryDialog;
