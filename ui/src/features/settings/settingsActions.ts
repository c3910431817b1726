// What the settings screen asks of the back end and of the browser, as plain functions. The
// command caller is a parameter (the typed `call` by default), so each action's arguments,
// answers and failure texts can be checked without a running back end.

import { call } from '../../lib/commands';
import { saveFile, type SaveFileOutcome } from '../../lib/saveFile';
import type { SettingsObject } from '../../lib/settings';
import { backupFileName } from './settingsLogic';

export type Caller = typeof call;

/** The three settings the player reads, with the command and argument key each is sent as. */
export type RenderSettingKey = 'hardwareAcceleration' | 'renderProfile' | 'gpuVideoProcessing';

/**
 * Sends a changed render setting to the player. The setting is stored by the caller first; a
 * failed command is logged and changes nothing else (the player overlay sends the stored value
 * again when it opens). Resolves with whether the player took it.
 */
export async function sendRenderSetting<K extends RenderSettingKey>(key: K, value: SettingsObject[K], run: Caller = call): Promise<boolean> {
  try {
    if (key === 'hardwareAcceleration') await run('player_set_hwdec', { mode: value as string });
    else if (key === 'renderProfile') await run('player_set_render_profile', { profile: value as string });
    else await run('player_set_gpu_video_processing', { enabled: value as boolean });
    return true;
  } catch (error) {
    console.error(`Failed to apply ${key} to the player:`, error);
    return false;
  }
}

/** What an import ended with, for the screen to show. */
export type ImportOutcome = { ok: true; notice: string } | { ok: false; alert: string };

export const IMPORT_RESTORED = 'Settings restored successfully from backup file!';
export const IMPORT_INVALID = 'Invalid backup JSON format. Please verify file content.';

/**
 * Reads a chosen backup file and hands its text to the settings store. A file that cannot be
 * read counts as invalid (logged); nothing changes unless the store took the text.
 */
export async function importBackupFile(file: Pick<Blob, 'text'>, importSettingsJson: (text: string) => boolean): Promise<ImportOutcome> {
  let text: string;
  try {
    text = await file.text();
  } catch (error) {
    console.error('Failed to import settings:', error);
    return { ok: false, alert: IMPORT_INVALID };
  }
  return importSettingsJson(text) ? { ok: true, notice: IMPORT_RESTORED } : { ok: false, alert: IMPORT_INVALID };
}

/** What an export ended with: a notice, an alert, or nothing to show (the user cancelled). */
export type ExportOutcome = { ok: true; notice: string } | { ok: false; alert: string } | { ok: false; cancelled: true };

export const EXPORT_DONE = 'Backup exported successfully! File downloaded.';
export const EXPORT_FAILED = 'Failed to export backup JSON.';

/**
 * Saves the settings as a dated backup file; `save` is the page's file saving (lib/saveFile).
 * Success is told only once the file was written (or handed to a browser's own download);
 * a failed save is logged and told as a failure. A save the user cancelled is no failure:
 * nothing is told.
 */
export async function exportBackup(
  exportSettingsJson: () => string,
  save: (text: string, fileName: string, type: string) => Promise<SaveFileOutcome> = saveFile,
  now: Date = new Date(),
): Promise<ExportOutcome> {
  try {
    const outcome = await save(exportSettingsJson(), backupFileName(now), 'application/json');
    if (outcome.status === 'saved' || outcome.status === 'handed-over') return { ok: true, notice: EXPORT_DONE };
    if (outcome.status === 'cancelled') return { ok: false, cancelled: true };
    console.error('Export error:', outcome.error);
  } catch (error) {
    console.error('Export error:', error);
  }
  return { ok: false, alert: EXPORT_FAILED };
}

/**
 * Numbers requests so that an answer that arrives after a newer request was started can be
 * dropped: `start` gives a check that stays true only while no later request has started.
 */
export function createRequestCounter(): { start: () => () => boolean } {
  let latest = 0;
  return {
    start: () => {
      const id = ++latest;
      return () => id === latest;
    },
  };
}
