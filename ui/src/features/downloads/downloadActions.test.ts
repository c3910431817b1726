import { describe, expect, it } from 'vitest';
import { createDownloadActions, fetchDownloadsData, type Call } from './downloadActions';
import { emptyUrlForm } from './downloadsLogic';
import { download, storageInfo } from './testFixtures';

// A back end that records each call and answers from a table (a function value runs, an Error rejects).
function backend(answers: Record<string, unknown> = {}) {
  const calls: Array<[string, unknown]> = [];
  const call = (async (cmd: string, args: unknown) => {
    calls.push([cmd, args]);
    const answer = answers[cmd];
    if (answer instanceof Error) throw answer.message;
    return answer ?? null;
  }) as unknown as Call;
  return { call, calls };
}

function harness(answers: Record<string, unknown> = {}, confirmAnswer = true, downloadFolder?: () => string | null) {
  const { call, calls } = backend(answers);
  const log: string[] = [];
  const actions = createDownloadActions({
    call,
    load: () => log.push('load'),
    toast: (text, ms, failure) => log.push(`${failure ? 'failure ' : ''}toast ${ms}: ${text}`),
    confirm: (text) => {
      log.push(`confirm: ${text}`);
      return confirmAnswer;
    },
    alert: (text) => log.push(`alert: ${text}`),
    logError: (message, error) => log.push(`error: ${message} ${String(error)}`),
    downloadFolder,
  });
  return { actions, calls, log };
}

describe('fetchDownloadsData', () => {
  it('reads the three lists, a failed history reading as empty', async () => {
    const { call, calls } = backend({ get_downloads: [download()], get_storage_disk_info: storageInfo(), get_watch_history: new Error('db locked') });
    const data = await fetchDownloadsData(call);
    expect(data.downloads).toHaveLength(1);
    expect(data.history).toEqual([]);
    expect(calls).toEqual([
      ['get_downloads', {}],
      ['get_storage_disk_info', { downloadPath: null }],
      ['get_watch_history', { limit: 1000 }],
    ]);
  });

  it('measures the folder chosen in Settings', async () => {
    const { call, calls } = backend({ get_downloads: [], get_storage_disk_info: storageInfo() });
    await fetchDownloadsData(call, '/media/films');
    expect(calls).toContainEqual(['get_storage_disk_info', { downloadPath: '/media/films' }]);
  });

  it('fails when the downloads or the storage info cannot be read', async () => {
    await expect(fetchDownloadsData(backend({ get_downloads: new Error('no db'), get_storage_disk_info: storageInfo() }).call)).rejects.toBe('no db');
    await expect(fetchDownloadsData(backend({ get_downloads: [], get_storage_disk_info: new Error('no drive') }).call)).rejects.toBe('no drive');
  });
});

describe('download actions', () => {
  it('pauses and resumes without reloading; failures are logged', async () => {
    const { actions, calls, log } = harness({ resume_download: new Error('Download with id x not found') });
    await actions.pause('a');
    await actions.resume('x');
    expect(calls).toEqual([
      ['pause_download', { id: 'a' }],
      ['resume_download', { id: 'x' }],
    ]);
    expect(log).toEqual(['error: Failed to resume download: Download with id x not found']);
  });

  it('retries with a reload and a toast, or toasts the failure', async () => {
    const ok = harness();
    await ok.actions.retry('a');
    expect(ok.log).toEqual(['load', 'toast 3000: Retrying download...']);
    const bad = harness({ retry_download: new Error('boom') });
    await bad.actions.retry('a');
    expect(bad.log).toEqual(['error: Failed to retry download: boom', 'failure toast 4000: Retry failed: boom']);
  });

  it('cancels and deletes single downloads with their files', async () => {
    const { actions, calls, log } = harness();
    await actions.cancel('a');
    await actions.deleteOne('b');
    expect(calls).toEqual([
      ['cancel_download', { id: 'a', deleteFile: true }],
      ['delete_download', { id: 'b', deleteFile: true }],
    ]);
    expect(log).toEqual(['load', 'load', 'toast 3000: Item removed from downloads.']);
  });

  it('deletes a whole title after confirmation only', async () => {
    const declined = harness({}, false);
    expect(await declined.actions.deleteGroup('Big Buck Bunny', ['a', 'b'])).toBe(false);
    expect(declined.calls).toEqual([]);
    expect(declined.log).toEqual(['confirm: Are you sure you want to delete all downloaded files for "Big Buck Bunny"?']);

    const accepted = harness();
    expect(await accepted.actions.deleteGroup('Big Buck Bunny', ['a', 'b'])).toBe(true);
    expect(accepted.calls).toEqual([['delete_downloads_batch', { ids: ['a', 'b'], deleteFiles: true }]]);
    expect(accepted.log.slice(1)).toEqual(['load', 'toast 3000: Deleted all episodes of "Big Buck Bunny".']);
  });

  it('deletes a selection: nothing when empty, its own texts for the grid and the title view', async () => {
    const h = harness({});
    expect(await h.actions.deleteSelected([], 'grid')).toBe(false);
    expect(h.log).toEqual([]);
    expect(await h.actions.deleteSelected(['a', 'b'], 'grid')).toBe(true);
    expect(await h.actions.deleteSelected(['c'], 'group')).toBe(true);
    expect(h.log).toEqual([
      'confirm: Delete 2 selected item(s) from disk?',
      'load',
      'toast 3000: Deleted 2 item(s).',
      'confirm: Delete 1 selected episode(s) from disk?',
      'load',
      'toast 3000: Deleted 1 episode(s).',
    ]);
  });

  it('tells why a removal was refused and reads the lists again to show what is left', async () => {
    const refusal = 'Failed to delete file: Permission denied';
    const h = harness({ delete_download: new Error(refusal), cancel_download: new Error(refusal), delete_downloads_batch: new Error(refusal) });
    await h.actions.deleteOne('a');
    await h.actions.cancel('b');
    expect(await h.actions.deleteGroup('Big Buck Bunny', ['c'])).toBe(false);
    expect(await h.actions.deleteSelected(['d'], 'group')).toBe(false);
    expect(h.log.filter((l) => !l.startsWith('confirm'))).toEqual([
      `error: Failed to delete download: ${refusal}`,
      `failure toast 6000: Could not remove the download: ${refusal}`,
      'load',
      `error: Failed to cancel download: ${refusal}`,
      `failure toast 6000: Could not cancel the download: ${refusal}`,
      'load',
      `error: Failed to delete group: ${refusal}`,
      `failure toast 6000: Could not delete "Big Buck Bunny": ${refusal}`,
      'load',
      `error: Failed to batch delete episodes: ${refusal}`,
      `failure toast 6000: Could not delete the selected episode(s): ${refusal}`,
      'load',
    ]);
  });

  it('opens the given path, else the download folder, else nothing', async () => {
    const { actions, calls } = harness();
    await actions.openFolder('/d/a.mp4', '/d');
    await actions.openFolder(null, '/d');
    await actions.openFolder(undefined, undefined);
    expect(calls).toEqual([
      ['open_directory', { path: '/d/a.mp4' }],
      ['open_directory', { path: '/d' }],
    ]);
  });

  it('starts a download from the URL form, alerting a failure', async () => {
    const form = { ...emptyUrlForm(), url: 'https://v.example/a.mp4', title: 'Clip' };
    const ok = harness({ start_download: 'new-id' });
    expect(await ok.actions.startFromUrl({ ...form, title: ' ' })).toBeNull();
    expect(ok.calls).toEqual([]);
    expect(await ok.actions.startFromUrl(form)).toBe('Clip');
    expect(ok.calls[0][0]).toBe('start_download');
    expect(ok.log).toEqual(['load', 'toast 4000: Download started: Clip']);

    // No folder chosen: the back end's default folder, so the key is left out.
    expect(ok.calls[0][1]).not.toHaveProperty('request.custom_download_path');

    const bad = harness({ start_download: new Error('missing field `url`') });
    expect(await bad.actions.startFromUrl(form)).toBeNull();
    expect(bad.log).toEqual(['alert: Failed to start download: missing field `url`']);
  });

  it('sends the folder chosen in Settings as it is when each download starts', async () => {
    let folder: string | null = '/media/films';
    const { actions, calls } = harness({ start_download: 'id' }, true, () => folder);
    const form = { ...emptyUrlForm(), url: 'https://v.example/a.mp4', title: 'Clip' };
    await actions.startFromUrl(form);
    folder = 'Videos/Later';
    await actions.startFromUrl(form);
    const folders = calls.map(([, args]) => (args as { request: { custom_download_path?: string } }).request.custom_download_path);
    expect(folders).toEqual(['/media/films', 'Videos/Later']);
  });
});
