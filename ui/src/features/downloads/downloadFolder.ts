// The download folder chosen in Settings, in the form the back end's download and storage
// commands take it. The back end uses an absolute path as it is and joins any other path to the
// user's home folder; "~" is not expanded there, so a leading "~/" is turned into that
// home-relative form here. An empty setting means the default folder (null).

import { loadSettings, type SettingsStorage } from '../../lib/settings';

/** The folder argument for a `downloadPath` setting: null for the default folder. */
export function downloadFolderArg(downloadPath: string | null | undefined): string | null {
  const text = (downloadPath ?? '').trim();
  if (!text) return null;
  if (text === '~' || text === '~/') return '.';
  if (text.startsWith('~/')) return text.slice(2);
  return text;
}

function pageStorage(): SettingsStorage | null {
  try {
    return typeof window === 'undefined' ? null : window.localStorage;
  } catch {
    return null;
  }
}

/**
 * The folder argument of the settings as last saved. Read at the moment of use, so that a
 * download started right after the folder was changed in Settings goes to the new folder.
 */
export function chosenDownloadFolder(storage: SettingsStorage | null = pageStorage()): string | null {
  if (!storage) return null;
  return downloadFolderArg(loadSettings(storage).downloadPath);
}
