// Building one usage event: the installation's distinct id, the fixed properties every event
// carries (in a fixed order), the path rule and the caller's own properties.
//
// Everything the browser provides (local storage, user agent, time zone, clock, randomness)
// comes in through `EventEnvironment`, so the rules are plain functions.

export type Properties = Record<string, unknown>;

/** One element of the queue and of the payload. */
export interface AnalyticsEvent {
  event: string;
  distinctId: string;
  properties: Properties;
}

export const APP_NAME = 'Reelharbour-Desktop';
/** "desktop_" and the name of the web view shell the page runs in. */
export const PLATFORM_TAG = 'desktop_webkitgtk';
export const BROWSER_NAME = 'Reelharbour Desktop';

export const DISTINCT_ID_KEY = 'beaconry_distinct_id';
export const DISTINCT_ID_PREFIX = 'rh_desk_';
export const FALLBACK_DISTINCT_ID = 'rh_desk_fallback';

export const SCREEN_VIEW_EVENT = '$screen_view';

/** The part of the Web Storage interface the distinct id needs. */
export type KeyValueStorage = Pick<Storage, 'getItem' | 'setItem'>;

export interface EventEnvironment {
  /** The local storage; may throw when the page has none or may not use it. */
  storage: () => KeyValueStorage | null | undefined;
  userAgent: () => string;
  /** The system's time-zone name, e.g. "Europe/Paris"; may throw. */
  timeZone: () => string | undefined;
  now: () => Date;
  random: () => number;
}

export function osFromUserAgent(userAgent: string): string {
  if (userAgent.includes('Windows')) return 'Windows';
  if (userAgent.includes('Mac')) return 'macOS';
  return 'Linux';
}

// First match wins, in this order.
const COUNTRY_BY_TIME_ZONE: ReadonlyArray<[readonly string[], string]> = [
  [['Dhaka', 'Asia/Dhaka'], 'Bangladesh'],
  [['Calcutta', 'Kolkata'], 'India'],
  [['New_York', 'Los_Angeles', 'Chicago', 'America'], 'United States'],
  [['London', 'Europe/London'], 'United Kingdom'],
  [['Berlin', 'Paris', 'Rome'], 'Germany'],
  [['Tokyo', 'Asia/Tokyo'], 'Japan'],
  [['Singapore'], 'Singapore'],
];
export const DEFAULT_COUNTRY = 'Bangladesh';

export function countryFromTimeZone(timeZone: string | undefined | null): string {
  if (!timeZone) return DEFAULT_COUNTRY;
  for (const [needles, country] of COUNTRY_BY_TIME_ZONE) {
    if (needles.some((n) => timeZone.includes(n))) return country;
  }
  return DEFAULT_COUNTRY;
}

/** The caller's `path`, else its `screen`, else a path made from the event name. */
export function eventPath(event: string, properties: Properties): unknown {
  if (properties.path !== undefined && properties.path !== null) return properties.path;
  if (properties.screen !== undefined && properties.screen !== null) return properties.screen;
  if (event === SCREEN_VIEW_EVENT) return '/home';
  return '/' + event.replace('$', '');
}

/** Up to 8 base-36 characters: those after "0." of a random number written in base 36. */
export function randomIdSuffix(random: () => number): string {
  return random().toString(36).substring(2, 10);
}

/**
 * The installation's id: the stored one, or a new one that is stored for good. When the storage
 * cannot be read or written the id is the fallback, for this event only.
 */
export function distinctId(storage: () => KeyValueStorage | null | undefined, random: () => number): string {
  try {
    const store = storage();
    if (!store) return FALLBACK_DISTINCT_ID;
    const stored = store.getItem(DISTINCT_ID_KEY);
    if (stored) return stored;
    const created = DISTINCT_ID_PREFIX + randomIdSuffix(random);
    store.setItem(DISTINCT_ID_KEY, created);
    return created;
  } catch {
    return FALLBACK_DISTINCT_ID;
  }
}

function readCountry(env: EventEnvironment): string {
  try {
    return countryFromTimeZone(env.timeZone());
  } catch {
    return DEFAULT_COUNTRY;
  }
}

/**
 * The event with its fixed properties first, then the caller's. A caller's property of the same
 * name replaces the fixed one in its place; properties whose value is `undefined` are left out,
 * so they never wipe a fixed one.
 */
export function buildEvent(event: string, properties: Properties, env: EventEnvironment): AnalyticsEvent {
  const fixed: Properties = {
    app: APP_NAME,
    platform: PLATFORM_TAG,
    os: osFromUserAgent(env.userAgent()),
    browser: BROWSER_NAME,
    country: readCountry(env),
    path: eventPath(event, properties),
    timestamp: env.now().toISOString(),
  };
  for (const [name, value] of Object.entries(properties)) {
    if (value !== undefined) fixed[name] = value;
  }
  return { event, distinctId: distinctId(env.storage, env.random), properties: fixed };
}

/** The page's own environment; every reading is taken when an event is built. */
export const pageEnvironment: EventEnvironment = {
  storage: () => (typeof window === 'undefined' ? undefined : window.localStorage),
  userAgent: () => (typeof navigator === 'undefined' ? '' : (navigator.userAgent ?? '')),
  timeZone: () => Intl.DateTimeFormat().resolvedOptions().timeZone,
  now: () => new Date(),
  random: Math.random,
};
