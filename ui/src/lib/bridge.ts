// The front-end's one door to the back end: `invoke`, `listen` and `openUrl`.
//
// Two transports sit behind one interface. Which one is used is decided once, when the module
// is first used: the WebKit transport when the page runs in the program's window
// (`window.webkit.messageHandlers.reelharbour` exists), else the HTTP transport of the headless
// bridge (`reelharbour --bridge`, opened in a browser).
//
// ── Window protocol (WebKitGTK script message handler with reply) ──────────────────────────
// (a) Handler name: "reelharbour". The page calls
//       window.webkit.messageHandlers.reelharbour.postMessage({cmd: string, args: object})
//     `args` is always a JSON object ({} for a command without arguments).
// (b) Reply: the handler answers every message, unknown names included, with
//       {ok: true, value: <any JSON>}  or  {ok: false, error: "text"}
//     `invoke` resolves with `value` or rejects with `error` as given (a plain string for the
//     application's commands; an unknown name gets the shell's "Command {} not found").
// (c) Events: the bridge installs the global function
//       window.__reelharbour_emit(name: string, payload: any JSON)
//     and the native side delivers each event by evaluating
//       window.__reelharbour_emit(<name as a JSON string>, <payload as JSON text>);
//     (JSON text is a valid script expression, so it is inserted as is; null for an empty
//     payload). Several events may be delivered by one script of consecutive calls. Events are
//     delivered in emission order; the function dispatches synchronously, so order is kept.
// (d) Readiness: once the global function is installed the page posts
//       {cmd: "__ready", args: {}}
//     and the native side answers {ok: true, value: null}. Events emitted before that are held
//     by the native side and delivered, in order, right after it. A page reload posts it again.
// (e) URL opener: `openUrl(url)` is the command "plugin:opener|open_url" with {url} (and
//     {with} when a program is named). The native side opens http, https, mailto and tel URLs
//     with the system's default handler and rejects anything else.
//
// ── Headless protocol (HTTP on the bridge's own origin) ─────────────────────────────────────
// The token comes from the page URL's fragment "#token=...".
//   POST /invoke/{command}  (command percent-encoded as one path segment; header X-Bridge-Token;
//                            body: the args object as JSON) → 200 {ok, value} | {ok, error}
//   GET /events?token=...   server-sent events, `event: {name}` and `data: {payload JSON}` per
//                           emitted event, in emission order.
// `listen` resolves once the event stream is open, so an event emitted after `listen` resolved
// is not missed.
//
// Listeners live in this module: the native side broadcasts every event and the page keeps
// its own table by event name and subscription id.

export type Args = Record<string, unknown>;

/** What a handler receives: the event's name, the subscription id and the emitted payload. */
export interface BridgeEvent<P = unknown> {
  event: string;
  id: number;
  payload: P;
}

export type EventHandler<P = unknown> = (event: BridgeEvent<P>) => void;
export type UnlistenFn = () => void;

/** Subscription target; only {kind: "Any"} is used by this front-end. */
export type EventTarget = { kind: 'Any' } | { kind: 'AnyLabel'; label: string };

export interface ListenOptions {
  target?: EventTarget | string;
}

export type Reply = { ok: true; value: unknown } | { ok: false; error: unknown };

/** One way of reaching the back end. */
export interface Transport {
  /** Calls a command; resolves with the back end's reply, rejects only on transport failure. */
  call(cmd: string, args: Args): Promise<Reply>;
  /** Makes sure events named `name` reach `deliver`; resolves once they will. */
  subscribe(name: string): Promise<void>;
}

/** Receives every event from a transport, in emission order. */
export type Deliver = (name: string, payload: unknown) => void;

export const HANDLER_NAME = 'reelharbour';
export const EMIT_FUNCTION = '__reelharbour_emit';
export const READY_COMMAND = '__ready';
export const OPEN_URL_COMMAND = 'plugin:opener|open_url';

function describeFailure(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

function isReply(value: unknown): value is Reply {
  return typeof value === 'object' && value !== null && typeof (value as { ok?: unknown }).ok === 'boolean';
}

// ── The WebKit transport ─────────────────────────────────────────────────────────────────────

export interface MessageHandler {
  postMessage(message: { cmd: string; args: Args }): Promise<unknown>;
}

interface WebKitWindow {
  webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
  [EMIT_FUNCTION]?: Deliver;
}

export function findMessageHandler(win: unknown): MessageHandler | undefined {
  return (win as WebKitWindow | undefined)?.webkit?.messageHandlers?.[HANDLER_NAME];
}

/**
 * Installs the global event function on `win`, then tells the native side the page is ready.
 */
export function createWebKitTransport(handler: MessageHandler, win: object, deliver: Deliver): Transport {
  (win as WebKitWindow)[EMIT_FUNCTION] = deliver;
  const call = async (cmd: string, args: Args): Promise<Reply> => {
    let reply: unknown;
    try {
      reply = await handler.postMessage({ cmd, args });
    } catch (e) {
      return { ok: false, error: describeFailure(e) };
    }
    return isReply(reply) ? reply : { ok: false, error: `Malformed reply to ${cmd}` };
  };
  call(READY_COMMAND, {}).then((reply) => {
    if (!reply.ok) console.error('Bridge ready signal failed:', reply.error);
  });
  return { call, subscribe: () => Promise.resolve() };
}

// ── The HTTP transport ───────────────────────────────────────────────────────────────────────

/** The part of EventSource this transport uses (so tests can hand in a fake). */
export interface EventStream {
  readyState: number;
  addEventListener(type: string, listener: (e: MessageEvent<string>) => void): void;
}

export interface HttpTransportOptions {
  token: string;
  /** Origin and path prefix of the bridge; "" means the page's own origin. */
  base?: string;
  fetch?: typeof fetch;
  openEvents?: (url: string) => EventStream;
}

/** The token from a URL fragment such as "#token=abc" (empty when there is none). */
export function tokenFromHash(hash: string): string {
  return new URLSearchParams(hash.replace(/^#/, '')).get('token') ?? '';
}

const EVENT_SOURCE_OPEN = 1;

export function createHttpTransport(options: HttpTransportOptions, deliver: Deliver): Transport {
  const base = options.base ?? '';
  const doFetch = options.fetch ?? ((input, init) => fetch(input, init));
  const openEvents = options.openEvents ?? ((url: string) => new EventSource(url));
  let stream: EventStream | undefined;
  let opened: Promise<void> | undefined;
  const subscribed = new Set<string>();

  const connect = (): Promise<void> => {
    if (opened) return opened;
    const es = openEvents(`${base}/events?token=${encodeURIComponent(options.token)}`);
    stream = es;
    opened = new Promise<void>((resolve) => {
      if (es.readyState === EVENT_SOURCE_OPEN) resolve();
      es.addEventListener('open', () => resolve());
      // A stream that cannot open must not leave `listen` waiting forever; EventSource keeps
      // retrying on its own.
      es.addEventListener('error', () => {
        console.error('Bridge event stream failed');
        resolve();
      });
    });
    return opened;
  };

  return {
    async call(cmd, args) {
      let response: Response;
      try {
        response = await doFetch(`${base}/invoke/${encodeURIComponent(cmd)}`, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', 'X-Bridge-Token': options.token },
          body: JSON.stringify(args),
        });
      } catch (e) {
        return { ok: false, error: describeFailure(e) };
      }
      if (!response.ok) return { ok: false, error: `Bridge answered HTTP ${response.status} to ${cmd}` };
      let reply: unknown;
      try {
        reply = await response.json();
      } catch {
        return { ok: false, error: `Malformed reply to ${cmd}` };
      }
      return isReply(reply) ? reply : { ok: false, error: `Malformed reply to ${cmd}` };
    },
    async subscribe(name) {
      const ready = connect();
      if (!subscribed.has(name)) {
        subscribed.add(name);
        stream!.addEventListener(name, (e) => {
          let payload: unknown;
          try {
            payload = JSON.parse(e.data);
          } catch {
            console.error(`Bridge event ${name} carried malformed JSON`);
            return;
          }
          deliver(name, payload);
        });
      }
      await ready;
    },
  };
}

// ── The bridge: commands and the listener table over one transport ──────────────────────────

export interface Bridge {
  invoke<T = unknown>(cmd: string, args?: Args, options?: unknown): Promise<T>;
  listen<P = unknown>(event: string, handler: EventHandler<P>, options?: ListenOptions): Promise<UnlistenFn>;
  openUrl(url: string, openWith?: string): Promise<void>;
}

export function createBridge(makeTransport: (deliver: Deliver) => Transport): Bridge {
  // event name → subscription id → handler; Map keeps registration order.
  const listeners = new Map<string, Map<number, EventHandler>>();
  let nextId = 1;

  const deliver: Deliver = (name, payload) => {
    const table = listeners.get(name);
    if (!table) return;
    // A snapshot, so a handler that unlistens or listens does not disturb this delivery.
    for (const [id, handler] of [...table]) {
      try {
        handler({ event: name, id, payload });
      } catch (e) {
        console.error(`Listener of ${name} failed:`, e);
      }
    }
  };

  const transport = makeTransport(deliver);

  return {
    async invoke<T>(cmd: string, args: Args = {}): Promise<T> {
      const reply = await transport.call(cmd, args);
      if (reply.ok) return reply.value as T;
      throw reply.error;
    },
    async listen<P>(event: string, handler: EventHandler<P>): Promise<UnlistenFn> {
      const id = nextId++;
      let table = listeners.get(event);
      if (!table) listeners.set(event, (table = new Map()));
      table.set(id, handler as EventHandler);
      await transport.subscribe(event);
      return () => {
        const current = listeners.get(event);
        current?.delete(id);
        if (current?.size === 0) listeners.delete(event);
      };
    },
    async openUrl(url: string, openWith?: string): Promise<void> {
      const args: Args = { url };
      if (openWith !== undefined) args.with = openWith;
      const reply = await transport.call(OPEN_URL_COMMAND, args);
      if (!reply.ok) throw reply.error;
    },
  };
}

// ── The page's bridge ────────────────────────────────────────────────────────────────────────

let pageBridge: Bridge | undefined;

function bridgeForPage(): Bridge {
  if (!pageBridge) {
    const handler = findMessageHandler(window);
    pageBridge = handler
      ? createBridge((deliver) => createWebKitTransport(handler, window, deliver))
      : createBridge((deliver) => createHttpTransport({ token: tokenFromHash(window.location.hash) }, deliver));
  }
  return pageBridge;
}

/** Calls a back-end command; resolves with its result or rejects with its error value. */
export function invoke<T = unknown>(cmd: string, args: Args = {}, options?: unknown): Promise<T> {
  return bridgeForPage().invoke<T>(cmd, args, options);
}

/** Subscribes to a back-end event; resolves with the function that ends the subscription. */
export function listen<P = unknown>(event: string, handler: EventHandler<P>, options?: ListenOptions): Promise<UnlistenFn> {
  return bridgeForPage().listen<P>(event, handler, options);
}

/** Hands a URL (http, https, mailto, tel) to the system's default handler. */
export function openUrl(url: string, openWith?: string): Promise<void> {
  return bridgeForPage().openUrl(url, openWith);
}

/** Starts the bridge now (the window then signals readiness) rather than on first use. */
export function startBridge(): void {
  bridgeForPage();
}
