// Downloads as a user drives them: the real program in bridge mode with the sample provider, the
// sample site on loopback also answering the HLS streams its pages link to, and the front-end in
// Debian's Chromium. A stream holds its later segments until the test lets them go, so every
// state (running, paused, resumed) is waited for, never guessed at.

import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { launchBrowser, withPage } from './support/browser.mjs';
import { createMedia } from './support/media.mjs';
import { eventually, REPO_ROOT, startProgram } from './support/program.mjs';
import { serveSampleSite } from './support/site.mjs';
import { commandSent, programListing, gone, openDetails, SLOW, tabButton, visible } from './support/ui.mjs';

const PROVIDER = 'Sample Site';
const SERIES = 'Moonlit Harbour';
const TEST_TIMEOUT = 480_000;  // a last resort: each step waits on its own state with its own bound

let media;
let site;
let program;
let browser;

before(async () => {
  media = createMedia();
  site = await serveSampleSite(path.join(REPO_ROOT, 'engine', 'samples', 'site'), {
    extra: (pathname, req, res) => media.handle(pathname, req, res),
  });
  program = await startProgram({ packages: ['sample-site'], siteUrl: site.url });
  await programListing(program, PROVIDER);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close().catch(() => {});
  await program?.stop();
  await site?.close();
});

/** The file a series episode is stored as under a download folder. */
function episodeFile(folder, season, episode, name) {
  const s = String(season).padStart(2, '0');
  const e = String(episode).padStart(2, '0');
  return path.join(folder, 'Series', SERIES, `Season ${season}`, `${SERIES} - S${s}E${e} - ${name}.mp4`);
}

/** Waits until `file` holds exactly `bytes` and no partial or resume file is left beside it. */
async function fileCompleted(file, bytes) {
  await eventually(
    async () => {
      assert.ok(existsSync(file), `${file} exists`);
      assert.ok(!existsSync(`${file}.part`), 'no partial file is left');
      assert.ok(!existsSync(`${file}.hls_idx`), 'no resume file is left');
      const content = await readFile(file);
      assert.equal(content.length, bytes.length, 'size of the finished file');
      assert.ok(content.equals(bytes), 'the finished file holds every segment once, in order');
    },
    { timeoutMs: SLOW, what: `the download finishing as ${file}` },
  );
}

/** The "Download episode" button of an episode row of the details dialog. */
function episodeDownloadButton(details, rowText) {
  return details
    .locator('.dm-episode')
    .filter({ hasText: rowText })
    .getByTitle('Download episode', { exact: true });
}

describe('Downloads in Chromium', () => {
  it('downloads an episode from its details: progress, pause, resume, offline play and delete', { timeout: TEST_TIMEOUT }, async (t) => {
    const stream = 'moonlit-1';
    const file = episodeFile(path.join(program.home, 'Downloads', 'Reelharbour'), 1, 1, 'The Keeper');
    media.holdFrom(stream, 1);
    await withPage(browser, program, t.name, async (page) => {
      page.on('dialog', (dialog) => void dialog.accept());
      const details = await openDetails(page, { query: 'Moonlit', provider: PROVIDER, title: SERIES });
      await episodeDownloadButton(details, '1. The Keeper').click();

      // The second of four segments is held: the row shows the download running.
      await visible(details.locator('.dm-episode').filter({ hasText: '1. The Keeper' }).getByTitle(/^Downloading: \d+%$/));
      await page.keyboard.press('Escape');
      await gone(details);

      // The queue on the downloads screen pauses and resumes it.
      await tabButton(page, 'Downloads').click();
      await page.getByTitle('View active downloads queue').click();
      const queue = page.getByRole('dialog', { name: 'Download Queue' });
      const item = queue.locator('.dl-queue-item').filter({ hasText: SERIES });
      await visible(item.getByText('downloading', { exact: true }));
      await item.getByRole('button', { name: 'Pause', exact: true }).click();
      await visible(item.getByText('paused', { exact: true }));
      await visible(item.getByRole('button', { name: 'Resume', exact: true }));

      media.release(stream);
      await item.getByRole('button', { name: 'Resume', exact: true }).click();
      await fileCompleted(file, media.whole(stream));
      await visible(item.getByText('completed', { exact: true }));
      await queue.getByTitle('Close').click();
      await gone(queue);

      // Offline play (from the title's episode list) hands the stored file to the player.
      const card = page.locator('.dl-card').filter({ hasText: SERIES });
      await card.getByRole('button', { name: 'View Details' }).click();
      const loaded = commandSent(page, 'player_load');
      await page.getByTitle('Downloaded offline (Click to play)').click();
      assert.equal((await loaded).url, file);
      await page.getByTitle('Back (Esc)').click({ force: true });
      await gone(page.locator('.rh-player'));

      // Delete (confirmed) takes the file and the title away.
      await page.getByTitle('Delete all downloaded files for this title').click();
      await visible(page.getByText('No Offline Downloads Found', { exact: true }));
      await eventually(() => assert.ok(!existsSync(file), `${file} is deleted`), { what: 'the file being deleted' });
    });
  });

  it('puts the next downloads in the folder chosen in Settings, from the details and from a URL', { timeout: TEST_TIMEOUT }, async (t) => {
    const folder = path.join(program.home, 'Chosen Folder');
    await withPage(browser, program, t.name, async (page) => {
      page.on('dialog', (dialog) => void dialog.accept());
      await tabButton(page, 'Settings').click();
      await page.getByPlaceholder('e.g. ~/Downloads/Reelharbour').fill(folder);

      const details = await openDetails(page, { query: 'Moonlit', provider: PROVIDER, title: SERIES });
      const started = commandSent(page, 'start_download');
      await episodeDownloadButton(details, '2. Low Tide').click();
      assert.equal((await started).request.custom_download_path, folder);
      await fileCompleted(episodeFile(folder, 1, 2, 'Low Tide'), media.whole('moonlit-2'));
      await page.keyboard.press('Escape');
      await gone(details);

      // The downloads screen measures the chosen folder, and the URL dialog downloads into it.
      const measured = commandSent(page, 'get_storage_disk_info');
      await tabButton(page, 'Downloads').click();
      assert.equal((await measured).downloadPath, folder);
      await page.getByTitle('Download direct video link or M3U8 stream').click();
      const form = page.getByRole('dialog', { name: 'Download Stream / URL' });
      await form.getByLabel('Stream / Video URL').fill(`${site.url}/files/harbour-clip.mp4`);
      await form.getByLabel('Media Title').fill('Harbour Clip');
      await form.getByLabel('Media Type').selectOption('Movie');
      await form.getByRole('button', { name: 'Start Download' }).click();
      const clip = path.join(folder, 'Movies', 'Harbour Clip', 'Harbour Clip.mp4');
      await eventually(
        async () => {
          assert.ok(existsSync(clip), `${clip} exists`);
          assert.ok((await readFile(clip)).equals(media.file('harbour-clip')), 'the whole file arrived');
        },
        { timeoutMs: SLOW, what: `the URL download finishing as ${clip}` },
      );
      assert.ok(!existsSync(path.join(program.home, 'Downloads', 'Reelharbour', 'Movies')), 'nothing went to the default folder');
    });
  });
});
