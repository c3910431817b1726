// Escape closes the screen's dialogs, as it closes the program's other dialogs (details, the
// downloads screen's address dialog, the source filter).
//
// The window listener is subscribed once, for as long as the dialog is shown, and calls the
// newest `onClose` through a ref. Subscribing again whenever `onClose` changed lost the key: the
// frame's own Escape listener runs first and its update re-renders the screen, which hands the
// dialog a new `onClose`; the swap then happened in the middle of the key's dispatch, where the
// removed listener no longer runs and the added one does not run yet.

import { useEffect, useLayoutEffect, useRef } from 'react';

export function useEscapeToClose(onClose: () => void): void {
  const latest = useRef(onClose);
  useLayoutEffect(() => {
    latest.current = onClose;
  });
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') latest.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}
