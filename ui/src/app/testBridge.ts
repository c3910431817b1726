// A stand-in for the page's bridge in DOM tests, where no back end runs: commands answer from a
// table the test fills (a value, a function of the arguments, or a pending promise the test
// settles), every call is recorded, and the test emits events as the back end would.
//
// Use from a test file:
//   vi.mock('../../lib/bridge', async () => (await import('../../app/testBridge')).bridgeModule());
//   import { fakeBridge } from '../../app/testBridge';

type Args = Record<string, unknown>;
type Answer = unknown | ((args: Args) => unknown);
type Listener = (event: { event: string; id: number; payload: unknown }) => void;

export interface Call {
  cmd: string;
  args: Args;
}

export interface Deferred<T = unknown> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(error: unknown): void;
}

export function deferred<T = unknown>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

class FakeBridge {
  calls: Call[] = [];
  /** Answers by command name; a command without one answers null. */
  answers: Record<string, Answer> = {};
  private listeners = new Map<number, { event: string; fn: Listener }>();
  private nextId = 1;

  reset(answers: Record<string, Answer> = {}): void {
    this.calls = [];
    this.answers = { ...answers };
    this.listeners.clear();
  }

  invoke = (cmd: string, args: Args = {}): Promise<unknown> => {
    this.calls.push({ cmd, args });
    const answer = this.answers[cmd];
    try {
      return Promise.resolve(typeof answer === 'function' ? (answer as (a: Args) => unknown)(args) : (answer ?? null));
    } catch (e) {
      return Promise.reject(e instanceof Error ? e.message : e);
    }
  };

  listen = (event: string, fn: Listener): Promise<() => void> => {
    const id = this.nextId++;
    this.listeners.set(id, { event, fn });
    return Promise.resolve(() => this.listeners.delete(id));
  };

  /** Delivers an event to every current subscriber of its name. */
  emit(event: string, payload: unknown): void {
    for (const [id, l] of [...this.listeners]) if (l.event === event) l.fn({ event, id, payload });
  }

  listening(event: string): boolean {
    return [...this.listeners.values()].some((l) => l.event === event);
  }

  /** The arguments of every call of one command, in order. */
  of(cmd: string): Args[] {
    return this.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
  }

  names(): string[] {
    return this.calls.map((c) => c.cmd);
  }
}

export const fakeBridge = new FakeBridge();

/** The bridge module's exports, served by `fakeBridge`. */
export function bridgeModule() {
  return {
    invoke: fakeBridge.invoke,
    listen: fakeBridge.listen,
    openUrl: (url: string) => fakeBridge.invoke('plugin:opener|open_url', { url }).then(() => undefined),
    startBridge: () => undefined,
  };
}
