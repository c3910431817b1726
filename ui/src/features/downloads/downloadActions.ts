// What the downloads screen asks of the back end: the three-part load and every action on a
// download, with the follow-up each one needs (a reload, a toast) and its failure message. The
// screen hands in the command caller and its own reload, toast and dialogs, so these run the
// same in the page and under test.

import type { call as callCommand } from '../../lib/commands';
import type { DownloadInfo, StorageDiskInfo, WatchHistoryItem } from '../../lib/records';
import { buildUrlRequest, type UrlForm } from './downloadsLogic';

export type Call = typeof callCommand;

export interface DownloadsData {
  downloads: DownloadInfo[];
  storage: StorageDiskInfo;
  history: WatchHistoryItem[];
}

/**
 * The three lists of a load; rejects when the downloads or the storage info cannot be read
 * (history failures read as empty). The storage figures are those of `folder`, the download
 * folder chosen in Settings (null: the default one).
 */
export async function fetchDownloadsData(call: Call, folder: string | null = null): Promise<DownloadsData> {
  const [downloads, storage, history] = await Promise.all([
    call('get_downloads', {}),
    call('get_storage_disk_info', { downloadPath: folder }),
    fetchWatchHistory(call).catch(() => [] as WatchHistoryItem[]),
  ]);
  return { downloads, storage, history };
}

export function fetchWatchHistory(call: Call): Promise<WatchHistoryItem[]> {
  return call('get_watch_history', { limit: 1000 });
}

export interface ActionHooks {
  call: Call;
  /** Reads the lists again. */
  load: () => void;
  /** Shows a notice for `ms` milliseconds; `failure` marks one that tells why an action failed. */
  toast: (text: string, ms: number, failure?: boolean) => void;
  confirm: (text: string) => boolean;
  alert: (text: string) => void;
  /** Console error line: the message, then the error. */
  logError?: (message: string, error: unknown) => void;
  /** The download folder chosen in Settings, read when a download starts (null: the default one). */
  downloadFolder?: () => string | null;
}

export interface DownloadActions {
  pause(id: string): Promise<void>;
  resume(id: string): Promise<void>;
  retry(id: string): Promise<void>;
  cancel(id: string): Promise<void>;
  deleteOne(id: string): Promise<void>;
  /** Deletes every download of a title after confirmation; true when it was deleted. */
  deleteGroup(title: string, ids: readonly string[]): Promise<boolean>;
  /** Deletes the selected downloads after confirmation; true when they were deleted. */
  deleteSelected(ids: readonly string[], kind: 'grid' | 'group'): Promise<boolean>;
  /** Opens the file manager on a path, else on the fallback (the download folder). */
  openFolder(path: string | null | undefined, fallback?: string | null): Promise<void>;
  /** Starts a download from the URL dialog's form; the started title, or null when nothing started. */
  startFromUrl(form: UrlForm): Promise<string | null>;
}

const quoted = (title: string) => `"${title}"`;

/** How long a notice that tells why a removal failed stays up: long enough to read the reason. */
const FAILURE_NOTICE_MS = 6000;

export function createDownloadActions(hooks: ActionHooks): DownloadActions {
  const { call, load, toast, confirm, alert } = hooks;
  const logError = hooks.logError ?? ((message: string, error: unknown) => console.error(message, error));
  // A removal the back end refused (a file that cannot be deleted, say) leaves its rows in place
  // or only some of them gone: tell the user why, and read the lists again to show what is left.
  const refused = (text: string) => {
    toast(text, FAILURE_NOTICE_MS, true);
    load();
  };

  return {
    async pause(id) {
      try {
        await call('pause_download', { id });
      } catch (e) {
        logError('Failed to pause download:', e);
      }
    },
    async resume(id) {
      try {
        await call('resume_download', { id });
      } catch (e) {
        logError('Failed to resume download:', e);
      }
    },
    async retry(id) {
      try {
        await call('retry_download', { id });
        load();
        toast('Retrying download...', 3000);
      } catch (e) {
        logError('Failed to retry download:', e);
        toast(`Retry failed: ${String(e)}`, 4000, true);
      }
    },
    async cancel(id) {
      try {
        await call('cancel_download', { id, deleteFile: true });
        load();
      } catch (e) {
        logError('Failed to cancel download:', e);
        refused(`Could not cancel the download: ${String(e)}`);
      }
    },
    async deleteOne(id) {
      try {
        await call('delete_download', { id, deleteFile: true });
        load();
        toast('Item removed from downloads.', 3000);
      } catch (e) {
        logError('Failed to delete download:', e);
        refused(`Could not remove the download: ${String(e)}`);
      }
    },
    async deleteGroup(title, ids) {
      if (!confirm(`Are you sure you want to delete all downloaded files for ${quoted(title)}?`)) return false;
      try {
        await call('delete_downloads_batch', { ids: [...ids], deleteFiles: true });
        load();
        toast(`Deleted all episodes of ${quoted(title)}.`, 3000);
        return true;
      } catch (e) {
        logError('Failed to delete group:', e);
        refused(`Could not delete ${quoted(title)}: ${String(e)}`);
        return false;
      }
    },
    async deleteSelected(ids, kind) {
      const n = ids.length;
      if (n === 0) return false;
      const noun = kind === 'grid' ? 'item' : 'episode';
      if (!confirm(`Delete ${n} selected ${noun}(s) from disk?`)) return false;
      try {
        await call('delete_downloads_batch', { ids: [...ids], deleteFiles: true });
        load();
        toast(`Deleted ${n} ${noun}(s).`, 3000);
        return true;
      } catch (e) {
        logError(kind === 'grid' ? 'Failed to batch delete:' : 'Failed to batch delete episodes:', e);
        refused(`Could not delete the selected ${noun}(s): ${String(e)}`);
        return false;
      }
    },
    async openFolder(path, fallback) {
      const target = path || fallback;
      if (!target) return;
      try {
        await call('open_directory', { path: target });
      } catch (e) {
        logError('Failed to open directory:', e);
      }
    },
    async startFromUrl(form) {
      const request = buildUrlRequest(form);
      if (!request) return null;
      const folder = hooks.downloadFolder?.() ?? null;
      if (folder !== null) request.custom_download_path = folder;
      try {
        await call('start_download', { request });
      } catch (e) {
        alert(`Failed to start download: ${String(e)}`);
        return null;
      }
      load();
      toast(`Download started: ${request.media_title}`, 4000);
      return request.media_title;
    },
  };
}
