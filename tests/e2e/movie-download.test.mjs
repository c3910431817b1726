// The sample site's movie, whose only link is a DASH manifest, against the real program, engine
// and sample provider in Chromium. Its details say it cannot be downloaded and start nothing; a
// manifest handed to the download manager anyway (under its .mpd address, under one without an
// ending, or in a first answer that breaks after 30 bytes), like a page that starts without a
// doctype, fails with its reason, leaves no file, and nothing calls the movie downloaded.

import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { launchBrowser, withPage } from './support/browser.mjs';
import { eventually, REPO_ROOT, startProgram } from './support/program.mjs';
import { serveSampleSite } from './support/site.mjs';
import { gone, openDetails, programListing, SLOW, tabButton, visible } from './support/ui.mjs';

const PROVIDER = 'Sample Site';
const MOVIE = 'Paper Lanterns & Ink';
const TEST_TIMEOUT = 240_000;
const CANNOT =
  'None of the stream links of this source can be downloaded: DASH streams can be played but not saved for offline viewing.';

// The manifest the movie's page links to (/stream/lanterns/manifest.mpd), also served under an
// address without an ending and a content type that says nothing.
const MANIFEST = `<?xml version="1.0" encoding="utf-8"?>
<MPD xmlns="urn:mpeg:dash:schema:mpd:2011" type="static" mediaPresentationDuration="PT1M0S" minBufferTime="PT2S">
  <Period><AdaptationSet mimeType="video/mp4"><Representation id="v1" bandwidth="800000">
    <SegmentTemplate media="v1-$Number$.m4s" initialization="v1-init.mp4" duration="4"/>
  </Representation></AdaptationSet></Period>
</MPD>
`;
const DASH = 'Not a media file: the address serves a DASH manifest, which cannot be downloaded';
const PAGE = '<meta charset="utf-8"><title>Just a moment...</title><script>setTimeout(() => location.reload(), 5000)</script>';
/** What the site serves at each address handed to the download manager, and why it fails. */
const NOT_MEDIA = {
  '/stream/lanterns/manifest.mpd': { type: 'application/dash+xml', body: MANIFEST, error: DASH },
  '/stream/lanterns/manifest': { type: 'application/octet-stream', body: MANIFEST, error: DASH },
  '/stream/lanterns/cut': { type: 'video/mp4', body: MANIFEST, error: DASH, cutFirstAfter: 30 },
  '/stream/lanterns/moment': { type: 'video/mp4', body: PAGE, error: 'Not a media file: the address serves a web page or other markup' },
};
const answered = new Map();

/** Serves `body`, with byte ranges; the first answer at a cut address breaks after that many bytes. */
function serveNotMedia(pathname, req, res) {
  const served = NOT_MEDIA[pathname];
  if (!served) return false;
  const body = Buffer.from(served.body);
  const count = (answered.get(pathname) ?? 0) + 1;
  answered.set(pathname, count);
  const range = /^bytes=(\d+)-$/.exec(req.headers.range ?? '');
  const from = range ? Number(range[1]) : 0;
  if (range && from < body.length) {
    res.writeHead(206, {
      'Content-Type': served.type,
      'Content-Length': body.length - from,
      'Content-Range': `bytes ${from}-${body.length - 1}/${body.length}`,
    });
    res.end(body.subarray(from));
  } else if (served.cutFirstAfter && count === 1) {
    res.writeHead(200, { 'Content-Type': served.type, 'Content-Length': body.length });
    res.write(body.subarray(0, served.cutFirstAfter), () => res.socket.destroy());
  } else {
    res.writeHead(200, { 'Content-Type': served.type, 'Content-Length': body.length }).end(body);
  }
  return true;
}

let site;
let program;
let browser;

before(async () => {
  site = await serveSampleSite(path.join(REPO_ROOT, 'engine', 'samples', 'site'), {
    extra: serveNotMedia,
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

/** Where the download manager files the movie. */
function movieFile() {
  return path.join(program.home, 'Downloads', 'Reelharbour', 'Movies', MOVIE, `${MOVIE}.mp4`);
}

async function downloads() {
  const reply = await program.invoke('get_downloads');
  assert.ok(reply.ok, `get_downloads failed: ${reply.error}`);
  return reply.value;
}

/** The details claim nothing of a saved movie. */
async function claimsNothingSaved(details) {
  const text = await details.innerText();
  assert.doesNotMatch(text, /Movie Downloaded|Offline Ready|Downloaded \(/);
  await visible(details.getByRole('button', { name: 'Play Movie', exact: true }));
}

describe('a movie whose only link is a DASH manifest', () => {
  it('cannot be downloaded from its details, and the user is told so', { timeout: TEST_TIMEOUT }, async (t) => {
    await withPage(browser, program, t.name, async (page) => {
      const alerts = [];
      page.on('dialog', (dialog) => {
        alerts.push(dialog.message());
        void dialog.accept();
      });
      const started = [];
      page.on('request', (req) => {
        if (req.url().includes('/invoke/start_download')) started.push(req.postData());
      });
      const details = await openDetails(page, { query: 'Paper', provider: PROVIDER, title: MOVIE });
      const button = details.getByTitle('Download for offline viewing', { exact: true });
      await button.click();
      await eventually(() => assert.deepEqual(alerts, [CANNOT]), { timeoutMs: SLOW, what: 'the alert' });
      await eventually(async () => assert.equal(await button.innerText(), 'Download'), { timeoutMs: SLOW, what: 'the button ready again' });
      assert.deepEqual(started, []);
      assert.deepEqual(await downloads(), []);
      await claimsNothingSaved(details);
      assert.ok(!existsSync(movieFile()), 'no file was saved');
    });
  });

  it('fails with its reason when the manifest reaches the download manager, leaving no file', { timeout: TEST_TIMEOUT }, async (t) => {
    const file = movieFile();
    for (const [address, { type, error }] of Object.entries(NOT_MEDIA)) {
      // The request the details would send for the movie's link.
      const reply = await program.invoke('start_download', {
        request: { parent_id: 'lanterns', url: site.url + address, source_api: PROVIDER, media_title: MOVIE, tv_type: 'Movie' },
      });
      assert.ok(reply.ok, `start_download failed: ${reply.error}`);
      await eventually(
        async () => {
          const rows = await downloads();
          assert.equal(rows.length, 1);
          assert.equal(rows[0].file_path, file);
          assert.equal(rows[0].url, site.url + address);
          assert.equal(rows[0].status, 'failed', `${address} (${type})`);
          assert.equal(rows[0].error_message, error);
        },
        { timeoutMs: SLOW, what: `the download of ${address} failing` },
      );
      assert.ok(!existsSync(file), `no file is left (${address})`);
      assert.ok(!existsSync(`${file}.part`), `no partial file is left (${address})`);
    }

    await withPage(browser, program, t.name, async (page) => {
      page.on('dialog', (dialog) => void dialog.accept());
      const details = await openDetails(page, { query: 'Paper', provider: PROVIDER, title: MOVIE });
      await claimsNothingSaved(details);
      await page.keyboard.press('Escape');
      await gone(details);

      // The Downloads screen lists it as a movie whose download failed.
      await tabButton(page, 'Downloads').click();
      const card = page.locator('.dl-card').filter({ hasText: MOVIE });
      await visible(card.getByText('Movie', { exact: true }));
      await card.getByRole('button', { name: 'View Details' }).click();
      await visible(page.locator('.dl-row-status.failed'));
      assert.match(await page.locator('.dl-row-status.failed').first().innerText(), /^Failed/);
    });
  });
});
