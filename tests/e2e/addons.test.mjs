// The Addons screen as a user drives it: a plugin repository on loopback offers the sample-site
// package; the program starts with only the Java sample provider installed. Adding the
// repository by its address, installing its package and removing the repository again are
// followed to the header's extension selector.

import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { launchBrowser, withPage } from './support/browser.mjs';
import { buildDir, eventually, REPO_ROOT, startProgram } from './support/program.mjs';
import { serveRepository } from './support/repository.mjs';
import { serveSampleSite } from './support/site.mjs';
import { engineListing, programListing, gone, tabButton, visible } from './support/ui.mjs';

const INSTALLED = 'Sample Java';
const OFFERED = 'Sample Site';
const REPOSITORY = 'Fixture Repository';
const TEST_TIMEOUT = 480_000;  // a last resort: each step waits on its own state with its own bound

let site;
let repository;
let program;
let browser;

before(async () => {
  site = await serveSampleSite(path.join(REPO_ROOT, 'engine', 'samples', 'site'));
  repository = await serveRepository({
    packageFile: path.join(buildDir(), 'engine', 'samples', 'sample-site.rh3'),
    pluginName: OFFERED,
    repositoryName: REPOSITORY,
  });
  program = await startProgram({ packages: ['sample-java'], siteUrl: site.url });
  await programListing(program, INSTALLED);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close().catch(() => {});
  await program?.stop();
  await repository?.close();
  await site?.close();
});

/** The provider names the header's extension selector lists (opens and closes it). */
async function selectorNames(page) {
  const button = page.getByTitle('Select or switch active Reelharbour extension');
  await button.click();
  const menu = page.getByRole('dialog', { name: 'Source Extensions' });
  await visible(menu);
  const names = await menu.locator('.rh-selector-row-name').allInnerTexts();
  await button.click();
  await gone(menu);
  return names.map((n) => n.trim());
}

async function expectSelector(page, name, present) {
  await eventually(
    async () => assert.equal((await selectorNames(page)).includes(name), present, `"${name}" ${present ? '' : 'not '}in the selector`),
    { timeoutMs: 120_000, what: `the selector ${present ? 'listing' : 'no longer listing'} "${name}"` },
  );
}

describe('Addons in Chromium', () => {
  it('adds a repository by its address, installs its package, shows its provider, and removes it; Escape closes the dialogs', { timeout: TEST_TIMEOUT }, async (t) => {
    await withPage(browser, program, t.name, async (page) => {
      page.on('dialog', (dialog) => void dialog.accept());
      await expectSelector(page, INSTALLED, true);
      assert.ok(!(await selectorNames(page)).includes(OFFERED), `"${OFFERED}" is not installed yet`);

      await tabButton(page, 'Addons').click();
      const addButton = page.getByRole('button', { name: 'Add Repository', exact: true }).first();
      const dialog = page.getByRole('dialog').filter({ hasText: 'Add Reelharbour Repository' });
      // Escape closes the dialog, pressed on the page and in its address field.
      await addButton.click();
      await visible(dialog);
      await page.keyboard.press('Escape');
      await gone(dialog);
      await addButton.click();
      await dialog.getByLabel('Repository URL or Shortcode:').fill(repository.feedUrl);
      await dialog.getByLabel('Repository URL or Shortcode:').press('Escape');
      await gone(dialog);

      await addButton.click();
      await dialog.getByLabel('Repository URL or Shortcode:').fill(repository.feedUrl);
      await dialog.getByRole('button', { name: 'Add Repository', exact: true }).click();
      await visible(page.getByText(`Successfully added repository "${REPOSITORY}"`));
      await gone(dialog);

      // Its listing offers the package; installing it makes the engine list the provider.
      await page.getByRole('button', { name: /My Feeds/ }).click();
      const feed = page.locator('.ext-feed-card').filter({ hasText: REPOSITORY });
      await feed.getByRole('button', { name: 'Browse' }).click();
      const card = page.locator('.ext-plugin-card, [class*="plugin-card"]').filter({ hasText: OFFERED }).first();
      // The card opens the extension's detail, which Escape closes.
      await card.getByText(OFFERED, { exact: true }).click();
      const detail = page.getByRole('dialog').filter({ has: page.getByRole('button', { name: 'Install Extension' }) });
      await visible(detail);
      await page.keyboard.press('Escape');
      await gone(detail);
      // One add asked the repository once: its listing came with the add.
      const loads = program.log().split('\n').filter((line) => line.includes('Successfully loaded repository from:'));
      assert.equal(loads.length, 1, `the repository loaded once:\n${loads.join('\n')}`);
      await card.getByRole('button', { name: 'Install', exact: true }).click();
      await visible(page.getByText(`Successfully installed "${OFFERED}" (.rh3)`));
      await engineListing(program, OFFERED);
      await expectSelector(page, OFFERED, true);

      // Removing the repository (confirmed) uninstalls its package with it; as it was the last
      // repository, every package goes (the sideloaded one too), and the selector follows.
      await page.getByRole('button', { name: /My Feeds/ }).click();
      await feed.getByTitle('Delete repository').click();
      await visible(page.getByText(`Removed repository "${REPOSITORY}" and uninstalled its extensions.`));
      await gone(feed);
      await engineListing(program, OFFERED, false);
      await engineListing(program, INSTALLED, false);
      await expectSelector(page, OFFERED, false);
      await expectSelector(page, INSTALLED, false);
    });
  });
});
