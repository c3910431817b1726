// The start and end of an end-to-end file: the sample site on loopback, the program (with the
// sample packages asked for, once the engine lists the provider) and Chromium, all ended after
// the file's tests.

import path from 'node:path';
import { after, before } from 'node:test';

import { launchBrowser } from './browser.mjs';
import { REPO_ROOT, startProgram } from './program.mjs';
import { serveSampleSite } from './site.mjs';
import { programListing } from './ui.mjs';

/**
 * Registers the file's before and after hooks; the returned object holds `site`, `program` and
 * `browser` once the hooks have run. options: packages (sample packages to install), provider
 * (the provider name to wait for in the engine's listing, when packages are installed).
 */
export function programSuite({ packages = [], provider } = {}) {
  const suite = { site: null, program: null, browser: null };
  before(async () => {
    suite.site = await serveSampleSite(path.join(REPO_ROOT, 'engine', 'samples', 'site'));
    suite.program = await startProgram({ packages, siteUrl: suite.site.url });
    if (provider) await programListing(suite.program, provider);
    suite.browser = await launchBrowser();
  });
  after(async () => {
    await suite.browser?.close().catch(() => {});
    await suite.program?.stop();
    await suite.site?.close();
  });
  return suite;
}
