import { useEffect, useState } from 'react';
import { call } from './lib/commands';
import { listen, type UnlistenFn } from './lib/bridge';

// The events this page shows as they arrive.
const SHOWN_EVENTS = ['player://start-file', 'player://video-ready', 'download-status', 'download-progress'];
const MAX_SHOWN = 20;

type ProxyPort = { state: 'loading' } | { state: 'ok'; port: number } | { state: 'failed'; error: string };

export default function App() {
  const [proxyPort, setProxyPort] = useState<ProxyPort>({ state: 'loading' });
  const [events, setEvents] = useState<string[]>([]);

  useEffect(() => {
    call('get_proxy_port', {}).then(
      (port) => setProxyPort({ state: 'ok', port }),
      (error: unknown) => {
        console.error('Failed to get proxy port:', error);
        setProxyPort({ state: 'failed', error: String(error) });
      },
    );
  }, []);

  useEffect(() => {
    let active = true;
    const unlistens: UnlistenFn[] = [];
    for (const name of SHOWN_EVENTS) {
      listen(name, (e) => {
        setEvents((shown) => [...shown, `${e.event} ${JSON.stringify(e.payload)}`].slice(-MAX_SHOWN));
      }).then(
        (unlisten) => (active ? unlistens.push(unlisten) : unlisten()),
        (error: unknown) => console.error(`Failed to listen to ${name}:`, error),
      );
    }
    return () => {
      active = false;
      unlistens.forEach((unlisten) => unlisten());
    };
  }, []);

  return (
    <main className="app">
      <h1>Reelharbour</h1>
      <p aria-live="polite">
        {proxyPort.state === 'loading' && 'Stream proxy port: …'}
        {proxyPort.state === 'ok' && `Stream proxy port: ${proxyPort.port}`}
        {proxyPort.state === 'failed' && <span className="error">Stream proxy port unavailable: {proxyPort.error}</span>}
      </p>
      <h2>Events</h2>
      {events.length === 0 ? (
        <p>No events yet.</p>
      ) : (
        <ul aria-label="Events">
          {events.map((line, i) => (
            <li key={i}>{line}</li>
          ))}
        </ul>
      )}
    </main>
  );
}
