// A movie downloaded from its details, against the real program, engine and sample provider in
// Chromium: the download manager files it under Movies/{title}/{title}.{ext}, and the screens
// call it a movie. Whether the file itself arrives is not what this checks (the sample movie's
// link is a DASH manifest), only where the download is filed and how it is named.

import assert from 'node:assert/strict';
import path from 'node:path';
import { describe, it } from 'node:test';

import { withPage } from './support/browser.mjs';
import { eventually } from './support/program.mjs';
import { programSuite } from './support/suite.mjs';
import { commandSent, gone, openDetails, tabButton, visible } from './support/ui.mjs';

const PROVIDER = 'Sample Site';
const MOVIE = 'Paper Lanterns & Ink';
const TEST_TIMEOUT = 240_000;

const suite = programSuite({ packages: ['sample-site'], provider: PROVIDER });

describe('a movie download', () => {
  it('is filed under Movies by its title and shown as a movie', { timeout: TEST_TIMEOUT }, async (t) => {
    await withPage(suite.browser, suite.program, t.name, async (page) => {
      page.on('dialog', (dialog) => void dialog.accept());
      const details = await openDetails(page, { query: 'Paper', provider: PROVIDER, title: MOVIE });
      const started = commandSent(page, 'start_download');
      await details.getByTitle('Download for offline viewing', { exact: true }).click();
      const { request } = await started;
      assert.equal(request.tv_type, 'Movie');

      const expected = path.join(suite.program.home, 'Downloads', 'Reelharbour', 'Movies', MOVIE, `${MOVIE}.mp4`);
      await eventually(
        async () => {
          const { value: rows } = await suite.program.invoke('get_downloads');
          assert.deepEqual(rows.map((d) => d.file_path), [expected]);
        },
        { what: 'the download being recorded' },
      );
      await page.keyboard.press('Escape');
      await gone(details);

      await tabButton(page, 'Downloads').click();
      const card = page.locator('.dl-card').filter({ hasText: MOVIE });
      await visible(card.getByText('Movie', { exact: true }));
      await card.getByRole('button', { name: 'View Details' }).click();
      await visible(page.getByText('Movie Downloaded', { exact: true }));
      const view = page.locator('.dl-title-view');
      assert.doesNotMatch(await view.innerText(), /Episode|S1:E1|Season/);
    });
  });
});
