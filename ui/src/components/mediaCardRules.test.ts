import { describe, expect, it } from 'vitest';
import {
  dubBadge,
  episodeBadge,
  hasContinueWatchingLook,
  loadMoreTarget,
  progressFillPercent,
  qualityBadge,
  scoreBadge,
  shelfMarksContinueWatching,
  shelfProgress,
  shelfScrollStep,
} from './mediaCardRules';

describe('scoreBadge', () => {
  it.each([
    [4.99, '#eb2f2f', '5.0'],
    [5, '#eda009', '5.0'],
    [7, '#eda009', '7.0'],
    [7.99, '#eda009', '8.0'],
    [8, '#3bb33b', '8.0'],
    [9.25, '#3bb33b', '9.3'],
  ])('score %s is %s and reads %s', (score, color, text) => {
    expect(scoreBadge(score)).toEqual({ text, color, background: `${color}cc`, border: color });
  });

  it.each([0, -1, null, undefined, Number.NaN])('shows no badge for %s', (score) => {
    expect(scoreBadge(score)).toBeNull();
  });
});

describe('dubBadge', () => {
  it.each([
    ['Both', { label: 'Dub & Sub', variant: 'both' }],
    ['Dubbed', { label: 'Dub', variant: 'dubbed' }],
    ['Subbed', { label: 'Sub', variant: 'subbed' }],
    ['None', null],
    ['both', null],
    [null, null],
  ])('%s', (status, expected) => {
    expect(dubBadge(status)).toEqual(expected);
  });
});

describe('episodeBadge', () => {
  it('never labels a movie', () => {
    expect(episodeBadge({ tv_type: 'Movie', season: 1, episode: 2, latest_episode: 3 })).toBeNull();
  });

  it.each([
    [{ tv_type: 'TvSeries', season: 2, episode: 5 }, 'S2:E5'],
    [{ tv_type: 'Anime', season: 0, episode: 3, latest_episode: 5 }, 'Ep 5'],
    [{ tv_type: 'TvSeries', season: 1, episode: null, latest_episode: 12 }, 'Ep 12'],
    [{ season: 1, episode: 4 }, 'S1:E4'],
    [{ tv_type: 'TvSeries', season: 0, episode: 0, latest_episode: 0 }, null],
    [{ tv_type: 'TvSeries' }, null],
  ])('%o gives %s', (item, expected) => {
    expect(episodeBadge(item)).toBe(expected);
  });

  it('is hidden while progress is shown, but not for progress 0', () => {
    const item = { tv_type: 'TvSeries', season: 1, episode: 2 };
    expect(episodeBadge(item, 40)).toBeNull();
    expect(episodeBadge(item, 0)).toBe('S1:E2');
    expect(episodeBadge(item, null)).toBe('S1:E2');
  });
});

describe('card look and bars', () => {
  it('clamps the progress fill to 4..100 and hides it at 0 or below', () => {
    expect(progressFillPercent(2)).toBe(4);
    expect(progressFillPercent(55.5)).toBe(55.5);
    expect(progressFillPercent(150)).toBe(100);
    expect(progressFillPercent(0)).toBeNull();
    expect(progressFillPercent(-3)).toBeNull();
    expect(progressFillPercent(undefined)).toBeNull();
    expect(progressFillPercent(Number.NaN)).toBeNull();
  });

  it('hides the quality badge when a remove action is given', () => {
    expect(qualityBadge('HD', false)).toBe('HD');
    expect(qualityBadge('HD', true)).toBeNull();
    expect(qualityBadge('', false)).toBeNull();
  });

  it('takes the continue-watching look by flag, progress or remove action', () => {
    expect(hasContinueWatchingLook(undefined, undefined, false)).toBe(false);
    expect(hasContinueWatchingLook(true, undefined, false)).toBe(true);
    expect(hasContinueWatchingLook(false, 10, false)).toBe(true);
    expect(hasContinueWatchingLook(false, 0, true)).toBe(true);
  });
});

describe('shelf rules', () => {
  it('marks continue-watching by title in any case or by a remove action', () => {
    expect(shelfMarksContinueWatching('Continue Watching', false)).toBe(true);
    expect(shelfMarksContinueWatching('My CONTINUE WATCHING list', false)).toBe(true);
    expect(shelfMarksContinueWatching('Trending', false)).toBe(false);
    expect(shelfMarksContinueWatching('Trending', true)).toBe(true);
  });

  it('chooses the last card by next page and actions', () => {
    expect(loadMoreTarget(false, true, true)).toBeNull();
    expect(loadMoreTarget(undefined, false, true)).toBeNull();
    expect(loadMoreTarget(true, true, true)).toBe('load-more');
    expect(loadMoreTarget(true, false, true)).toBe('see-all');
    expect(loadMoreTarget(true, false, false)).toBe('none');
  });

  it('reads progress only from the map’s own entries', () => {
    const map = { 'https://a/1': 40 };
    expect(shelfProgress(map, 'https://a/1')).toBe(40);
    expect(shelfProgress(map, 'https://a/2')).toBeUndefined();
    expect(shelfProgress(map, 'constructor')).toBeUndefined();
    expect(shelfProgress(null, 'https://a/1')).toBeUndefined();
    expect(shelfProgress(map, undefined)).toBeUndefined();
  });

  it('scrolls by 0.8 of the visible width', () => {
    expect(shelfScrollStep(1000)).toBe(800);
  });
});
