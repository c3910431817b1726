// Saving a file that the page built (a settings backup, say) on the user's disk.
//
// In the program's window the page offers the file as a download of an object URL; the shell
// says "page-download://started" ({url}) once it has taken the file and asks the user where to
// save it, and answers with the event "page-download://finished" ({url, status, error?}), so
// the page learns whether the file was written. A file the shell has not taken within
// TAKE_BOUND_MS counts as failed: the page never waits for ever on a shell that does not
// answer. Once taken, the save dialog is the user's, however long it stays open. In a browser
// (the headless bridge) the browser's own download takes the file, and the page can only know
// that it was handed over.

import { findMessageHandler, type UnlistenFn } from './bridge';
import { on, type PageDownloadFinished, type PageDownloadStarted } from './commands';

/** How long the window may take to take an offered file (it answers at once normally). */
export const TAKE_BOUND_MS = 30_000;
export const NOT_TAKEN_ERROR = 'the window did not take the file';

export type SaveFileOutcome =
  /** Written where the user chose. */
  | { status: 'saved' }
  /** Given to the browser's own download (no window). */
  | { status: 'handed-over' }
  /** The user closed the save dialog without saving. */
  | { status: 'cancelled' }
  | { status: 'failed'; error: string };

/** What saving needs of the page; `pageSaveDeps` is the real page. */
export interface SaveFileDeps {
  /** The program's window is there to save the file (else a browser downloads it). */
  inWindow: boolean;
  /** Subscribes to the shell's answers about offered files. */
  onFinished: (handler: (finished: PageDownloadFinished) => void) => Promise<UnlistenFn>;
  /** Subscribes to the shell's word that it took an offered file. */
  onStarted: (handler: (started: PageDownloadStarted) => void) => Promise<UnlistenFn>;
  createUrl: (blob: Blob) => string;
  revokeUrl: (url: string) => void;
  /** Offers `url` as a download named `fileName`. */
  offer: (url: string, fileName: string) => void;
}

/** Offers a URL the way a page does: a click on a link with a download name. */
function clickDownloadLink(url: string, fileName: string): void {
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  document.body.appendChild(link);
  link.click();
  link.remove();
}

export function pageSaveDeps(): SaveFileDeps {
  return {
    inWindow: findMessageHandler(window) !== undefined,
    onFinished: (handler) => on('page-download://finished', handler),
    onStarted: (handler) => on('page-download://started', handler),
    createUrl: (blob) => URL.createObjectURL(blob),
    revokeUrl: (url) => URL.revokeObjectURL(url),
    offer: clickDownloadLink,
  };
}

/** Saves `text` as a file named `fileName` of MIME type `type`; resolves with how that ended. */
export async function saveFile(text: string, fileName: string, type: string, deps: SaveFileDeps = pageSaveDeps()): Promise<SaveFileOutcome> {
  const url = deps.createUrl(new Blob([text], { type }));
  if (!deps.inWindow) {
    try {
      deps.offer(url, fileName);
    } finally {
      // The browser has taken its copy by the next turn of the event loop.
      setTimeout(() => deps.revokeUrl(url), 0);
    }
    return { status: 'handed-over' };
  }
  const unlisten: UnlistenFn[] = [];
  let bound: ReturnType<typeof setTimeout> | undefined;
  try {
    let settle: (finished: PageDownloadFinished) => void = () => {};
    const finished = new Promise<PageDownloadFinished>((resolve) => (settle = resolve));
    // Subscribed before the offer, so the answers cannot come first; other files' answers are
    // told apart by their URL.
    unlisten.push(await deps.onFinished((f) => {
      if (f.url === url) settle(f);
    }));
    unlisten.push(await deps.onStarted((s) => {
      if (s.url === url) clearTimeout(bound);
    }));
    bound = setTimeout(() => settle({ url, status: 'failed', error: NOT_TAKEN_ERROR }), TAKE_BOUND_MS);
    deps.offer(url, fileName);
    // The URL stays valid until the shell has read the file, however long the dialog is open.
    const answer = await finished;
    if (answer.status === 'saved') return { status: 'saved' };
    if (answer.status === 'cancelled') return { status: 'cancelled' };
    return { status: 'failed', error: answer.error || 'the file was not saved' };
  } finally {
    clearTimeout(bound);
    for (const stop of unlisten) stop();
    deps.revokeUrl(url);
  }
}
