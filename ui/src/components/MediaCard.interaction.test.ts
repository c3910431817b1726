// @vitest-environment jsdom
// Pictures that fail to load, in a DOM: the card and the downloads screen's poster show their
// placeholders, never a broken image.

import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createElement } from 'react';

vi.mock('../lib/bridge', async () => (await import('../app/testBridge')).bridgeModule());

import type { MediaItem } from '../lib/records';
import { GroupCard } from '../features/downloads/DownloadsScreen';
import { groupDownloads } from '../features/downloads/downloadsLogic';
import { download } from '../features/downloads/testFixtures';
import { MediaCard } from './MediaCard';
import { STOCK_POSTER_URL } from './stockPoster';

afterEach(cleanup);

const item = (name: string, poster_url: string | null): MediaItem => ({ name, url: name, api_name: 'Prov', tv_type: 'Movie', poster_url, quality: 'HD' });

describe('a poster that fails to load', () => {
  it('gives way to the stock poster on a card, again when the card is reused for another title', () => {
    const view = render(createElement(MediaCard, { item: item('First', 'https://img.example/gone-1.jpg'), onClick: vi.fn() }));
    fireEvent.error(screen.getByAltText('First'));
    expect(screen.getByAltText('First').getAttribute('src')).toBe(STOCK_POSTER_URL);

    view.rerender(createElement(MediaCard, { item: item('Second', 'https://img.example/gone-2.jpg'), onClick: vi.fn() }));
    expect(screen.getByAltText('Second').getAttribute('src')).toBe('https://img.example/gone-2.jpg');
    fireEvent.error(screen.getByAltText('Second'));
    expect(screen.getByAltText('Second').getAttribute('src')).toBe(STOCK_POSTER_URL);
    expect(screen.getByText('HD')).toBeTruthy();
    // Its play button's tooltip is drawn on hover, not a native one that outlives the hover.
    expect(screen.getByRole('button', { name: 'Play Now' }).getAttribute('title')).toBeNull();
  });

  it('gives way to the film glyph on a downloads card, under the Movie pill', () => {
    const [group] = groupDownloads([download({ tv_type: 'Movie', media_title: 'Harbour Film', poster_url: 'https://img.example/gone.jpg' })]);
    const props = { group, selectMode: false, selected: false, onClick: vi.fn(), onOpen: vi.fn(), onPlay: vi.fn(), onDelete: vi.fn() };
    const { container } = render(createElement(GroupCard, props));
    fireEvent.error(screen.getByAltText('Harbour Film'));
    expect(screen.queryByAltText('Harbour Film')).toBeNull();
    expect(container.querySelector('.dl-poster svg')).not.toBeNull();
    expect(screen.getByText('Movie')).toBeTruthy();
  });
});
