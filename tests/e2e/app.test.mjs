// The whole program as a user meets it: the real back end in headless bridge mode, the real
// engine with the declarative sample provider ("Sample Site") reading the sample web site on
// loopback, and the embedded front-end in Debian's Chromium. Everything is found by role and
// visible text; waits are Playwright's own or polling with generous time-outs.

import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { launchBrowser, withPage } from './support/browser.mjs';
import { eventually, REPO_ROOT, startProgram } from './support/program.mjs';
import { serveSampleSite } from './support/site.mjs';
import { programListing } from './support/ui.mjs';

const PROVIDER = 'Sample Site';
const SERIES = 'Moonlit Harbour';
const MOVIE = 'Paper Lanterns & Ink';
// The first show of a screen may wait for the engine, a scrape and a lazily loaded chunk.
const SLOW = 60_000;
const TEST_TIMEOUT = 480_000;  // a last resort: each step waits on its own state with its own bound

let site;
let program;
let browser;

before(async () => {
  site = await serveSampleSite(path.join(REPO_ROOT, 'engine', 'samples', 'site'));
  program = await startProgram({ packages: ['sample-site'], siteUrl: site.url });
  // The page is opened once the engine lists the sample provider, so that every test starts
  // from the same state (the start-up race between page and engine is not what these test).
  await programListing(program, PROVIDER);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close().catch(() => {});
  await program?.stop();
  await site?.close();
});

function sidebar(page) {
  return page.getByRole('navigation').filter({ has: page.getByRole('button', { name: 'Board', exact: true }) });
}

function tabButton(page, label) {
  return sidebar(page).getByRole('button', { name: label, exact: true });
}

/** A shelf: the nearest section around the heading that carries its title. */
function shelf(scope, title) {
  return scope.getByRole('heading', { name: title, exact: true }).locator('xpath=ancestor::section[1]');
}

async function expectActiveTab(page, label) {
  await eventually(
    async () => {
      const current = [];
      for (const button of await sidebar(page).getByRole('button').all()) {
        if ((await button.getAttribute('aria-current')) === 'page') current.push((await button.innerText()).trim());
      }
      assert.deepEqual(current, [label]);
    },
    { what: `"${label}" being the only active tab` },
  );
}

const visible = (locator, timeout = SLOW) => locator.first().waitFor({ state: 'visible', timeout });
const gone = (locator, timeout = SLOW) => locator.first().waitFor({ state: 'hidden', timeout });

describe('Reelharbour in Chromium', () => {
  it('side bar lists the seven tabs in order and each one shows its own screen', { timeout: TEST_TIMEOUT }, async (t) => {
    await withPage(browser, program, t.name, async (page) => {
      const labels = ['Board', 'Search', 'Discover', 'Library', 'Downloads', 'Addons', 'Settings'];
      const tops = [];
      for (const label of labels) {
        const button = tabButton(page, label);
        await visible(button);
        tops.push((await button.boundingBox()).y);
      }
      assert.deepEqual([...tops].sort((a, b) => a - b), tops, `tabs top to bottom: ${labels.join(', ')}`);
      await expectActiveTab(page, 'Board');

      // Each tab and a mark of its screen; the board's mark is one of the sample provider's shelves.
      const screens = [
        ['Search', page.getByRole('heading', { name: 'Search & Explore', exact: true })],
        ['Discover', page.getByRole('heading', { name: 'Discover Media', exact: true })],
        ['Library', page.getByText('Your Watchlist is empty', { exact: true })],
        ['Downloads', page.getByText('No Offline Downloads Found', { exact: true })],
        ['Addons', page.getByText('Sideload .RH3', { exact: true })],
        ['Settings', page.getByRole('heading', { name: 'Backup & Updates', exact: true })],
        ['Board', page.getByRole('heading', { name: 'Latest', exact: true })],
      ];
      let previous = null;
      for (const [label, mark] of screens) {
        await tabButton(page, label).click();
        await expectActiveTab(page, label);
        await visible(mark);
        // The screen of the tab left behind is gone.
        if (previous) await gone(previous);
        previous = mark;
      }

      // Discover shows the board's titles as one grid.
      await tabButton(page, 'Discover').click();
      await visible(page.getByText(SERIES, { exact: true }));
      await visible(page.getByText(MOVIE, { exact: true }));
    });
  });

  it("board shows the sample provider's shelves with the titles of the sample site", { timeout: TEST_TIMEOUT }, async (t) => {
    await withPage(browser, program, t.name, async (page) => {
      // The extension selector has chosen the only provider.
      await visible(page.getByRole('banner').getByText(PROVIDER, { exact: true }));

      const latest = shelf(page, 'Latest');
      await visible(latest.getByText(SERIES, { exact: true }));
      await visible(latest.getByText(MOVIE, { exact: true }));

      const popular = shelf(page, 'Popular');
      await visible(popular.getByText(MOVIE, { exact: true }));
      assert.equal(await popular.getByText(SERIES, { exact: true }).count(), 0, `"${SERIES}" is not on Popular`);
    });
  });

  it('Enter in the header search box shows the sample provider results on the search tab', { timeout: TEST_TIMEOUT }, async (t) => {
    await withPage(browser, program, t.name, async (page) => {
      await expectActiveTab(page, 'Board');
      const box = page.getByRole('textbox', { name: 'Search or paste link' });
      await box.fill('Moonlit');
      await box.press('Enter');

      await expectActiveTab(page, 'Search');
      await visible(page.getByRole('heading', { name: 'Results for "Moonlit"', exact: true }));
      const results = shelf(page, PROVIDER);
      await visible(results.getByText(SERIES, { exact: true }));
      await visible(results.getByText(MOVIE, { exact: true }));
      // The sample site's third entry has neither name nor link and is dropped.
      await visible(page.getByText('Found 2 titles across 1 provider', { exact: true }));
    });
  });

  it('opening a search result shows its details: episodes of a series, the play action of a movie', { timeout: TEST_TIMEOUT }, async (t) => {
    await withPage(browser, program, t.name, async (page) => {
      const box = page.getByRole('textbox', { name: 'Search or paste link' });
      await box.fill('harbour');
      await box.press('Enter');
      const results = shelf(page, PROVIDER);
      await visible(results.getByText(SERIES, { exact: true }));

      await results.getByText(SERIES, { exact: true }).first().click();
      const series = page.getByRole('dialog', { name: SERIES });
      await visible(series.getByRole('heading', { name: SERIES, exact: true, level: 1 }));
      await visible(series.getByText("A lighthouse keeper's daughter charts the tides.", { exact: true }));
      await visible(series.getByText('2 Episodes', { exact: true }));
      await visible(series.getByText('Season 1', { exact: true }));
      await visible(series.getByText('1. The Keeper', { exact: true }));
      await visible(series.getByText('2. Low Tide', { exact: true }));
      await visible(series.getByRole('button', { name: 'Play S1:E1' }));

      // Escape closes the details and the results are still there.
      await page.keyboard.press('Escape');
      await gone(series);
      await visible(results.getByText(MOVIE, { exact: true }));

      await results.getByText(MOVIE, { exact: true }).first().click();
      const movie = page.getByRole('dialog', { name: MOVIE });
      await visible(movie.getByRole('heading', { name: MOVIE, exact: true, level: 1 }));
      // Text outside ASCII arrives intact from the scraped page.
      await visible(movie.getByText('Two calligraphers and one festival night — «ñ», 漢字 and 🎐 included.', { exact: true }));
      await visible(movie.getByRole('button', { name: 'Play Movie' }));
      assert.equal(await movie.getByText('Season 1', { exact: true }).count(), 0, 'a movie shows no seasons');
    });
  });
});
