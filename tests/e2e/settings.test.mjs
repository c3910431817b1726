// The Settings screen as a user meets it, in Chromium against the real program: the section
// highlighted on opening is the one shown, and a success notice leaves every control where it was.

import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { withPage } from './support/browser.mjs';
import { programSuite } from './support/suite.mjs';
import { gone, tabButton, visible } from './support/ui.mjs';

const TEST_TIMEOUT = 180_000;

const suite = programSuite();

/** The page positions of the buttons of the General section, by hover title. */
function generalButtonBoxes(page) {
  return page.evaluate(() =>
    Object.fromEntries(
      [...document.querySelectorAll('#settings-section-general button[title]')].map((b) => {
        const r = b.getBoundingClientRect();
        return [b.title, [Math.round(r.left), Math.round(r.top)]];
      }),
    ),
  );
}

describe('the Settings screen', () => {
  it('opens with General highlighted, and a notice moves no control', { timeout: TEST_TIMEOUT }, async (t) => {
    await withPage(suite.browser, suite.program, t.name, async (page) => {
      await tabButton(page, 'Settings').click();
      const general = page.locator('#settings-section-general');
      await visible(general.getByRole('button', { name: 'Refresh' }));
      assert.deepEqual(await page.locator('.settings-nav-item.active').allInnerTexts(), ['General']);

      const reset = general.getByTitle('Reset download path to default');
      const before = await generalButtonBoxes(page);
      assert.ok(Object.keys(before).length >= 3, `the General section's buttons: ${JSON.stringify(before)}`);
      await reset.click();
      const notice = page.getByRole('status').filter({ hasText: 'Download directory reset to default (Downloads/Reelharbour)' });
      await visible(notice);
      assert.deepEqual(await generalButtonBoxes(page), before, 'the buttons stay where they were while the notice shows');
      // Nor does it cover the button just pressed: the point under the pointer is still the button.
      assert.ok(
        await reset.evaluate((b) => {
          const r = b.getBoundingClientRect();
          return b.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));
        }),
        'the pressed button is not covered by the notice',
      );
      await gone(notice);
      assert.deepEqual(await generalButtonBoxes(page), before);
    });
  });
});
