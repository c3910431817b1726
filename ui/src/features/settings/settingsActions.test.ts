import { afterEach, describe, expect, it, vi } from 'vitest';
import { createDefaultSettings, exportSettingsJson, parseImportedSettings, type SettingsObject } from '../../lib/settings';
import type { SaveFileOutcome } from '../../lib/saveFile';
import { EXPORT_DONE, EXPORT_FAILED, IMPORT_INVALID, IMPORT_RESTORED, createRequestCounter, exportBackup, importBackupFile, sendRenderSetting, type Caller } from './settingsActions';

/** A command caller that records each call and answers null, or rejects with `error`. */
function recorder(error?: unknown) {
  const calls: Array<[string, unknown]> = [];
  const run = ((cmd: string, args: unknown) => {
    calls.push([cmd, args]);
    return error === undefined ? Promise.resolve(null) : Promise.reject(error);
  }) as unknown as Caller;
  return { calls, run };
}

/** A settings store over the real import rules. */
function store() {
  let settings: SettingsObject = createDefaultSettings();
  return {
    get: () => settings,
    importSettingsJson: (text: string) => {
      const next = parseImportedSettings(text);
      if (next === null) return false;
      settings = next;
      return true;
    },
  };
}

afterEach(() => vi.restoreAllMocks());

describe('render settings reach the player', () => {
  it.each([
    ['hardwareAcceleration', 'software', 'player_set_hwdec', { mode: 'software' }],
    ['renderProfile', 'high_quality', 'player_set_render_profile', { profile: 'high_quality' }],
    ['gpuVideoProcessing', true, 'player_set_gpu_video_processing', { enabled: true }],
  ] as const)('%s = %j is sent as %s', async (key, value, cmd, args) => {
    const { calls, run } = recorder();
    expect(await sendRenderSetting(key, value as never, run)).toBe(true);
    expect(calls).toEqual([[cmd, args]]);
  });

  it('logs a failed command and does not throw', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { run } = recorder('MPV not initialized');
    expect(await sendRenderSetting('hardwareAcceleration', 'hardware', run)).toBe(false);
    expect(log).toHaveBeenCalledWith(expect.stringContaining('hardwareAcceleration'), 'MPV not initialized');
  });
});

describe('backup import', () => {
  it('restores an exported backup and reports it', async () => {
    const s = store();
    const original = { ...createDefaultSettings(), theme: 'amoled', beneneCount: 7 };
    const outcome = await importBackupFile(new Blob([exportSettingsJson(original)]), s.importSettingsJson);
    expect(outcome).toEqual({ ok: true, notice: IMPORT_RESTORED });
    expect(s.get()).toEqual(original);
  });

  it.each(['{not json', 'null', '42', '"text"', ''])('rejects %j and changes nothing', async (text) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const s = store();
    const before = s.get();
    expect(await importBackupFile(new Blob([text]), s.importSettingsJson)).toEqual({ ok: false, alert: IMPORT_INVALID });
    expect(s.get()).toBe(before);
  });

  it('treats an unreadable file as invalid', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const s = store();
    const broken = { text: () => Promise.reject(new Error('gone')) };
    expect(await importBackupFile(broken, s.importSettingsJson)).toEqual({ ok: false, alert: IMPORT_INVALID });
    expect(log).toHaveBeenCalledWith('Failed to import settings:', expect.any(Error));
  });
});

describe('backup export', () => {
  const settings = createDefaultSettings();
  const exportIt = (outcome: SaveFileOutcome | Error) => {
    const offered: Array<[string, string, string]> = [];
    const save = (text: string, name: string, type: string) => {
      offered.push([text, name, type]);
      return outcome instanceof Error ? Promise.reject(outcome) : Promise.resolve(outcome);
    };
    return { offered, result: exportBackup(() => exportSettingsJson(settings), save, new Date('2026-05-04T23:30:00Z')) };
  };

  it('tells success once the indented settings were saved as a dated JSON file', async () => {
    for (const status of ['saved', 'handed-over'] as const) {
      const { offered, result } = exportIt({ status });
      expect(await result).toEqual({ ok: true, notice: EXPORT_DONE });
      expect(offered).toEqual([[JSON.stringify(settings, null, 2), 'reelharbour_backup_2026-05-04.json', 'application/json']]);
    }
  });

  it('tells nothing when the user cancelled the save', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(await exportIt({ status: 'cancelled' }).result).toEqual({ ok: false, cancelled: true });
    expect(log).not.toHaveBeenCalled();
  });

  it('tells a failed or broken save as a failure', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const cases: Array<[SaveFileOutcome | Error, unknown]> = [
      [{ status: 'failed', error: 'Cannot write destination file.' }, 'Cannot write destination file.'],
      [new Error('no downloads'), expect.any(Error)],
    ];
    for (const [outcome, logged] of cases) {
      log.mockClear();
      expect(await exportIt(outcome).result).toEqual({ ok: false, alert: EXPORT_FAILED });
      expect(log).toHaveBeenCalledWith('Export error:', logged);
    }
  });
});

describe('request counter', () => {
  it('keeps only the newest of overlapping requests', () => {
    const counter = createRequestCounter();
    const first = counter.start();
    expect(first()).toBe(true);
    const second = counter.start();
    expect(first()).toBe(false);
    expect(second()).toBe(true);
  });
});
