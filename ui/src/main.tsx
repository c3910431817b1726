import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { startBridge } from './lib/bridge';
import { startAnalytics } from './lib/analytics';
import { SettingsProvider } from './lib/settings';
import App from './App';
import './index.css';

// The bridge starts before the first render so the window learns at once that the page is
// ready for events.
startBridge();
startAnalytics();

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <SettingsProvider>
      <App />
    </SettingsProvider>
  </StrictMode>,
);
