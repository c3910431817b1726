import { beforeEach, describe, expect, it } from 'vitest';
import { createElement } from 'react';
import { renderToStaticMarkup } from 'react-dom/server';
import type { MediaItem } from '../../lib/records';
import { DetailModal, type DetailModalProps } from './DetailModal';
import { detailCache } from './detailStore';
import { cacheDetails as cache, episode as ep } from './testFixtures';

function render(item: MediaItem): string {
  const props: DetailModalProps = {
    item,
    isPlayerActive: false,
    onClose: () => {},
    onPlay: () => {},
    onSelectItem: () => {},
  };
  return renderToStaticMarkup(createElement(DetailModal, props));
}

/** The visible text of the markup, tags replaced by spaces. */
function text(html: string): string {
  return html.replace(/<[^>]+>/g, ' ').replace(/&amp;/g, '&').replace(/\s+/g, ' ');
}

describe('DetailModal', () => {
  beforeEach(() => detailCache.clear());

  it('shows the loading view when the title is not cached', () => {
    const html = render({ name: 'Unknown Film', url: 'u1', api_name: 'Prov' });
    expect(text(html)).toContain('Loading Unknown Film...');
    expect(html).toContain('title="Back (Esc)"');
    expect(text(html)).toContain('Prov');
  });

  it('renders a cached movie with its actions, cast and recommendations', () => {
    const item = { name: 'Film', url: 'm1', api_name: 'Prov', tv_type: 'Movie' } as MediaItem;
    cache(item, {
      tv_type: 'Movie',
      year: 2020,
      duration_minutes: 125,
      score: 7.25,
      content_rating: 'PG-13',
      plot: 'x'.repeat(300),
      tags: ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'],
      cast: ['A', 'B', 'C', 'D', 'E', 'F'].map((name) => ({ name, role: null, image: null })),
      recommendations: [{ name: 'Other Film', url: 'm2', api_name: 'Prov', year: 2018 } as never],
      jap_name: 'Eiga',
    });
    const t = text(render(item));
    for (const expected of ['Film', 'Eiga', 'Movie', '2020', '2h 5m', 'IMDb 7.3', 'PG-13', 'Play Movie', 'Download', 'Trailer', 'Read more', 'More Like This', 'Other Film', '2018']) {
      expect(t).toContain(expected);
    }
    expect(t).toContain('Starring A, B, C, D, E');
    expect(t).not.toContain('E, F');
    expect(t).toContain(' g ');
    expect(t).not.toContain(' h ');
    const html = render(item);
    expect(html).toContain('title="Add to Library"');
    expect(html).toContain('title="Share link"');
    expect(html).toContain('title="Download for offline viewing"');
  });

  it('renders a cached anime with seasons, the dub bar and the episode list', () => {
    const item = { name: 'Show', url: 's1', api_name: 'Prov', tv_type: 'Anime' } as MediaItem;
    cache(item, {
      tv_type: 'Anime',
      show_status: 'Ongoing',
      duration_minutes: 24,
      episodes: [
        ep(1, 2, { dub_status: 'Subbed', name: 'Second' }),
        ep(1, 1, { dub_status: 'Subbed', description: 'The start' }),
        ep(2, 1, { dub_status: 'Subbed' }),
        ep(1, 1, { dub_status: 'Dubbed' }),
      ],
      season_names: [{ season: 1, name: 'Beginnings', display_season: 1 }],
    });
    const html = render(item);
    const t = text(html);
    for (const expected of [
      'Anime',
      'Ongoing',
      '2 Seasons • 4 Episodes',
      '~24m/ep',
      'Play S1:E2',
      'Prev',
      'Season 1 - Beginnings',
      'Next',
      'Sub (3)',
      'Dub (1)',
      '1. Episode 1',
      'The start',
      '2. Second',
    ]) {
      expect(t).toContain(expected);
    }
    expect(html).toContain('placeholder="Search episodes..."');
    expect(html).toContain('title="Download episode for offline viewing"');
    expect(html).toContain('title="Download episode"');
    expect(t.indexOf('1. Episode 1')).toBeLessThan(t.indexOf('2. Second'));
  });

  it('shows no dub bar for a series type or a single dub status', () => {
    const item = { name: 'Drama', url: 's2', api_name: 'Prov', tv_type: 'TvSeries' } as MediaItem;
    cache(item, { episodes: [ep(1, 1, { dub_status: 'Dubbed' }), ep(1, 2, { dub_status: 'Subbed' })] });
    const t = text(render(item));
    expect(t).not.toContain('Dub (');
    expect(t).toContain('2 Episodes');
    expect(t).toContain('TV Series');
  });
});
