// Key presses delivered to window listeners as a browser delivers a key the user types.
//
// In a browser the script stack is empty between two listeners of a key the user pressed, so the
// page's microtasks run after each listener: a state update made by one listener is rendered by
// React (with the effects of that render) before the next listener runs. jsdom's dispatchEvent
// calls every listener in one go, so a listener subscribed or unsubscribed by such a render
// never shows its effect there. While installed, this follows each window key listener with
// React's pending synchronous work, as the browser's microtasks would.

import { flushSync } from 'react-dom';

type Handler = EventListenerOrEventListenerObject;

const KEY_EVENTS = new Set(['keydown', 'keyup']);

/** Installs the delivery on window; the returned function removes it. */
export function deliverKeysAsBrowser(): () => void {
  const originalAdd = window.addEventListener;
  const originalRemove = window.removeEventListener;
  const capture = (options?: boolean | EventListenerOptions) => (typeof options === 'boolean' ? options : !!options?.capture);
  const keyOf = (type: string, options?: boolean | EventListenerOptions) => `${type}/${capture(options)}`;
  const byKey = new Map<string, Map<Handler, EventListener>>();

  window.addEventListener = ((type: string, handler: Handler | null, options?: boolean | AddEventListenerOptions) => {
    if (!handler || !KEY_EVENTS.has(type)) return originalAdd.call(window, type, handler as Handler, options);
    const slot = keyOf(type, options);
    const forSlot = byKey.get(slot) ?? new Map<Handler, EventListener>();
    byKey.set(slot, forSlot);
    if (forSlot.has(handler)) return;
    const run: EventListener = (event) => {
      if (typeof handler === 'function') handler.call(window, event);
      else handler.handleEvent(event);
      // The microtask checkpoint after a listener: React renders what the listener scheduled.
      flushSync(() => {});
    };
    forSlot.set(handler, run);
    originalAdd.call(window, type, run, options);
  }) as typeof window.addEventListener;

  window.removeEventListener = ((type: string, handler: Handler | null, options?: boolean | EventListenerOptions) => {
    if (!handler || !KEY_EVENTS.has(type)) return originalRemove.call(window, type, handler as Handler, options);
    const forSlot = byKey.get(keyOf(type, options));
    const run = forSlot?.get(handler);
    if (!forSlot || !run) return originalRemove.call(window, type, handler, options);
    forSlot.delete(handler);
    originalRemove.call(window, type, run, options);
  }) as typeof window.removeEventListener;

  return () => {
    window.addEventListener = originalAdd;
    window.removeEventListener = originalRemove;
    byKey.clear();
  };
}
