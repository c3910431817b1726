import http from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAnalytics, FLUSH_DELAY_MS, type AnalyticsConfig, type AnalyticsOptions, type PageTarget } from './analyticsQueue';
import { eventsOf, manualTimers, recordingBeacon, testEnvironment } from './testSupport';

interface Received {
  method: string;
  url: string;
  headers: http.IncomingHttpHeaders;
  body: string;
}

/** A real ingest server on 127.0.0.1 that records every request. */
async function startIngestServer() {
  const received: Received[] = [];
  let status = 200;
  let hold: Promise<void> | undefined;
  const server = http.createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on('data', (c: Buffer) => chunks.push(c));
    req.on('end', async () => {
      received.push({ method: req.method ?? '', url: req.url ?? '', headers: req.headers, body: Buffer.concat(chunks).toString('utf8') });
      if (hold) await hold;
      res.writeHead(status, { 'Content-Type': 'text/plain' });
      res.end(status === 200 ? 'ok' : 'failed');
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const port = (server.address() as AddressInfo).port;
  return {
    url: `http://127.0.0.1:${port}`,
    received,
    setStatus: (s: number) => void (status = s),
    /** Holds every answer until the returned function is called. */
    holdAnswers: () => {
      let release!: () => void;
      hold = new Promise<void>((r) => (release = r));
      return () => {
        hold = undefined;
        release();
      };
    },
    close: () => new Promise<void>((resolve) => { server.closeAllConnections(); server.close(() => resolve()); }),
  };
}

/** An address on which nothing listens. */
async function deadServerUrl(): Promise<string> {
  const server = http.createServer();
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const port = (server.address() as AddressInfo).port;
  await new Promise<void>((resolve) => server.close(() => resolve()));
  return `http://127.0.0.1:${port}`;
}

const KEY = 'phc_test0123456789abcdef0123456789abcdef';

let server: Awaited<ReturnType<typeof startIngestServer>>;
beforeEach(async () => {
  server = await startIngestServer();
});
afterEach(async () => {
  await server.close();
});

/** A queue sending to the test server by POST (no beacon), with a hand-driven clock. */
function setup(overrides: Partial<AnalyticsOptions> = {}) {
  const clock = manualTimers();
  const config: AnalyticsConfig = { serviceUrl: server.url, writeKey: KEY };
  let fetchCalls = 0;
  const analytics = createAnalytics({
    config,
    environment: testEnvironment(),
    timers: clock.timers,
    beacon: undefined,
    fetch: (input, init) => {
      fetchCalls++;
      return fetch(input, init);
    },
    ...overrides,
  });
  return { analytics, clock, config, fetchCalls: () => fetchCalls };
}

const names = (body: string) => eventsOf(body).map((e) => e.event);
const waitForRequests = (n: number) =>
  vi.waitFor(() => expect(server.received.length).toBeGreaterThanOrEqual(n), { timeout: 4_000, interval: 5 });

describe('sending', () => {
  it('sends one event alone 3 s after it was tracked, as a bare event, by POST with the key header', async () => {
    const { analytics, clock, fetchCalls } = setup();
    analytics.track('clear_history');
    clock.advance(FLUSH_DELAY_MS - 1);
    expect(fetchCalls()).toBe(0);
    clock.advance(1);
    await waitForRequests(1);
    const [req] = server.received;
    expect(req.method).toBe('POST');
    expect(req.url).toBe('/api/ingest');
    expect(req.headers['content-type']).toBe('application/json');
    expect(req.headers['x-beaconry-key']).toBe(KEY);
    const body = JSON.parse(req.body);
    expect(body).not.toHaveProperty('batch');
    expect(body).toMatchObject({ event: 'clear_history', distinctId: 'rh_desk_test0001', properties: { path: '/clear_history', country: 'Germany' } });
  });

  it('does not restart a pending timer: events tracked within 3 s go together, in order', async () => {
    const { analytics, clock } = setup();
    analytics.track('a');
    clock.advance(2_000);
    analytics.track('b');
    clock.advance(1_000);
    await waitForRequests(1);
    expect(names(server.received[0].body)).toEqual(['a', 'b']);
    expect(clock.pendingTimeouts()).toBe(0);
  });

  it('sends 15 events at once as one batch of 15 in order; the next event starts a new 3 s timer', async () => {
    const { analytics, clock, fetchCalls } = setup();
    for (let i = 0; i < 15; i++) analytics.track('e', { n: i });
    expect(fetchCalls()).toBe(1);
    expect(clock.pendingTimeouts()).toBe(0);
    await waitForRequests(1);
    const batch = JSON.parse(server.received[0].body).batch;
    expect(batch.map((e: { properties: { n: number } }) => e.properties.n)).toEqual([...Array(15).keys()]);

    analytics.track('e', { n: 15 });
    expect(clock.pendingTimeouts()).toBe(1);
    clock.advance(FLUSH_DELAY_MS);
    await waitForRequests(2);
    expect(eventsOf(server.received[1].body).map((e) => e.properties.n)).toEqual([15]);
  });

  it('hands the batch to an accepting beacon with the key in the address, and posts nothing', async () => {
    const { beacon, sent } = recordingBeacon(true);
    const { analytics, fetchCalls } = setup({ beacon });
    analytics.track('a');
    analytics.track('b');
    await analytics.flush();
    expect(sent).toHaveLength(1);
    expect(sent[0].url).toBe(`${server.url}/api/ingest?api_key=${KEY}`);
    expect(names(sent[0].body)).toEqual(['a', 'b']);
    expect(fetchCalls()).toBe(0);
  });

  it.each([
    ['refuses', () => false],
    ['throws', (): boolean => { throw new Error('beacon broken'); }],
  ])('falls back to the POST when the beacon %s', async (_, answer) => {
    const { beacon, sent } = recordingBeacon(answer);
    const { analytics } = setup({ beacon });
    analytics.track('a');
    await analytics.flush();
    expect(sent).toHaveLength(1);
    expect(server.received).toHaveLength(1);
    expect(names(server.received[0].body)).toEqual(['a']);
  });

  it('sends nothing and keeps working when no service is configured', async () => {
    const { analytics, config, fetchCalls } = setup();
    config.serviceUrl = '';
    analytics.track('a');
    await analytics.flush();
    expect(fetchCalls()).toBe(0);
    config.serviceUrl = server.url;
    analytics.track('b');
    await analytics.flush();
    expect(server.received.map((r) => names(r.body))).toEqual([['b']]);
  });
});

describe('failures', () => {
  it.each([
    ['answers 500', async (s: typeof server, c: AnalyticsConfig) => { s.setStatus(500); void c; }],
    ['is down', async (_: typeof server, c: AnalyticsConfig) => { c.serviceUrl = await deadServerUrl(); }],
  ])('when the service %s the batch is dropped quietly; later events go once, the failed ones never again', async (_, breakService) => {
    const { analytics, config } = setup();
    await breakService(server, config);
    analytics.track('lost1');
    analytics.track('lost2');
    await expect(analytics.flush()).resolves.toBeUndefined();

    server.setStatus(200);
    config.serviceUrl = server.url;
    analytics.track('next');
    await analytics.flush();
    await analytics.flush();
    const delivered = server.received.filter((r) => r.body !== '').map((r) => names(r.body));
    expect(delivered.at(-1)).toEqual(['next']);
    expect(delivered.flat().filter((n) => n === 'next')).toHaveLength(1);
    expect(delivered.slice(0, -1).flat().every((n) => n.startsWith('lost'))).toBe(true);
  });

  it('events tracked while a send is in flight start a new queue and a new timer', async () => {
    const { analytics, clock } = setup();
    const release = server.holdAnswers();
    analytics.track('first');
    const inFlight = analytics.flush();
    await waitForRequests(1);
    analytics.track('second');
    analytics.track('third');
    expect(clock.pendingTimeouts()).toBe(1);
    release();
    await inFlight;
    clock.advance(FLUSH_DELAY_MS);
    await waitForRequests(2);
    expect(server.received.map((r) => names(r.body))).toEqual([['first'], ['second', 'third']]);
  });

  it('drops an event that cannot be written as JSON and keeps the others', async () => {
    const { analytics } = setup();
    const loop: Record<string, unknown> = {};
    loop.self = loop;
    expect(() => analytics.track('bad', { loop })).not.toThrow();
    expect(() => analytics.track('big', { n: 1n })).not.toThrow();
    analytics.track('good');
    await analytics.flush();
    expect(server.received.map((r) => names(r.body))).toEqual([['good']]);
  });

  it('keeps what the caller passed at the time it was tracked', async () => {
    const { analytics } = setup();
    const props = { title: 'before' };
    analytics.track('a', props);
    props.title = 'after';
    await analytics.flush();
    expect(eventsOf(server.received[0].body)[0].properties.title).toBe('before');
  });
});

describe('start-up hooks', () => {
  function fakePage(pathname = '/index.html') {
    const target = new EventTarget();
    const page: PageTarget & { dispatch(type: string, fields?: object): void } = {
      addEventListener: (type, listener) => target.addEventListener(type, listener),
      location: { pathname },
      screen: { width: 1920, height: 1080 },
      devicePixelRatio: 1.25,
      dispatch: (type, fields = {}) => target.dispatchEvent(Object.assign(new Event(type), fields)),
    };
    return page;
  }

  function started(page = fakePage()) {
    const { beacon, sent } = recordingBeacon(true);
    const { analytics, clock } = setup({ beacon });
    analytics.start(page);
    const flushed = async () => {
      await analytics.flush();
      return sent.flatMap((s) => eventsOf(s.body));
    };
    return { analytics, clock, page, flushed };
  }

  it('reports the app opening and the initial home screen view, once', async () => {
    const { analytics, page, flushed } = started();
    analytics.start(page);
    const events = await flushed();
    expect(events.map((e) => e.event)).toEqual(['app_open', '$screen_view']);
    expect(events[0].properties).toMatchObject({ version: '0.1.0', screen_resolution: '1920x1080', device_pixel_ratio: 1.25, path: '/app' });
    expect(events[1].properties).toMatchObject({ screen: '/home', path: '/home', initial: true });
  });

  it('reports a device pixel ratio of 1 when the page has none', async () => {
    const page = fakePage();
    delete page.devicePixelRatio;
    const events = await started(page).flushed();
    expect(events[0].properties.device_pixel_ratio).toBe(1);
  });

  it('reports window errors with the stack cut to 500 characters, and none when there is no stack', async () => {
    const { page, flushed } = started();
    const error = new Error('boom');
    error.stack = 'x'.repeat(600);
    page.dispatch('error', { message: 'Uncaught Error: boom', filename: 'app://localhost/assets/index.js', lineno: 3, colno: 14, error });
    page.dispatch('error', { message: 'Script error.', filename: '', lineno: 0, colno: 0, error: null });
    const errors = (await flushed()).filter((e) => e.event === 'error_thrown');
    expect(errors[0].properties).toMatchObject({
      message: 'Uncaught Error: boom',
      filename: 'app://localhost/assets/index.js',
      lineno: 3,
      colno: 14,
      path: '/index.html',
    });
    expect(errors[0].properties.stack).toBe('x'.repeat(500));
    expect(errors[1].properties).not.toHaveProperty('stack');
  });

  it('reports unhandled rejections with the reason as text and the path "/app" when the page has none', async () => {
    const { page, flushed } = started(fakePage(''));
    page.dispatch('unhandledrejection', { reason: new Error('nope') });
    page.dispatch('unhandledrejection', { reason: Object.create(null) });
    const errors = (await flushed()).filter((e) => e.event === 'error_thrown');
    expect(errors.map((e) => e.properties.reason)).toEqual(['Error: nope', 'unknown']);
    expect(errors[0].properties).toMatchObject({ type: 'unhandledrejection', path: '/app' });
  });

  it('sends a heartbeat every 30 s and flushes when the page unloads', async () => {
    const { beacon, sent } = recordingBeacon(true);
    const { analytics, clock } = setup({ beacon });
    const page = fakePage();
    analytics.start(page);
    clock.advance(FLUSH_DELAY_MS);
    expect(sent).toHaveLength(1);
    clock.advance(30_000 - FLUSH_DELAY_MS);
    expect(clock.pendingTimeouts()).toBe(1);
    page.dispatch('beforeunload');
    expect(sent).toHaveLength(2);
    expect(clock.pendingTimeouts()).toBe(0);
    expect(names(sent[1].body)).toEqual(['$heartbeat']);
    expect(eventsOf(sent[1].body)[0].properties.path).toBe('/index.html');
  });
});
