import http from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import {
  createBridge,
  createHttpTransport,
  createWebKitTransport,
  tokenFromHash,
  type EventStream,
  type MessageHandler,
} from './bridge';

type Message = { cmd: string; args: Record<string, unknown> };

// A stand-in for WebKit's script message handler: records messages and answers from a table.
function fakeHandler(answer: (m: Message) => unknown = () => ({ ok: true, value: null })) {
  const messages: Message[] = [];
  const handler: MessageHandler = {
    postMessage: (m) => {
      messages.push(m);
      try {
        return Promise.resolve(answer(m));
      } catch (e) {
        return Promise.reject(e);
      }
    },
  };
  return { handler, messages };
}

function webkitBridge(answer?: (m: Message) => unknown) {
  const { handler, messages } = fakeHandler(answer);
  const win: Record<string, unknown> = {};
  const bridge = createBridge((deliver) => createWebKitTransport(handler, win, deliver));
  const emit = win.__reelharbour_emit as (name: string, payload: unknown) => void;
  return { bridge, messages, emit };
}

describe('window transport', () => {
  it('installs the event function and signals readiness before any command', async () => {
    const { bridge, messages, emit } = webkitBridge();
    expect(typeof emit).toBe('function');
    await bridge.invoke('get_proxy_port');
    expect(messages).toEqual([
      { cmd: '__ready', args: {} },
      { cmd: 'get_proxy_port', args: {} },
    ]);
  });

  it('resolves with the value and rejects with the plain error string', async () => {
    const { bridge, messages } = webkitBridge((m) =>
      m.cmd === '__ready' || m.cmd === 'get_proxy_port'
        ? { ok: true, value: 41234 }
        : m.cmd === 'player_stop'
          ? { ok: false, error: 'MPV not initialized' }
          : { ok: false, error: `Command ${m.cmd} not found` },
    );
    await expect(bridge.invoke('get_proxy_port')).resolves.toBe(41234);
    await expect(bridge.invoke('player_stop', { a: 1 })).rejects.toBe('MPV not initialized');
    await expect(bridge.invoke('nope')).rejects.toBe('Command nope not found');
    expect(messages[2]).toEqual({ cmd: 'player_stop', args: { a: 1 } });
  });

  it('turns a failed or malformed reply into a rejection with text', async () => {
    const { bridge } = webkitBridge((m) => {
      if (m.cmd === 'throws') throw new Error('handler gone');
      if (m.cmd === 'odd') return 'not a reply';
      return { ok: true, value: null };
    });
    await expect(bridge.invoke('throws')).rejects.toBe('handler gone');
    await expect(bridge.invoke('odd')).rejects.toBe('Malformed reply to odd');
  });

  it('opens URLs through the opener command', async () => {
    const { bridge, messages } = webkitBridge();
    await bridge.openUrl('https://example.org/a');
    await bridge.openUrl('mailto:a@b.c', 'thunderbird');
    expect(messages.slice(1)).toEqual([
      { cmd: 'plugin:opener|open_url', args: { url: 'https://example.org/a' } },
      { cmd: 'plugin:opener|open_url', args: { url: 'mailto:a@b.c', with: 'thunderbird' } },
    ]);
  });

  it('delivers events in order to each listener of the name, until it unlistens', async () => {
    const { bridge, emit } = webkitBridge();
    const seen: string[] = [];
    const first = await bridge.listen<number>('download-progress', (e) => seen.push(`first ${e.event} ${e.id} ${e.payload}`));
    await bridge.listen<number>('download-progress', (e) => seen.push(`second ${e.payload}`));
    await bridge.listen('download-status', (e) => seen.push(`status ${JSON.stringify(e.payload)}`));

    emit('download-progress', 1);
    emit('download-status', { id: 'x' });
    emit('download-progress', 2);
    emit('unheard', 3);
    first();
    emit('download-progress', 4);

    expect(seen).toEqual([
      'first download-progress 1 1',
      'second 1',
      'status {"id":"x"}',
      'first download-progress 1 2',
      'second 2',
      'second 4',
    ]);
  });

  it('keeps delivering when a listener throws', async () => {
    const { bridge, emit } = webkitBridge();
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const seen: unknown[] = [];
    await bridge.listen('e', () => {
      throw new Error('boom');
    });
    await bridge.listen('e', (e) => seen.push(e.payload));
    emit('e', null);
    expect(seen).toEqual([null]);
    expect(error).toHaveBeenCalled();
    error.mockRestore();
  });
});

describe('headless HTTP transport', () => {
  // A real loopback server standing in for the headless bridge's command route.
  const requests: { url: string; token: string | undefined; body: string }[] = [];
  let server: http.Server;
  let base = '';

  beforeAll(async () => {
    server = http.createServer((req, res) => {
      let body = '';
      req.on('data', (c) => (body += c));
      req.on('end', () => {
        const token = req.headers['x-bridge-token'] as string | undefined;
        requests.push({ url: req.url ?? '', token, body });
        if (token !== 'secret') {
          res.writeHead(403).end();
          return;
        }
        const cmd = decodeURIComponent((req.url ?? '').replace('/invoke/', ''));
        const reply =
          cmd === 'get_proxy_port'
            ? { ok: true, value: 5555 }
            : cmd === 'garbled'
              ? 'not json {'
              : { ok: false, error: `Command ${cmd} not found` };
        res.writeHead(200, { 'Content-Type': 'application/json' });
        res.end(typeof reply === 'string' ? reply : JSON.stringify(reply));
      });
    });
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  });
  afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));
  afterEach(() => {
    requests.length = 0;
  });

  const httpBridge = (token: string, openEvents?: (url: string) => EventStream) =>
    createBridge((deliver) => createHttpTransport({ token, base, openEvents }, deliver));

  it('posts the arguments with the token and maps the reply', async () => {
    const bridge = httpBridge('secret');
    await expect(bridge.invoke('get_proxy_port')).resolves.toBe(5555);
    await expect(bridge.invoke('plugin:opener|open_url', { url: 'https://a.b/?q=1' })).rejects.toBe(
      'Command plugin:opener|open_url not found',
    );
    await expect(bridge.invoke('garbled')).rejects.toBe('Malformed reply to garbled');
    expect(requests[0]).toEqual({ url: '/invoke/get_proxy_port', token: 'secret', body: '{}' });
    expect(requests[1].url).toBe('/invoke/plugin%3Aopener%7Copen_url');
    expect(JSON.parse(requests[1].body)).toEqual({ url: 'https://a.b/?q=1' });
  });

  it('rejects with text on a refused token or an unreachable bridge', async () => {
    await expect(httpBridge('wrong').invoke('get_proxy_port')).rejects.toBe('Bridge answered HTTP 403 to get_proxy_port');
    const unreachable = createBridge((deliver) =>
      createHttpTransport({ token: 't', base: 'http://127.0.0.1:1' }, deliver),
    );
    await expect(unreachable.invoke('get_proxy_port')).rejects.toBeTypeOf('string');
  });

  // EventSource is a browser interface; this fake plays the server-sent stream.
  class FakeEventStream implements EventStream {
    readyState = 0;
    private listeners = new Map<string, ((e: MessageEvent<string>) => void)[]>();
    constructor(readonly url: string) {}
    addEventListener(type: string, listener: (e: MessageEvent<string>) => void) {
      this.listeners.set(type, [...(this.listeners.get(type) ?? []), listener]);
    }
    fire(type: string, data = '') {
      if (type === 'open') this.readyState = 1;
      for (const l of this.listeners.get(type) ?? []) l({ data } as MessageEvent<string>);
    }
  }

  it('opens one event stream, resolves listen once it is open, and keeps event order', async () => {
    const streams: FakeEventStream[] = [];
    const bridge = httpBridge('to ken', (url) => {
      const s = new FakeEventStream(url);
      streams.push(s);
      return s;
    });
    const seen: string[] = [];
    let resolved = false;
    const listening = bridge.listen('player://video-ready', (e) => seen.push(`ready ${JSON.stringify(e.payload)}`));
    listening.then(() => (resolved = true));
    await Promise.resolve();
    expect(resolved).toBe(false);
    streams[0].fire('open');
    const unlisten = await listening;
    await bridge.listen('download-status', (e) => seen.push(`status ${JSON.stringify(e.payload)}`));

    expect(streams.map((s) => s.url)).toEqual([`${base}/events?token=to%20ken`]);
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    streams[0].fire('player://video-ready', '{"load_id":3,"ready":false}');
    streams[0].fire('download-status', '{"id":"d"}');
    streams[0].fire('download-status', '{broken');
    unlisten();
    streams[0].fire('player://video-ready', '{"load_id":3,"ready":true}');
    streams[0].fire('download-status', 'null');
    error.mockRestore();

    expect(seen).toEqual(['ready {"load_id":3,"ready":false}', 'status {"id":"d"}', 'status null']);
  });

  it('does not leave listen waiting when the stream fails', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    let stream: FakeEventStream | undefined;
    const bridge = httpBridge('secret', (url) => (stream = new FakeEventStream(url)));
    const listening = bridge.listen('x', () => {});
    stream!.fire('error');
    await expect(listening).resolves.toBeTypeOf('function');
    error.mockRestore();
  });
});

describe('the page bridge', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.resetModules();
  });

  it('uses the window handler when the page runs in the window', async () => {
    const { handler, messages } = fakeHandler(() => ({ ok: true, value: 7 }));
    vi.stubGlobal('window', { webkit: { messageHandlers: { reelharbour: handler } }, location: { hash: '' } });
    const { invoke } = await import('./bridge');
    await expect(invoke('get_proxy_port')).resolves.toBe(7);
    expect(messages.map((m) => m.cmd)).toEqual(['__ready', 'get_proxy_port']);
  });

  it('uses HTTP with the fragment token in a plain browser', async () => {
    const fetch = vi.fn(async () => new Response('{"ok":true,"value":8}'));
    vi.stubGlobal('window', { location: { hash: '#token=abc123' } });
    vi.stubGlobal('fetch', fetch);
    const { invoke } = await import('./bridge');
    await expect(invoke('get_proxy_port')).resolves.toBe(8);
    expect(fetch).toHaveBeenCalledWith('/invoke/get_proxy_port', expect.objectContaining({ method: 'POST' }));
    const init = (fetch.mock.calls[0] as unknown[])[1] as RequestInit;
    expect((init.headers as Record<string, string>)['X-Bridge-Token']).toBe('abc123');
  });

  it.each([
    ['#token=abc', 'abc'],
    ['#token=a%2Bb&x=1', 'a+b'],
    ['', ''],
    ['#other=1', ''],
  ])('reads the token from %j', (hash, token) => {
    expect(tokenFromHash(hash)).toBe(token);
  });
});
