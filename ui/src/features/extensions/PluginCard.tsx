// One extension as a card: icon (or its initial on a colour of its own), version, install
// state, language, size and types, the local vote and the install or uninstall actions. A click
// on the card opens the extension's detail; its buttons do not.

import { useState, type MouseEvent } from 'react';
import type { PluginManifest } from '../../lib/records';
import { pluginFallbackStyle, type LanguageInfo, type Votes } from './pluginsLogic';
import { DownloadGlyph, PlayGlyph, ThumbGlyph, TrashGlyph } from './glyphs';

export interface PluginCardProps {
  plugin: PluginManifest;
  isInstalled: boolean;
  onInstall: (plugin: PluginManifest) => void;
  onDelete: (plugin: PluginManifest) => void;
  onSelectExtension?: (name: string) => void;
  onOpenDetail: (plugin: PluginManifest) => void;
  onVote: (name: string) => void;
  votes: Votes;
  /** Whether this extension is being installed. */
  installing: boolean;
  formatFileSize: (bytes: number | null | undefined) => string | undefined;
  getLanguageInfo: (code: string | null | undefined) => LanguageInfo;
}

/** The plugin's icon, or its initial when there is none or it fails to load. */
export function PluginIcon({ plugin, className }: { plugin: PluginManifest; className: string }) {
  const [failed, setFailed] = useState(false);
  if (plugin.icon_url && !failed) {
    return <img className={className} src={plugin.icon_url} alt="" loading="lazy" onError={() => setFailed(true)} />;
  }
  return (
    <div className={`${className} ext-icon-fallback`} style={pluginFallbackStyle(plugin.name ?? '')}>
      {(plugin.name ?? '?').charAt(0).toUpperCase()}
    </div>
  );
}

const stop = (handler: () => void) => (event: MouseEvent) => {
  event.stopPropagation();
  handler();
};

export function PluginCard(props: PluginCardProps) {
  const { plugin, isInstalled, votes, installing } = props;
  const language = props.getLanguageInfo(plugin.language);
  const size = props.formatFileSize(plugin.file_size);
  const vote = votes[plugin.name];
  const count = vote?.count ?? 12;
  return (
    <div className={`ext-plugin-card${isInstalled ? ' is-installed' : ''}`} onClick={() => props.onOpenDetail(plugin)}>
      <div className="ext-plugin-head">
        <PluginIcon plugin={plugin} className="ext-plugin-icon" />
        <div className="ext-plugin-title">
          <div className="ext-plugin-name">{plugin.name}</div>
          <div className="ext-plugin-version">
            v{plugin.version}
            {isInstalled ? (
              <span className="ext-tag ext-tag-installed"> INSTALLED</span>
            ) : plugin.status === 'down' ? (
              <span className="ext-tag ext-tag-down">DOWN</span>
            ) : null}
          </div>
        </div>
      </div>
      <div className="ext-chips">
        <span className="ext-chip">
          {language.flag} {language.name}
        </span>
        {size && <span className="ext-chip">{size}</span>}
        {(plugin.tv_types ?? []).slice(0, 2).map((type) => (
          <span key={type} className="ext-chip">
            {type}
          </span>
        ))}
      </div>
      <p className="ext-plugin-description">
        {plugin.description || 'Reelharbour provider plugin with media scraping and link extraction.'}
      </p>
      <div className="ext-plugin-actions">
        <button
          type="button"
          className={`ext-vote${vote?.userVoted ? ' is-voted' : ''}`}
          title="Upvote extension"
          onClick={stop(() => props.onVote(plugin.name))}
        >
          <ThumbGlyph size={14} filled={vote?.userVoted} /> {count}
        </button>
        <span className="ext-spacer" />
        {isInstalled ? (
          <>
            {props.onSelectExtension && (
              <button
                type="button"
                className="ext-btn ext-btn-ghost"
                title="Browse extension on Home"
                onClick={stop(() => props.onSelectExtension?.(plugin.name))}
              >
                <PlayGlyph size={13} /> Browse
              </button>
            )}
            <button
              type="button"
              className="ext-btn ext-btn-danger ext-btn-icon"
              title="Uninstall extension"
              onClick={stop(() => props.onDelete(plugin))}
            >
              <TrashGlyph size={14} />
            </button>
          </>
        ) : (
          <button
            type="button"
            className="ext-btn ext-btn-primary"
            disabled={installing}
            onClick={stop(() => props.onInstall(plugin))}
          >
            <DownloadGlyph size={13} /> {installing ? 'Installing...' : 'Install'}
          </button>
        )}
      </div>
    </div>
  );
}

export default PluginCard;
