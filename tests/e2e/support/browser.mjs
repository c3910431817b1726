// Debian's Chromium driven by playwright-core (never a downloaded browser), headless, with the
// flags that keep it off the network on this machine's closed network.

import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { chromium } from 'playwright-core';

import { buildDir } from './program.mjs';

export const CHROMIUM = process.env.RH_E2E_CHROMIUM || '/usr/bin/chromium';

export function launchBrowser() {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

function safeName(text) {
  return text.replace(/[^A-Za-z0-9._-]+/g, '-').slice(0, 80);
}

/**
 * Runs `body(page)` on a fresh page (own context, so no local storage is shared between tests)
 * opened at `url`. On failure the page's console output, a screenshot and the program's output
 * are kept under {build}/e2e-artifacts and named in the error.
 */
export async function withPage(browser, program, testName, body) {
  const context = await browser.newContext({ viewport: { width: 1600, height: 1000 } });
  const page = await context.newPage();
  const consoleLines = [];
  page.on('console', (msg) => consoleLines.push(`[${msg.type()}] ${msg.text()}`));
  page.on('pageerror', (err) => consoleLines.push(`[pageerror] ${err.stack || err.message}`));
  page.on('requestfailed', (req) => consoleLines.push(`[requestfailed] ${req.url()} ${req.failure()?.errorText ?? ''}`));
  try {
    await page.goto(program.pageUrl);
    await body(page);
  } catch (e) {
    const dir = path.join(buildDir(), 'e2e-artifacts');
    const stem = path.join(dir, safeName(testName));
    try {
      await mkdir(dir, { recursive: true });
      await page.screenshot({ path: `${stem}.png`, fullPage: true });
      await writeFile(`${stem}.console.txt`, consoleLines.join('\n') + '\n');
      await writeFile(`${stem}.program.txt`, program.log());
      e.message += `\n(artifacts: ${stem}.png, .console.txt, .program.txt)`;
    } catch (saveError) {
      e.message += `\n(could not save artifacts: ${saveError.message})`;
    }
    throw e;
  } finally {
    await context.close();
  }
}
