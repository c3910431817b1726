// A small disc that fills clockwise with a download's progress; amber with a pause mark while the
// download is paused.

import type { DownloadRowStatus } from '../lib/records';
import { clampPercent, pieClockBackground, pieClockTitle } from './progressRules';
import './components.css';

export interface DownloadPieClockProps {
  /** Progress in percent; held to 0..100. */
  pct: number;
  /** The download's status ("downloading", "paused", "pending", ...); also the wrapper's class. */
  status: DownloadRowStatus | (string & {});
  /** Width and height in pixels. */
  size?: number;
  /**
   * Tooltip in place of the default "{status}: {pct}%": for a clock inside a control whose own
   * tooltip should show (the innermost tooltip wins on hover). An empty text shows none.
   */
  title?: string;
}

function statusClass(status: string): string {
  return status.replace(/[^A-Za-z0-9_-]/g, '') || 'unknown';
}

export function DownloadPieClock({ pct, status, size = 22, title }: DownloadPieClockProps) {
  const r = clampPercent(pct);
  const tooltip = title ?? pieClockTitle(r, status);
  return (
    <span
      className={`rh-pie-clock rh-pie-clock--${statusClass(status)}`}
      title={tooltip || undefined}
      role="img"
      aria-label={tooltip || pieClockTitle(r, status)}
      style={{ width: size, height: size }}
    >
      <span className="rh-pie-clock__disc" style={{ background: pieClockBackground(r, status) }} />
      {status === 'paused' && (
        <svg className="rh-pie-clock__pause" width={size * 0.5} height={size * 0.5} viewBox="0 0 12 12" aria-hidden="true">
          <rect x="2.5" y="2" width="2.5" height="8" rx="0.8" fill="#ffffff" />
          <rect x="7" y="2" width="2.5" height="8" rx="0.8" fill="#ffffff" />
        </svg>
      )}
    </span>
  );
}

export default DownloadPieClock;
