import { describe, expect, it } from 'vitest';
import {
  buildEvent,
  countryFromTimeZone,
  distinctId,
  DISTINCT_ID_KEY,
  eventPath,
  FALLBACK_DISTINCT_ID,
  osFromUserAgent,
  type EventEnvironment,
  type KeyValueStorage,
} from './analyticsEvent';

function memoryStorage(initial: Record<string, string> = {}) {
  const data = new Map(Object.entries(initial));
  const storage: KeyValueStorage = {
    getItem: (k) => data.get(k) ?? null,
    setItem: (k, v) => void data.set(k, v),
  };
  return { storage, data };
}

const brokenStorage: KeyValueStorage = {
  getItem: () => {
    throw new Error('SecurityError');
  },
  setItem: () => {
    throw new Error('SecurityError');
  },
};

function env(overrides: Partial<EventEnvironment> = {}): EventEnvironment {
  const { storage } = memoryStorage({ [DISTINCT_ID_KEY]: 'rh_desk_abc' });
  return {
    storage: () => storage,
    userAgent: () => 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15',
    timeZone: () => 'Asia/Tokyo',
    now: () => new Date(Date.UTC(2026, 0, 2, 3, 4, 5, 67)),
    random: () => 0.5,
    ...overrides,
  };
}

describe('fixed properties', () => {
  it.each([
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', 'Windows'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)', 'macOS'],
    ['Mozilla/5.0 (X11; Linux x86_64)', 'Linux'],
    ['', 'Linux'],
  ])('user agent %j reads as %s', (ua, os) => {
    expect(osFromUserAgent(ua)).toBe(os);
  });

  it.each([
    ['Asia/Dhaka', 'Bangladesh'],
    ['Asia/Calcutta', 'India'],
    ['Asia/Kolkata', 'India'],
    ['America/New_York', 'United States'],
    ['America/Sao_Paulo', 'United States'],
    ['Europe/London', 'United Kingdom'],
    ['Europe/Paris', 'Germany'],
    ['Europe/Rome', 'Germany'],
    ['Asia/Tokyo', 'Japan'],
    ['Asia/Singapore', 'Singapore'],
    ['UTC', 'Bangladesh'],
    ['', 'Bangladesh'],
    [undefined, 'Bangladesh'],
  ])('time zone %j reports %s', (tz, country) => {
    expect(countryFromTimeZone(tz)).toBe(country);
  });

  it('a time zone that cannot be read reports the default country', () => {
    const e = buildEvent('x', {}, env({ timeZone: () => { throw new Error('no Intl'); } }));
    expect(e.properties.country).toBe('Bangladesh');
  });
});

describe('path', () => {
  it.each([
    ['video_play', { path: '/player', screen: '/x' }, '/player'],
    ['$screen_view', { screen: '/downloads' }, '/downloads'],
    ['$screen_view', {}, '/home'],
    ['clear_history', {}, '/clear_history'],
    ['$heartbeat', {}, '/heartbeat'],
    ['$a$b', {}, '/a$b'],
  ])('%s with %j has path %s', (event, props, path) => {
    expect(eventPath(event, props)).toBe(path);
  });
});

describe('event', () => {
  it('puts the fixed properties first, in order, then the caller\'s, which replace fixed ones in place', () => {
    const e = buildEvent('video_play', { title: 'Dune', os: 'Custom', path: '/player', gone: undefined }, env());
    expect(e.event).toBe('video_play');
    expect(e.distinctId).toBe('rh_desk_abc');
    expect(Object.keys(e.properties)).toEqual(['app', 'platform', 'os', 'browser', 'country', 'path', 'timestamp', 'title']);
    expect(e.properties).toEqual({
      app: 'Reelharbour-Desktop',
      platform: 'desktop_webkitgtk',
      os: 'Custom',
      browser: 'Reelharbour Desktop',
      country: 'Japan',
      path: '/player',
      timestamp: '2026-01-02T03:04:05.067Z',
      title: 'Dune',
    });
    expect(JSON.stringify(Object.keys(e))).toBe('["event","distinctId","properties"]');
  });

  it('an undefined caller property does not wipe the computed path', () => {
    const e = buildEvent('$screen_view', { screen: '/settings', path: undefined }, env());
    expect(e.properties.path).toBe('/settings');
  });
});

describe('distinct id', () => {
  it('is created once, stored under its key and never changes', () => {
    const { storage, data } = memoryStorage();
    let n = 0;
    const random = () => [0.123456789, 0.987654321][n++];
    const first = distinctId(() => storage, random);
    expect(first).toBe('rh_desk_' + (0.123456789).toString(36).substring(2, 10));
    expect(first).toMatch(/^rh_desk_[0-9a-z]{1,8}$/);
    expect(data.get(DISTINCT_ID_KEY)).toBe(first);
    expect(distinctId(() => storage, random)).toBe(first);
  });

  it('reads an id stored earlier', () => {
    const { storage } = memoryStorage({ [DISTINCT_ID_KEY]: 'rh_desk_kept1234' });
    expect(distinctId(() => storage, Math.random)).toBe('rh_desk_kept1234');
  });

  it.each([
    ['no storage', () => undefined],
    ['storage that throws', () => brokenStorage],
    ['storage access that throws', () => { throw new Error('denied'); }],
    ['read-only storage', () => ({ getItem: () => null, setItem: () => { throw new Error('QuotaExceeded'); } })],
  ])('with %s every event carries the fallback id', (_, storage) => {
    const e = buildEvent('x', {}, env({ storage: storage as EventEnvironment['storage'] }));
    expect(e.distinctId).toBe(FALLBACK_DISTINCT_ID);
  });
});
