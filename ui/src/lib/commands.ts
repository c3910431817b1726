// The typed contract with the back end: each command's arguments and result, and each event's
// payload, declared once. Screens call `call` and `on` rather than the untyped bridge, so a
// wrong argument key or payload field fails the type check. More entries join as screens do.

import { invoke, listen, type UnlistenFn } from './bridge';

type NoArgs = Record<string, never>;

export interface Commands {
  /** The local stream proxy's port. */
  get_proxy_port: { args: NoArgs; result: number };
  /** Stops playback; answers null. */
  player_stop: { args: NoArgs; result: null };
}

export interface VideoReadyPayload {
  /** Absent on the player's own start-file announcement. */
  load_id?: number;
  ready: boolean;
}

export interface Events {
  'player://video-ready': VideoReadyPayload;
  'player://start-file': null;
}

export function call<K extends keyof Commands>(cmd: K, args: Commands[K]['args']): Promise<Commands[K]['result']> {
  return invoke<Commands[K]['result']>(cmd, args);
}

export function on<K extends keyof Events>(event: K, handler: (payload: Events[K]) => void): Promise<UnlistenFn> {
  return listen<Events[K]>(event, (e) => handler(e.payload));
}
