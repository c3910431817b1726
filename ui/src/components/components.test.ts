import { createElement, type ReactElement } from 'react';
import { renderToStaticMarkup } from 'react-dom/server';
import { afterEach, describe, expect, it } from 'vitest';
import type { MediaItem } from '../lib/records';
import { DownloadPieClock } from './DownloadPieClock';
import { HomeSkeleton } from './HomeSkeleton';
import { LazySection } from './LazySection';
import { MediaCard, type MediaCardProps } from './MediaCard';
import { MediaShelf, type MediaShelfProps } from './MediaShelf';
import { ProviderIcon } from './ProviderIcon';
import { ReelharbourDeviceIcon } from './ReelharbourDeviceIcon';
import { STOCK_POSTER_URL } from './stockPoster';
import { WatchPlayProgress } from './WatchPlayProgress';

const render = (element: ReactElement) => renderToStaticMarkup(element);
const noop = () => {};

const series: MediaItem = {
  name: 'The Long Voyage',
  url: 'https://provider.example/title/1',
  api_name: 'CineplexBD',
  tv_type: 'TvSeries',
  poster_url: 'https://img.example/p1.jpg',
  score: 7,
  dub_status: 'Both',
  quality: 'HD',
  season: 2,
  episode: 5,
};

function card(props: Partial<MediaCardProps> & { item?: MediaItem } = {}) {
  return render(createElement(MediaCard, { item: series, onClick: noop, ...props }));
}

function shelf(props: Partial<MediaShelfProps> = {}) {
  return render(
    createElement(MediaShelf, {
      title: 'Trending',
      items: [series, { name: 'Second', url: 'https://provider.example/title/2', tv_type: 'Movie' }],
      onSelectItem: noop,
      ...props,
    }),
  );
}

describe('MediaCard', () => {
  it('shows poster, name, badges and play button', () => {
    const html = card({ subtitle: 'S2 E5 · 20m left' });
    expect(html).toContain('src="https://img.example/p1.jpg"');
    expect(html).toContain('alt="The Long Voyage"');
    expect(html).toContain('loading="lazy"');
    expect(html).toContain('data-tooltip="Play Now"');
    expect(html).toContain('>HD<');
    expect(html).toContain('rh-badge--both">Dub &amp; Sub<');
    expect(html).toContain('7.0');
    expect(html).toContain('background:#eda009cc;border-color:#eda009');
    expect(html).toContain('>S2:E5<');
    expect(html).toContain('title="The Long Voyage">The Long Voyage<');
    expect(html).toContain('S2 E5 · 20m left');
    // No provider badge unless asked, no remove button without a remove action, no progress bar.
    expect(html).not.toContain('CineplexBD');
    expect(html).not.toContain('Remove from Continue Watching');
    expect(html).not.toContain('rh-card__progress');
    expect(html).not.toContain('rh-card--continue');
  });

  it('falls back to the stock poster and shows the provider when asked', () => {
    const html = card({ item: { ...series, poster_url: null }, showProvider: true });
    expect(html).toContain(`src="${STOCK_POSTER_URL.replace(/&/g, '&amp;')}"`);
    expect(html).toContain('>CineplexBD<');
  });

  it('with a remove action: remove button, continue look, no quality badge', () => {
    const html = card({ onRemove: noop });
    expect(html).toContain('title="Remove from Continue Watching"');
    expect(html).toContain('rh-card--continue');
    expect(html).not.toContain('>HD<');
  });

  it.each([
    [2, 'width:4%'],
    [150, 'width:100%'],
    [63, 'width:63%'],
  ])('progress %i draws a bar of %s and hides the episode badge', (progress, width) => {
    const html = card({ progressPercent: progress });
    expect(html).toContain(width);
    expect(html).toContain('rh-card--continue');
    expect(html).not.toContain('S2:E5');
  });

  it('shows no score badge for score 0 and no episode badge for a movie', () => {
    const html = card({ item: { ...series, score: 0, tv_type: 'Movie' } });
    expect(html).not.toContain('rh-badge--score');
    expect(html).not.toContain('rh-badge--episode');
  });

  it('renders an item with every field missing', () => {
    const html = card({ item: {} });
    expect(html).toContain('alt=""');
    expect(html).toContain('data-tooltip="Play Now"');
  });
});

describe('MediaShelf', () => {
  it('draws a heading, scroll buttons and one card per item', () => {
    const html = shelf({ iconUrl: 'https://img.example/icon.png' });
    expect(html).toContain('<h2 class="rh-shelf__title">Trending</h2>');
    expect(html).toContain('title="Scroll left"');
    expect(html).toContain('title="Scroll right"');
    expect(html).toContain('src="https://img.example/icon.png"');
    expect(html.match(/class="rh-card[ "]/g)).toHaveLength(2);
    expect(html).not.toContain('rh-card--continue');
    expect(html).not.toContain('Load more items from this shelf');
    expect(html).not.toContain('See All');
  });

  it('marks cards continue-watching by its title and takes progress by url', () => {
    const html = shelf({ title: 'Continue Watching', progressMap: { 'https://provider.example/title/2': 30 } });
    expect(html.match(/rh-card--continue/g)).toHaveLength(2);
    expect(html).toContain('width:30%');
  });

  it('offers a last card with a next page, a spinner while loading', () => {
    const idle = shelf({ hasNext: true, onLoadMore: noop });
    expect(idle).toContain('title="Load more items from this shelf"');
    expect(idle).toContain('Load More');
    expect(idle).toContain('Next Page');
    const loading = shelf({ hasNext: true, onLoadMore: noop, isLoadingMore: true });
    expect(loading).toContain('rh-spinner');
    expect(loading).not.toContain('Load More');
  });

  it('shows a see-all control and the subactions when given', () => {
    const html = shelf({ onSeeAll: noop, subactions: createElement('span', { className: 'extra' }, 'Clear') });
    expect(html).toContain('See All');
    expect(html).toContain('<span class="extra">Clear</span>');
  });
});

describe('ProviderIcon', () => {
  it('shows the image when it has a URL', () => {
    const html = render(createElement(ProviderIcon, { name: 'X', iconUrl: 'https://img.example/x.png', size: 18 }));
    expect(html).toContain('<img');
    expect(html).toContain('width:18px;height:18px');
  });

  it('falls back to the red film style for Cineplex BD', () => {
    const html = render(createElement(ProviderIcon, { name: 'Cineplex BD' }));
    expect(html).toContain('title="Cineplex BD"');
    expect(html).toContain('linear-gradient(135deg, #ef4444, #dc2626)');
    expect(html).toContain('width="13"'); // glyph at round(22 × 0.58)
  });

  it('draws the initial on a hashed hue for an unknown provider', () => {
    const html = render(createElement(ProviderIcon, { name: 'MyProvider', size: 30 }));
    expect(html).toMatch(/linear-gradient\(135deg, hsl\(\d+, 70%, 55%\), hsl\(\d+, 75%, 45%\)\)/);
    expect(html).toContain('font-size:14px">M</span>');
  });
});

describe('LazySection', () => {
  const saved = (globalThis as { IntersectionObserver?: unknown }).IntersectionObserver;
  afterEach(() => {
    (globalThis as { IntersectionObserver?: unknown }).IntersectionObserver = saved;
  });

  it('renders its content at once without an intersection observer', () => {
    delete (globalThis as { IntersectionObserver?: unknown }).IntersectionObserver;
    const html = render(createElement(LazySection, null, createElement('p', null, 'shelf')));
    expect(html).toContain('<p>shelf</p>');
    expect(html).not.toContain('min-height');
  });

  it('holds an empty block of minHeight until observed', () => {
    (globalThis as { IntersectionObserver?: unknown }).IntersectionObserver = class {};
    const html = render(createElement(LazySection, { minHeight: 320 }, createElement('p', null, 'shelf')));
    expect(html).not.toContain('shelf');
    expect(html).toContain('min-height:320px');
    const byDefault = render(createElement(LazySection, null, createElement('p', null, 'shelf')));
    expect(byDefault).toContain('min-height:280px');
  });
});

describe('HomeSkeleton', () => {
  it('draws a hero and three rows of seven posters', () => {
    const html = render(createElement(HomeSkeleton));
    expect(html).toContain('rh-skeleton__hero');
    expect(html.match(/rh-skeleton__row"/g)).toHaveLength(3);
    expect(html.match(/rh-skeleton__poster/g)).toHaveLength(21);
    expect(html).toContain('width:180px');
    expect(html).toContain('width:220px');
    expect(html).toContain('width:150px');
  });
});

describe('progress widgets', () => {
  it('pie clock: tooltip, status class, clamped disc and pause mark', () => {
    const html = render(createElement(DownloadPieClock, { pct: 130, status: 'downloading' }));
    expect(html).toContain('title="Downloading: 100.0%"');
    expect(html).toContain('rh-pie-clock--downloading');
    expect(html).toContain('width:22px;height:22px');
    expect(html).not.toContain('rh-pie-clock__pause');
    const paused = render(createElement(DownloadPieClock, { pct: -5, status: 'paused', size: 30 }));
    expect(paused).toContain('title="paused: 0.0%"');
    expect(paused).toContain('#f59e0b 0% 0%');
    expect(paused).toContain('rh-pie-clock__pause');
    // Inside a control with its own tooltip, the caller's text (or none) replaces the clock's.
    const quiet = render(createElement(DownloadPieClock, { pct: 40, status: 'downloading', title: '' }));
    expect(quiet).not.toContain('title=');
    expect(quiet).toContain('aria-label="Downloading: 40.0%"');
  });

  it('watch target: the three looks', () => {
    const watched = render(createElement(WatchPlayProgress, { percent: 100, isWatched: true, onToggleWatched: noop }));
    expect(watched).toContain('title="Watched (Click to mark unwatched)"');
    expect(watched).toContain('fill="#10b981"');
    const progress = render(createElement(WatchPlayProgress, { percent: 25, isWatched: false, onToggleWatched: noop, size: 36 }));
    expect(progress).toContain('title="Watched: 25% (Click to mark completed)"');
    expect(progress).toContain('stroke="#a855f7"');
    expect(progress).toContain('transform="rotate(-90 14 14)"');
    expect(progress).toContain('width:36px;height:36px');
    const unwatched = render(createElement(WatchPlayProgress, { percent: 0, isWatched: false, onToggleWatched: noop }));
    expect(unwatched).toContain('title="Unwatched (Click to mark watched)"');
  });

  it('device icon: size, colour and class names', () => {
    const html = render(createElement(ReelharbourDeviceIcon, { size: 16, color: '#10b981', className: 'offline' }));
    expect(html).toContain('class="rh-device-icon offline"');
    expect(html).toContain('width="16"');
    expect(html).toContain('stroke="#10b981"');
    expect(html).toContain('x="5.5" y="2.5" width="13" height="19" rx="3"');
  });
});

describe('MediaCard actions', () => {
  type Node = { type?: unknown; props?: Record<string, unknown> & { children?: unknown } };

  /** Finds the first element in a rendered tree whose props match. */
  function find(node: unknown, match: (props: Record<string, unknown>) => boolean): Node['props'] | undefined {
    if (Array.isArray(node)) {
      for (const child of node) {
        const found = find(child, match);
        if (found) return found;
      }
      return undefined;
    }
    const element = node as Node | null;
    if (!element || typeof element !== 'object' || !element.props) return undefined;
    if (match(element.props)) return element.props;
    return find(element.props.children, match);
  }

  // The card function itself has no hooks, so its tree can be built and its handlers called.
  const view = (MediaCard as unknown as { type: (props: MediaCardProps) => unknown }).type;

  function clickEvent() {
    const event = { stopped: false, stopPropagation() { event.stopped = true; } };
    return event;
  }

  it('play and remove stop the click and call their own actions', () => {
    const calls: string[] = [];
    const tree = view({
      item: series,
      onClick: () => calls.push('open'),
      onPlay: (item) => calls.push(`play ${item.name}`),
      onRemove: (item) => calls.push(`remove ${item.name}`),
    });
    const play = find(tree, (p) => p['aria-label'] === 'Play Now')!;
    const remove = find(tree, (p) => p.title === 'Remove from Continue Watching')!;
    const e1 = clickEvent();
    (play.onClick as (e: unknown) => void)(e1);
    const e2 = clickEvent();
    (remove.onClick as (e: unknown) => void)(e2);
    expect(calls).toEqual(['play The Long Voyage', 'remove The Long Voyage']);
    expect(e1.stopped && e2.stopped).toBe(true);
  });

  it('the play button opens the card when no play action is given; the card opens with its item', () => {
    const opened: MediaItem[] = [];
    const tree = view({ item: series, onClick: (item) => opened.push(item) });
    (find(tree, (p) => p['aria-label'] === 'Play Now')!.onClick as (e: unknown) => void)(clickEvent());
    (find(tree, (p) => p.role === 'button')!.onClick as () => void)();
    expect(opened).toEqual([series, series]);
  });
});
