// The detail window of one extension: state, authors, language, size, types, description,
// its repository feed, and install, uninstall or browse actions. A click outside, or Escape,
// closes it.

import { useState } from 'react';
import type { PluginManifest } from '../../lib/records';
import { formatFileSize, getLanguageInfo } from './pluginsLogic';
import { CloseGlyph, DownloadGlyph, ExternalGlyph, PackageGlyph, PlayGlyph, TrashGlyph } from './glyphs';
import { useEscapeToClose } from './useEscapeToClose';

export interface PluginDetailProps {
  plugin: PluginManifest;
  isInstalled: boolean;
  installing: boolean;
  onInstall: (plugin: PluginManifest) => void;
  onUninstall: (plugin: PluginManifest) => void;
  onSelectExtension?: (name: string) => void;
  onOpenUrl: (url: string) => void;
  onClose: () => void;
}

export function PluginDetail(props: PluginDetailProps) {
  const { plugin, isInstalled, installing, onClose } = props;
  const [iconFailed, setIconFailed] = useState(false);
  useEscapeToClose(onClose);
  const language = getLanguageInfo(plugin.language);
  const authors = (plugin.authors ?? []).join(', ') || 'Community';
  const types = plugin.tv_types ?? [];
  return (
    <div className="ext-backdrop" onClick={onClose}>
      <div className="ext-dialog ext-detail" onClick={(e) => e.stopPropagation()} role="dialog" aria-modal="true">
        <button type="button" className="ext-dialog-close" onClick={onClose} aria-label="Close">
          <CloseGlyph size={16} />
        </button>
        <div className="ext-detail-head">
          {plugin.icon_url ? (
            !iconFailed && <img className="ext-detail-icon" src={plugin.icon_url} alt="" onError={() => setIconFailed(true)} />
          ) : (
            <div className="ext-detail-icon ext-detail-generic">
              <PackageGlyph size={28} />
            </div>
          )}
          <div>
            <h2 className="ext-detail-name">{plugin.name}</h2>
            <div className="ext-detail-meta">
              v{plugin.version} • <span className={plugin.status === 'down' ? 'ext-offline' : 'ext-online'}>
                {plugin.status === 'down' ? 'OFFLINE' : 'OPERATIONAL'}
              </span>
            </div>
          </div>
        </div>
        <dl className="ext-detail-facts">
          <div>
            <dt>Authors</dt>
            <dd>{authors}</dd>
          </div>
          <div>
            <dt>Language</dt>
            <dd>
              {language.flag} {language.name}
            </dd>
          </div>
          <div>
            <dt>Size</dt>
            <dd>{formatFileSize(plugin.file_size) ?? 'Standard (.rh3)'}</dd>
          </div>
        </dl>
        {types.length > 0 && (
          <div className="ext-detail-block">
            <h4>Categories:</h4>
            <div className="ext-chips">
              {types.map((t) => (
                <span key={t} className="ext-chip">
                  {t}
                </span>
              ))}
            </div>
          </div>
        )}
        <div className="ext-detail-block">
          <h4>Description:</h4>
          <p>{plugin.description || 'Reelharbour provider plugin with media scraping, link extraction, and metadata support.'}</p>
        </div>
        {plugin.repository_url && (
          <button type="button" className="ext-link" onClick={() => props.onOpenUrl(plugin.repository_url!)}>
            <ExternalGlyph size={13} /> View Source Repository Feed
          </button>
        )}
        <div className="ext-dialog-actions">
          {isInstalled ? (
            <>
              {props.onSelectExtension && (
                <button
                  type="button"
                  className="ext-btn ext-btn-primary"
                  onClick={() => {
                    props.onSelectExtension?.(plugin.name);
                    onClose();
                  }}
                >
                  <PlayGlyph size={13} /> Browse on Home
                </button>
              )}
              <button
                type="button"
                className="ext-btn ext-btn-danger"
                onClick={() => {
                  props.onUninstall(plugin);
                  onClose();
                }}
              >
                <TrashGlyph size={13} /> Uninstall
              </button>
            </>
          ) : (
            <button type="button" className="ext-btn ext-btn-primary" disabled={installing} onClick={() => props.onInstall(plugin)}>
              <DownloadGlyph size={13} /> {installing ? 'Installing (.rh3)...' : 'Install Extension'}
            </button>
          )}
          <button type="button" className="ext-btn ext-btn-ghost" onClick={onClose}>
            Close
          </button>
        </div>
      </div>
    </div>
  );
}

export default PluginDetail;
