// The chosen theme and accent as the Settings screen shows them, in Chromium against the real
// program: what is painted behind the screen follows the theme, and the screen's accent marks
// follow the accent.

import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { withPage } from './support/browser.mjs';
import { eventually } from './support/program.mjs';
import { programSuite } from './support/suite.mjs';
import { tabButton, visible } from './support/ui.mjs';

const TEST_TIMEOUT = 180_000;

const suite = programSuite();

/** The colours painted behind the Settings screen (its nearest ancestor with a background), and its active navigation mark. */
function settingsColours(page) {
  return page.evaluate(() => {
    const screen = document.querySelector('.settings-screen');
    let el = screen;
    let backdrop = '';
    while (el && !backdrop) {
      const style = getComputedStyle(el);
      if (style.backgroundImage !== 'none') backdrop = style.backgroundImage;
      else if (style.backgroundColor !== 'rgba(0, 0, 0, 0)') backdrop = style.backgroundColor;
      el = el.parentElement;
    }
    const mark = getComputedStyle(document.querySelector('.settings-nav-item.active')).boxShadow;
    return { backdrop, mark };
  });
}

describe('themes on the Settings screen', () => {
  it('the backdrop follows the theme, the marks follow the accent, and no two themes look the same', { timeout: TEST_TIMEOUT }, async (t) => {
    await withPage(suite.browser, suite.program, t.name, async (page) => {
      await tabButton(page, 'Settings').click();
      await visible(page.getByText('Pure AMOLED Black', { exact: true }));

      const looks = {};
      for (const theme of ['Lumen Void Dark', 'Pure AMOLED Black', 'Dracula Midnight', 'Lavender Dreams', 'Ocean Cyan Deep', 'Clean Modern Gray']) {
        await page.locator('.settings-theme-card', { hasText: theme }).click();
        await eventually(async () => assert.match(await page.locator('.settings-theme-card.active').innerText(), new RegExp(theme)), { what: `${theme} chosen` });
        looks[theme] = (await settingsColours(page)).backdrop;
      }
      assert.match(looks['Lumen Void Dark'], /rgb\(12, 11, 18\)/);
      assert.match(looks['Pure AMOLED Black'], /rgb\(0, 0, 0\)/);
      assert.equal(new Set(Object.values(looks)).size, 6, `six different backdrops: ${JSON.stringify(looks)}`);

      await page.getByTitle('Fire Red (#ef4444)').click();
      await eventually(async () => assert.match((await settingsColours(page)).mark, /rgb\(239, 68, 68\)/), { what: 'the accent on the active navigation item' });
      // The frame's own accent shades are derived from the chosen accent too.
      const light = await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--lumen-purple-light'));
      assert.match(light, /ef4444/i);
    });
  });
});
