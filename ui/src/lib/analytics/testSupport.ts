// Test helpers for the analytics modules: a hand-driven clock, an in-memory environment and a
// recording beacon. Used only by the tests.

import { DISTINCT_ID_KEY, type EventEnvironment, type KeyValueStorage } from './analyticsEvent';
import type { BeaconSender, Timers } from './analyticsQueue';

/** Timers that fire only when the test advances the clock. */
export function manualTimers() {
  let now = 0;
  let nextId = 1;
  const tasks = new Map<number, { at: number; fn: () => void; every?: number }>();
  const timers: Timers = {
    setTimeout: (fn, ms) => {
      const id = nextId++;
      tasks.set(id, { at: now + ms, fn });
      return id;
    },
    clearTimeout: (id) => void tasks.delete(id as number),
    setInterval: (fn, ms) => {
      const id = nextId++;
      tasks.set(id, { at: now + ms, fn, every: ms });
      return id;
    },
  };
  const advance = (ms: number) => {
    const end = now + ms;
    for (;;) {
      let due: [number, { at: number; fn: () => void; every?: number }] | undefined;
      for (const entry of tasks) if (entry[1].at <= end && (!due || entry[1].at < due[1].at)) due = entry;
      if (!due) break;
      const [id, task] = due;
      now = task.at;
      if (task.every) task.at += task.every;
      else tasks.delete(id);
      task.fn();
    }
    now = end;
  };
  const pendingTimeouts = () => [...tasks.values()].filter((t) => !t.every).length;
  return { timers, advance, pendingTimeouts };
}

export function testEnvironment(id = 'rh_desk_test0001'): EventEnvironment {
  const data = new Map([[DISTINCT_ID_KEY, id]]);
  const storage: KeyValueStorage = { getItem: (k) => data.get(k) ?? null, setItem: (k, v) => void data.set(k, v) };
  return {
    storage: () => storage,
    userAgent: () => 'Mozilla/5.0 (X11; Linux x86_64)',
    timeZone: () => 'Europe/Berlin',
    now: () => new Date(Date.UTC(2026, 4, 6, 7, 8, 9, 10)),
    random: Math.random,
  };
}

/** A beacon that records what it is handed and answers `accept`. */
export function recordingBeacon(accept: boolean | (() => boolean) = true) {
  const sent: { url: string; body: string }[] = [];
  const beacon: BeaconSender = (url, body) => {
    sent.push({ url, body });
    return typeof accept === 'function' ? accept() : accept;
  };
  return { beacon, sent };
}

/** The events of one payload, bare or batched. */
export function eventsOf(body: string): { event: string; distinctId: string; properties: Record<string, unknown> }[] {
  const parsed = JSON.parse(body);
  return 'batch' in parsed ? parsed.batch : [parsed];
}
