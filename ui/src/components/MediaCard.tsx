// The poster card of one title, with its badges, play and remove buttons and watch progress.

import { memo, type KeyboardEvent, type MouseEvent } from 'react';
import type { MediaItem } from '../lib/records';
import { FallbackImage } from './FallbackImage';
import { Glyph } from './glyphs';
import {
  dubBadge,
  episodeBadge,
  hasContinueWatchingLook,
  progressFillPercent,
  qualityBadge,
  scoreBadge,
} from './mediaCardRules';
import { STOCK_POSTER_URL } from './stockPoster';
import './components.css';

export interface MediaCardProps {
  item: MediaItem;
  /** A click anywhere on the card. */
  onClick: (item: MediaItem) => void;
  /** The centre play button; without it the button acts as a card click. */
  onPlay?: (item: MediaItem, event: MouseEvent) => void;
  /** Shows the remove button (and the continue-watching look). */
  onRemove?: (item: MediaItem, event: MouseEvent) => void;
  /** Watch progress in percent; a bar is shown above 0. */
  progressPercent?: number | null;
  /** A line under the title. */
  subtitle?: string | null;
  /** Shows the provider badge. */
  showProvider?: boolean;
  /** The wide card variant. */
  isHorizontal?: boolean;
  isContinueWatching?: boolean;
}

function MediaCardView({
  item,
  onClick,
  onPlay,
  onRemove,
  progressPercent,
  subtitle,
  showProvider = false,
  isHorizontal = false,
  isContinueWatching,
}: MediaCardProps) {
  const hasRemove = onRemove !== undefined;
  const continueLook = hasContinueWatchingLook(isContinueWatching, progressPercent, hasRemove);
  const name = item.name ?? '';
  const quality = qualityBadge(item.quality, hasRemove);
  const dub = dubBadge(item.dub_status);
  const score = scoreBadge(item.score);
  const provider = showProvider && item.api_name ? item.api_name : null;
  const episode = episodeBadge(item, progressPercent);
  const fill = progressFillPercent(progressPercent);

  const classes = ['rh-card'];
  if (continueLook) classes.push('rh-card--continue');
  if (isHorizontal) classes.push('rh-card--horizontal');

  const open = () => onClick(item);
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.target === event.currentTarget && (event.key === 'Enter' || event.key === ' ')) {
      event.preventDefault();
      open();
    }
  };

  return (
    <div className={classes.join(' ')} role="button" tabIndex={0} onClick={open} onKeyDown={onKeyDown}>
      <div className="rh-card__poster">
        {/* The stock poster stands in for a missing poster and for one that fails to load. */}
        <FallbackImage
          className="rh-card__image"
          src={item.poster_url}
          alt={name}
          loading="lazy"
          decoding="async"
          draggable={false}
          fallback={<img className="rh-card__image" src={STOCK_POSTER_URL} alt={name} draggable={false} />}
        />
        <div className="rh-card__shade" />

        {onRemove && (
          <button
            type="button"
            className="rh-card__remove"
            title="Remove from Continue Watching"
            aria-label="Remove from Continue Watching"
            onClick={(event) => {
              event.stopPropagation();
              onRemove(item, event);
            }}
          >
            <Glyph name="x" size={14} strokeWidth={2.5} />
          </button>
        )}

        <button
          type="button"
          className="rh-card__play"
          // A drawn tooltip rather than a native one: the native tooltip stayed on screen over
          // the details the click opened, since the pointer had not moved off the button.
          data-tooltip="Play Now"
          aria-label="Play Now"
          onClick={(event) => {
            event.stopPropagation();
            if (onPlay) onPlay(item, event);
            else onClick(item);
          }}
        >
          <Glyph name="play" size={22} />
        </button>

        <div className="rh-card__badges rh-card__badges--top">
          {quality && <span className="rh-badge rh-badge--quality">{quality}</span>}
          {dub && <span className={`rh-badge rh-badge--dub rh-badge--${dub.variant}`}>{dub.label}</span>}
        </div>
        <div className="rh-card__badges rh-card__badges--right">
          {score && (
            <span
              className="rh-badge rh-badge--score"
              style={{ background: score.background, borderColor: score.border }}
            >
              <Glyph name="star" size={10} />
              {score.text}
            </span>
          )}
        </div>
        <div className="rh-card__badges rh-card__badges--bottom">
          {provider && <span className="rh-badge rh-badge--provider">{provider}</span>}
          {episode && <span className="rh-badge rh-badge--episode">{episode}</span>}
        </div>

        {fill !== null && (
          <div className="rh-card__progress" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={fill}>
            <div className="rh-card__progress-fill" style={{ width: `${fill}%` }} />
          </div>
        )}
      </div>
      <div className="rh-card__info">
        <div className="rh-card__title" title={name}>
          {name}
        </div>
        {subtitle && <div className="rh-card__subtitle">{subtitle}</div>}
      </div>
    </div>
  );
}

/** Re-renders only when one of its props changes. */
export const MediaCard = memo(MediaCardView);
MediaCard.displayName = 'MediaCard';

export default MediaCard;
