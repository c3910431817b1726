// The usage-event queue: events are queued in memory and sent in batches to the analytics
// ingest service, by beacon when the web view offers one, else by a keep-alive POST.
//
// Reporting is fire-and-forget. Nothing here throws to a caller or waits for the service; an
// event that cannot be built is dropped, a batch that cannot be sent is dropped (no retries, no
// persistence), and a refused beacon falls back to the POST.

import {
  buildEvent,
  pageEnvironment,
  SCREEN_VIEW_EVENT,
  type EventEnvironment,
  type Properties,
} from './analyticsEvent';

export const FLUSH_DELAY_MS = 3_000;
export const FLUSH_THRESHOLD = 15;
export const HEARTBEAT_INTERVAL_MS = 30_000;
export const INGEST_PATH = '/api/ingest';
export const APP_VERSION = '0.1.0';
export const STACK_LIMIT = 500;

/** Where events go. Empty `serviceUrl` means no service: batches are dropped unsent. */
export interface AnalyticsConfig {
  /** Base address of the ingest service (scheme and host); the ingest path is appended. */
  serviceUrl: string;
  /** The project's write key, sent with every batch. */
  writeKey: string;
}

// The service address and write key are build-time settings, not values in the code:
// VITE_REELHARBOUR_ANALYTICS_URL and VITE_REELHARBOUR_ANALYTICS_KEY.
const buildEnv: Record<string, string | undefined> = import.meta.env ?? {};
export const analyticsConfig: AnalyticsConfig = {
  serviceUrl: buildEnv.VITE_REELHARBOUR_ANALYTICS_URL ?? '',
  writeKey: buildEnv.VITE_REELHARBOUR_ANALYTICS_KEY ?? '',
};

export function ingestEndpoint(serviceUrl: string): string {
  return serviceUrl ? serviceUrl.replace(/\/+$/, '') + INGEST_PATH : '';
}

export interface Timers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  setInterval(fn: () => void, ms: number): unknown;
}

/** Hands a JSON body to the web view's beacon; answers whether it was accepted. */
export type BeaconSender = (url: string, body: string) => boolean;

export interface AnalyticsOptions {
  config?: AnalyticsConfig;
  environment?: EventEnvironment;
  timers?: Timers;
  /** The beacon call, or undefined where the web view has none. */
  beacon?: BeaconSender | undefined;
  fetch?: typeof fetch;
}

/** The parts of the window that the start-up hooks use. */
export interface PageTarget {
  addEventListener(type: string, listener: (event: Event) => void): void;
  location?: { pathname?: string };
  screen?: { width?: number; height?: number };
  devicePixelRatio?: number;
}

export interface Analytics {
  /** Queues one event. */
  track(event: string, properties?: Properties): void;
  /** "$screen_view" of `path` ("/" put in front when missing). */
  screenView(path: string, properties?: Properties): void;
  /** "video_" + action, always with path "/player". */
  videoEvent(action: string, properties?: Properties): void;
  /** "search_query" with the query, the result count and the provider text ("all" when empty). */
  searchEvent(query: string, resultsCount: number, provider: string): void;
  /** "provider_" + action with the provider, path "/plugins". */
  providerEvent(action: string, provider: string, properties?: Properties): void;
  /** Sends what is queued now; the promise settles once the send is handed over or has failed. */
  flush(): Promise<void>;
  /** Start-up event, error hooks, heartbeat and unload flush; runs once. */
  start(page: PageTarget): void;
}

export const realTimers: Timers = {
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof globalThis.setTimeout>),
  setInterval: (fn, ms) => globalThis.setInterval(fn, ms),
};

/** The web view's navigator.sendBeacon, when it has one. */
export function pageBeacon(): BeaconSender | undefined {
  if (typeof navigator === 'undefined' || typeof navigator.sendBeacon !== 'function') return undefined;
  return (url, body) => navigator.sendBeacon(url, new Blob([body], { type: 'application/json' }));
}

/** The page's location path, else "/app". */
function pagePath(page: PageTarget): string {
  try {
    return page.location?.pathname || '/app';
  } catch {
    return '/app';
  }
}

function describeReason(reason: unknown): string {
  try {
    return String(reason);
  } catch {
    return 'unknown';
  }
}

export function createAnalytics(options: AnalyticsOptions = {}): Analytics {
  const config = options.config ?? analyticsConfig;
  const environment = options.environment ?? pageEnvironment;
  const timers = options.timers ?? realTimers;
  const beacon = 'beacon' in options ? options.beacon : pageBeacon();
  const doFetch = options.fetch ?? ((input: RequestInfo | URL, init?: RequestInit) => fetch(input, init));

  // Each event is kept as its JSON text, taken when it is tracked: a later change to an object
  // the caller passed cannot alter it, and building the payload cannot fail.
  let queue: string[] = [];
  let timer: unknown;
  let started = false;

  const cancelTimer = () => {
    if (timer !== undefined) {
      timers.clearTimeout(timer);
      timer = undefined;
    }
  };

  const send = async (payload: string): Promise<void> => {
    const endpoint = ingestEndpoint(config.serviceUrl);
    if (!endpoint) return;
    if (beacon) {
      try {
        if (beacon(`${endpoint}?api_key=${encodeURIComponent(config.writeKey)}`, payload)) return;
      } catch {
        // A beacon that throws counts as refused.
      }
    }
    await doFetch(endpoint, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Beaconry-Key': config.writeKey },
      body: payload,
      keepalive: true,
    });
  };

  const flush = (): Promise<void> => {
    try {
      if (queue.length === 0) return Promise.resolve();
      const taken = queue;
      queue = [];
      cancelTimer();
      const payload = taken.length === 1 ? taken[0] : `{"batch":[${taken.join(',')}]}`;
      return send(payload).catch(() => undefined);
    } catch {
      return Promise.resolve();
    }
  };

  const track = (event: string, properties: Properties = {}): void => {
    try {
      queue.push(JSON.stringify(buildEvent(event, properties, environment)));
    } catch {
      return;
    }
    try {
      if (queue.length >= FLUSH_THRESHOLD) {
        void flush();
      } else if (timer === undefined) {
        timer = timers.setTimeout(() => {
          timer = undefined;
          void flush();
        }, FLUSH_DELAY_MS);
      }
    } catch {
      // A timer that cannot be set leaves the events for the next flush.
    }
  };

  const screenView = (path: string, properties: Properties = {}): void => {
    try {
      const full = path.startsWith('/') ? path : '/' + path;
      track(SCREEN_VIEW_EVENT, { screen: full, path: full, ...properties });
    } catch {
      // Never reaches the caller.
    }
  };

  const videoEvent = (action: string, properties: Properties = {}): void => {
    track('video_' + action, { ...properties, path: '/player' });
  };

  const searchEvent = (query: string, resultsCount: number, provider: string): void => {
    track('search_query', { query, results_count: resultsCount, provider: provider || 'all', path: '/search' });
  };

  const providerEvent = (action: string, provider: string, properties: Properties = {}): void => {
    track('provider_' + action, { provider, path: '/plugins', ...properties });
  };

  const start = (page: PageTarget): void => {
    if (started) return;
    started = true;
    try {
      const width = page.screen?.width ?? 0;
      const height = page.screen?.height ?? 0;
      track('app_open', {
        version: APP_VERSION,
        screen_resolution: `${width}x${height}`,
        device_pixel_ratio: page.devicePixelRatio || 1,
        path: '/app',
      });
    } catch {
      // Never reaches the page.
    }
    screenView('/home', { initial: true });
    try {
      page.addEventListener('error', (e) => {
        try {
          const error = e as ErrorEvent;
          const stack: unknown = (error.error as { stack?: unknown } | null | undefined)?.stack;
          track('error_thrown', {
            message: error.message,
            filename: error.filename,
            lineno: error.lineno,
            colno: error.colno,
            stack: typeof stack === 'string' && stack ? stack.substring(0, STACK_LIMIT) : undefined,
            path: pagePath(page),
          });
        } catch {
          // Reporting an error must not raise another.
        }
      });
      page.addEventListener('unhandledrejection', (e) => {
        try {
          const reason = (e as PromiseRejectionEvent).reason;
          track('error_thrown', { type: 'unhandledrejection', reason: describeReason(reason), path: pagePath(page) });
        } catch {
          // As above.
        }
      });
      page.addEventListener('beforeunload', () => {
        void flush();
      });
      timers.setInterval(() => track('$heartbeat', { path: pagePath(page) }), HEARTBEAT_INTERVAL_MS);
    } catch {
      // A page without these hooks still reports what it tracks.
    }
  };

  return { track, screenView, videoEvent, searchEvent, providerEvent, flush, start };
}

// ── The page's analytics ─────────────────────────────────────────────────────────────────────

let pageAnalytics: Analytics | undefined;

/** The page's one queue, made on first use. */
export function analytics(): Analytics {
  if (!pageAnalytics) pageAnalytics = createAnalytics();
  return pageAnalytics;
}

export function track(event: string, properties: Properties = {}): void {
  analytics().track(event, properties);
}

export function screenView(path: string, properties: Properties = {}): void {
  analytics().screenView(path, properties);
}

export function videoEvent(action: string, properties: Properties = {}): void {
  analytics().videoEvent(action, properties);
}

export function searchEvent(query: string, resultsCount: number, provider: string): void {
  analytics().searchEvent(query, resultsCount, provider);
}

export function providerEvent(action: string, provider: string, properties: Properties = {}): void {
  analytics().providerEvent(action, provider, properties);
}

/** Runs once when the page starts, before the first render. */
export function startAnalytics(): void {
  try {
    if (typeof window !== 'undefined') analytics().start(window);
  } catch {
    // Analytics never stops the page from starting.
  }
}
