// The side drawer listing every download with its progress and the controls to pause, resume,
// cancel or remove it.

import type { DownloadInfo } from '../../lib/records';
import { queueEpisodeLine, queueSizeLine } from './downloadsLogic';
import { CloseGlyph, LayersGlyph } from './glyphs';

export interface DownloadQueueDrawerProps {
  downloads: readonly DownloadInfo[];
  onClose: () => void;
  onPause: (id: string) => void;
  onResume: (id: string) => void;
  /** Cancels an unfinished download and deletes its partial file. */
  onCancel: (id: string) => void;
  /** Removes a finished download. */
  onRemove: (id: string) => void;
}

function statusClass(status: string): string {
  if (status === 'completed') return 'dl-status-completed';
  if (status === 'paused') return 'dl-status-paused';
  return 'dl-status-other';
}

export function DownloadQueueDrawer({ downloads, onClose, onPause, onResume, onCancel, onRemove }: DownloadQueueDrawerProps) {
  return (
    <>
      <div className="dl-backdrop" onClick={onClose} />
      <aside className="dl-drawer" role="dialog" aria-label="Download Queue">
        <div className="dl-drawer-head">
          <h3>
            <LayersGlyph size={18} />
            Download Queue
            <span className="dl-count-badge">{downloads.length} Total</span>
          </h3>
          <button type="button" className="dl-icon-btn" onClick={onClose} title="Close">
            <CloseGlyph />
          </button>
        </div>
        <div className="dl-drawer-list">
          {downloads.length === 0 ? (
            <div className="dl-drawer-empty">No active or pending downloads in queue.</div>
          ) : (
            downloads.map((d) => {
              const episode = queueEpisodeLine(d);
              const done = d.status === 'completed';
              return (
                <div key={d.id} className="dl-queue-item">
                  <div className="dl-queue-title">{d.media_title}</div>
                  {episode && <div className="dl-queue-episode">{episode}</div>}
                  <div className="dl-queue-controls">
                    {d.status === 'downloading' && (
                      <button type="button" className="dl-btn" onClick={() => onPause(d.id)}>
                        Pause
                      </button>
                    )}
                    {d.status === 'paused' && (
                      <button type="button" className="dl-btn" onClick={() => onResume(d.id)}>
                        Resume
                      </button>
                    )}
                    {done ? (
                      <button type="button" className="dl-btn" onClick={() => onRemove(d.id)}>
                        Remove
                      </button>
                    ) : (
                      <button type="button" className="dl-btn danger" onClick={() => onCancel(d.id)}>
                        Cancel &amp; delete partial
                      </button>
                    )}
                  </div>
                  <div className="dl-progress">
                    <div
                      className={`dl-progress-fill${done ? ' done' : ''}`}
                      style={{ width: `${Math.min(100, Math.max(0, d.progress_pct || 0))}%` }}
                    />
                  </div>
                  <div className="dl-queue-figures">
                    <span>{queueSizeLine(d)}</span>
                    <span>
                      {d.status === 'downloading' && `${d.formatted_speed} • `}
                      <span className={statusClass(d.status)}>{d.status}</span>
                    </span>
                  </div>
                </div>
              );
            })
          )}
        </div>
      </aside>
    </>
  );
}

export default DownloadQueueDrawer;
