// The watch-state target of an episode row: a green check when watched, a progress ring with a
// play mark while in progress, a play mark when unwatched. A click toggles the watched mark.

import type { KeyboardEvent, MouseEvent } from 'react';
import { RING_CIRCUMFERENCE, RING_RADIUS, ringDashOffset, watchLook, watchTitle } from './progressRules';
import './components.css';

export interface WatchPlayProgressProps {
  /** Watched part in percent. */
  percent: number;
  isWatched: boolean;
  /** Called with the click event (a key press on the focused target counts as a click). */
  onToggleWatched: (event: MouseEvent<HTMLElement> | KeyboardEvent<HTMLElement>) => void;
  /** Width and height in pixels. */
  size?: number;
}

export function WatchPlayProgress({ percent, isWatched, onToggleWatched, size = 30 }: WatchPlayProgressProps) {
  const look = watchLook(percent, isWatched);
  const title = watchTitle(look, percent);
  return (
    // A span rather than a button: it often sits inside a clickable row or button of its own.
    <span
      role="button"
      tabIndex={0}
      className={`rh-watch-progress rh-watch-progress--${look}`}
      title={title}
      aria-label={title}
      style={{ width: size, height: size }}
      onClick={onToggleWatched}
      onKeyDown={(event) => {
        if (event.key === 'Enter' || event.key === ' ') {
          event.preventDefault();
          onToggleWatched(event);
        }
      }}
    >
      {look === 'watched' && (
        <svg width={size} height={size} viewBox="0 0 24 24" fill="none" aria-hidden="true">
          <circle cx="12" cy="12" r="10" fill="#10b981" />
          <path d="M7.5 12.5l3 3 6-6.5" stroke="#ffffff" strokeWidth="2.2" strokeLinecap="round" strokeLinejoin="round" />
        </svg>
      )}
      {look === 'progress' && (
        <svg width={size} height={size} viewBox="0 0 28 28" fill="none" aria-hidden="true">
          <circle cx="14" cy="14" r={RING_RADIUS} stroke="rgba(255, 255, 255, 0.18)" strokeWidth="2.5" />
          <circle
            className="rh-watch-progress__arc"
            cx="14"
            cy="14"
            r={RING_RADIUS}
            stroke="#a855f7"
            strokeWidth="2.5"
            strokeLinecap="round"
            strokeDasharray={RING_CIRCUMFERENCE}
            strokeDashoffset={ringDashOffset(percent)}
            transform="rotate(-90 14 14)"
          />
          <path d="M12 10.2v7.6l6-3.8z" fill="#ffffff" />
        </svg>
      )}
      {look === 'unwatched' && (
        <svg width={size} height={size} viewBox="0 0 24 24" fill="none" aria-hidden="true">
          <path d="M9 7v10l8-5z" fill="currentColor" />
        </svg>
      )}
    </span>
  );
}

export default WatchPlayProgress;
