// The featured carousel at the top of the board: one slide per featured title, advancing every
// 7 seconds unless the pointer rests on it or its bookmark menu is open.

import { memo, useEffect, useRef, useState } from 'react';
import type { LoadResponse, MediaItem, WatchlistStatus } from '../../lib/records';
import { HomeGlyph } from './homeGlyphs';
import { heroRating, heroSlides, heroText, libraryButtonText, libraryStatuses } from './homeModel';
import './home.css';

export const HERO_INTERVAL_MS = 7000;

export interface HeroCarouselProps {
  items: readonly MediaItem[];
  /** Pre-loaded details by item url. */
  heroDetails?: Readonly<Record<string, LoadResponse>>;
  onSelect: (item: MediaItem) => void;
  onPlay?: (item: MediaItem) => void;
  /** Sets the status, or removes the title from the library when no status is given. */
  onToggleWatchlist?: (item: MediaItem, status?: WatchlistStatus) => void;
  isInWatchlist?: (item: MediaItem) => boolean;
  watchlistStatus?: (item: MediaItem) => string | null | undefined;
}

function HeroCarouselView({ items, heroDetails, onSelect, onPlay, onToggleWatchlist, isInWatchlist, watchlistStatus }: HeroCarouselProps) {
  const slides = heroSlides(items);
  const [index, setIndex] = useState(0);
  const [hovered, setHovered] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const menuRef = useRef<HTMLDivElement>(null);
  const count = slides.length;
  const current = count > 0 ? index % count : 0;

  useEffect(() => {
    if (count <= 1 || hovered || menuOpen) return;
    const timer = setInterval(() => setIndex((i) => (i + 1) % count), HERO_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [count, hovered, menuOpen]);

  useEffect(() => {
    if (!menuOpen) return;
    const onPointerDown = (event: PointerEvent) => {
      if (menuRef.current && !menuRef.current.contains(event.target as Node)) setMenuOpen(false);
    };
    document.addEventListener('pointerdown', onPointerDown);
    return () => document.removeEventListener('pointerdown', onPointerDown);
  }, [menuOpen]);

  if (count === 0) return null;
  const slide = slides[current];
  const details = slide.url ? heroDetails?.[slide.url] : undefined;
  const text = heroText(slide, details);
  const rating = heroRating(slide.score);
  const inWatchlist = isInWatchlist?.(slide) ?? false;
  const status = inWatchlist ? watchlistStatus?.(slide) : undefined;

  const go = (next: number) => setIndex(((next % count) + count) % count);
  const stop = (action: () => void) => (event: { stopPropagation(): void }) => {
    event.stopPropagation();
    action();
  };
  const chip = (label: string, key: string) => (
    <span key={key} className="rh-hero__chip">
      {label}
    </span>
  );

  return (
    <section
      className="rh-hero"
      aria-roledescription="carousel"
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
      onClick={() => onSelect(slide)}
    >
      <div className="rh-hero__backdrop" style={{ backgroundImage: `url("${text.backdrop.replace(/"/g, '%22')}")` }} />
      <div className="rh-hero__shade" />
      <div className="rh-hero__body">
        <span className="rh-hero__tag">
          <HomeGlyph name="sparkles" size={14} /> FEATURED SPOTLIGHT
        </span>
        <h2 className="rh-hero__title">{slide.name}</h2>
        <div className="rh-hero__chips">
          {text.before.map((label, i) => chip(label, `b${i}`))}
          <span className="rh-hero__chip rh-hero__rating" style={{ background: rating.background, borderColor: rating.border, color: rating.color }}>
            <HomeGlyph name="star" size={12} /> {rating.text}
          </span>
          {text.after.map((label, i) => chip(label, `a${i}`))}
        </div>
        <p className="rh-hero__plot">{text.plot}</p>
        <div className="rh-hero__actions">
          <button type="button" className="rh-hero__play" onClick={stop(() => (onPlay ? onPlay(slide) : onSelect(slide)))}>
            <HomeGlyph name="play" size={16} /> Play Now
          </button>
          <button type="button" className="rh-hero__secondary" onClick={stop(() => onSelect(slide))}>
            <HomeGlyph name="info" size={16} /> Details &amp; Streams
          </button>
          {onToggleWatchlist && (
            <div className="rh-hero__library" ref={menuRef} onClick={(event) => event.stopPropagation()}>
              <button
                type="button"
                className="rh-hero__secondary"
                title={inWatchlist ? 'Manage Bookmark Status' : 'Add to Library'}
                aria-expanded={menuOpen}
                onClick={() => setMenuOpen((open) => !open)}
              >
                <HomeGlyph name={inWatchlist ? 'check' : 'bookmark'} size={16} /> {libraryButtonText(inWatchlist, status)}
              </button>
              {menuOpen && (
                <div className="rh-hero__menu" role="menu">
                  <div className="rh-hero__menu-title">Bookmark Status</div>
                  {libraryStatuses.map((s) => (
                    <button
                      key={s.id}
                      type="button"
                      role="menuitem"
                      onClick={() => {
                        setMenuOpen(false);
                        onToggleWatchlist(slide, s.id);
                      }}
                    >
                      <span className="rh-hero__menu-check">{status === s.id && <HomeGlyph name="check" size={14} />}</span>
                      {s.label}
                    </button>
                  ))}
                  {inWatchlist && (
                    <button
                      type="button"
                      role="menuitem"
                      className="rh-hero__menu-remove"
                      onClick={() => {
                        setMenuOpen(false);
                        onToggleWatchlist(slide);
                      }}
                    >
                      Remove from Library
                    </button>
                  )}
                </div>
              )}
            </div>
          )}
        </div>
      </div>
      {count > 1 && (
        <>
          <button type="button" className="rh-hero__nav rh-hero__nav--prev" title="Previous Featured" onClick={stop(() => go(current - 1))}>
            <HomeGlyph name="chevron-left" size={22} />
          </button>
          <button type="button" className="rh-hero__nav rh-hero__nav--next" title="Next Featured" onClick={stop(() => go(current + 1))}>
            <HomeGlyph name="chevron-right" size={22} />
          </button>
          <div className="rh-hero__dots">
            {slides.map((s, i) => (
              <button
                key={s.url ?? i}
                type="button"
                title={s.name ?? ''}
                className={i === current ? 'rh-hero__dot is-active' : 'rh-hero__dot'}
                onClick={stop(() => go(i))}
              />
            ))}
          </div>
        </>
      )}
    </section>
  );
}

export const HeroCarousel = memo(HeroCarouselView);
export default HeroCarousel;
