import { describe, expect, it, vi } from 'vitest';
import type { PageDownloadFinished } from './commands';
import { NOT_TAKEN_ERROR, saveFile, TAKE_BOUND_MS, type SaveFileDeps } from './saveFile';

/**
 * A page whose shell takes each offer (unless `takes` is false) and then answers it with
 * `answer` (or not at all when that is undefined).
 */
function fakePage(inWindow: boolean, answer?: (url: string) => PageDownloadFinished[], takes = true) {
  const log: string[] = [];
  let handler: ((f: PageDownloadFinished) => void) | undefined;
  let started: ((s: { url: string }) => void) | undefined;
  const blobs: Blob[] = [];
  const deps: SaveFileDeps = {
    inWindow,
    onFinished: async (h) => {
      log.push('listen');
      handler = h;
      return () => {
        log.push('unlisten');
        handler = undefined;
      };
    },
    onStarted: async (h) => {
      started = h;
      return () => (started = undefined);
    },
    createUrl: (blob) => {
      blobs.push(blob);
      return `blob:app://localhost/${blobs.length}`;
    },
    revokeUrl: (url) => log.push(`revoke ${url}`),
    offer: (url, name) => {
      log.push(`offer ${url} ${name}`);
      // The shell answers later, on its own turns: another file's word first.
      const taken = takes ? ['blob:app://localhost/other', url] : ['blob:app://localhost/other'];
      setTimeout(() => taken.forEach((u) => started?.({ url: u })), 0);
      if (answer) setTimeout(() => answer(url).forEach((f) => handler?.(f)), 10);
    },
  };
  return { deps, log, blobs };
}

describe('saveFile in the window', () => {
  it('resolves with the shell\'s answer for its own URL, then lets the URL go', async () => {
    const cases: Array<[PageDownloadFinished['status'], string | undefined, unknown]> = [
      ['saved', undefined, { status: 'saved' }],
      ['cancelled', undefined, { status: 'cancelled' }],
      ['failed', 'Cannot write destination file.', { status: 'failed', error: 'Cannot write destination file.' }],
      ['failed', undefined, { status: 'failed', error: 'the file was not saved' }],
    ];
    for (const [status, error, expected] of cases) {
      // Another file's answer comes first and is not taken for this one.
      const page = fakePage(true, (url) => [
        { url: 'blob:app://localhost/other', status: 'saved' },
        { url, status, ...(error ? { error } : {}) },
      ]);
      expect(await saveFile('{"a":1}', 'backup.json', 'application/json', page.deps)).toEqual(expected);
      expect(page.log).toEqual(['listen', 'offer blob:app://localhost/1 backup.json', 'unlisten', 'revoke blob:app://localhost/1']);
      expect(await page.blobs[0].text()).toBe('{"a":1}');
      expect(page.blobs[0].type).toBe('application/json');
    }
  });

  it('keeps the URL while the dialog of a taken file is open', async () => {
    vi.useFakeTimers();
    try {
      const page = fakePage(true);
      let settled = false;
      void saveFile('x', 'x.txt', 'text/plain', page.deps).then(() => (settled = true));
      await vi.advanceTimersByTimeAsync(TAKE_BOUND_MS * 10);
      expect(settled).toBe(false);
      expect(page.log).toEqual(['listen', 'offer blob:app://localhost/1 x.txt']);
    } finally {
      vi.useRealTimers();
    }
  });

  it('fails, and lets the URL go, when the window does not take the file in time', async () => {
    vi.useFakeTimers();
    try {
      // Only another file is taken (and answered): this one's wait still ends.
      const page = fakePage(true, undefined, false);
      let outcome: unknown;
      void saveFile('x', 'x.txt', 'text/plain', page.deps).then((o) => (outcome = o));
      await vi.advanceTimersByTimeAsync(TAKE_BOUND_MS - 1);
      expect(outcome).toBeUndefined();
      await vi.advanceTimersByTimeAsync(1);
      expect(outcome).toEqual({ status: 'failed', error: NOT_TAKEN_ERROR });
      expect(page.log).toEqual(['listen', 'offer blob:app://localhost/1 x.txt', 'unlisten', 'revoke blob:app://localhost/1']);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('saveFile in a browser', () => {
  it('hands the file to the browser\'s download without waiting for an answer', async () => {
    const page = fakePage(false);
    expect(await saveFile('x', 'x.txt', 'text/plain', page.deps)).toEqual({ status: 'handed-over' });
    await new Promise((r) => setTimeout(r, 0));
    expect(page.log).toEqual(['offer blob:app://localhost/1 x.txt', 'revoke blob:app://localhost/1']);
  });
});
