import { describe, expect, it } from 'vitest';
import { SETTINGS_STORAGE_KEY } from '../../lib/settings';
import { chosenDownloadFolder, downloadFolderArg } from './downloadFolder';

function storageWith(text: string | null) {
  const data = new Map<string, string>();
  if (text !== null) data.set(SETTINGS_STORAGE_KEY, text);
  return { getItem: (k: string) => data.get(k) ?? null, setItem: (k: string, v: string) => void data.set(k, v) };
}

describe('download folder', () => {
  it.each([
    ['', null],
    ['   ', null],
    ['/srv/media', '/srv/media'],
    [' /srv/media ', '/srv/media'],
    ['Downloads/Reelharbour', 'Downloads/Reelharbour'],
    // The back end joins relative paths to the home folder but does not expand "~".
    ['~/Videos/Reelharbour', 'Videos/Reelharbour'],
    ['~', '.'],
    ['~/', '.'],
    ['~user/x', '~user/x'],
  ])('%j is sent as %j', (setting, expected) => {
    expect(downloadFolderArg(setting)).toBe(expected);
  });

  it('reads the folder from the settings as saved, and the default folder otherwise', () => {
    expect(chosenDownloadFolder(storageWith(JSON.stringify({ downloadPath: '/srv/media' })))).toBe('/srv/media');
    expect(chosenDownloadFolder(storageWith(JSON.stringify({ downloadPath: '' })))).toBeNull();
    expect(chosenDownloadFolder(storageWith(null))).toBe('Downloads/Reelharbour');
    expect(chosenDownloadFolder(null)).toBeNull();
  });
});
