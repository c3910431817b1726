// Ways to find the front-end's parts by role and visible text, shared by the test files.

import assert from 'node:assert/strict';

import { eventually } from './program.mjs';

// The first show of a screen may wait for the engine, a scrape and a lazily loaded chunk.
export const SLOW = 60_000;

export const visible = (locator, timeout = SLOW) => locator.first().waitFor({ state: 'visible', timeout });
export const gone = (locator, timeout = SLOW) => locator.first().waitFor({ state: 'hidden', timeout });

export function sidebar(page) {
  return page.getByRole('navigation').filter({ has: page.getByRole('button', { name: 'Board', exact: true }) });
}

/** A side-bar tab by its label (a badge, such as the downloads count, may come before it). */
export function tabButton(page, label) {
  return sidebar(page).getByRole('button', { name: new RegExp(`(^|\\s)${label}$`) });
}

/** A shelf: the nearest section around the heading that carries its title. */
export function shelf(scope, title) {
  return scope.getByRole('heading', { name: title, exact: true }).locator('xpath=ancestor::section[1]');
}

/** Searches from the header and opens the details of the result `title` of `provider`. */
export async function openDetails(page, { query, provider, title }) {
  const box = page.getByRole('textbox', { name: 'Search or paste link' });
  await box.fill(query);
  await box.press('Enter');
  const results = shelf(page, provider);
  await visible(results.getByText(title, { exact: true }));
  await results.getByText(title, { exact: true }).first().click();
  const dialog = page.getByRole('dialog', { name: title });
  await visible(dialog.getByRole('heading', { name: title, exact: true, level: 1 }));
  return dialog;
}

/** Waits until a command has been sent over the bridge with arguments that `match`; resolves with them. */
export function commandSent(page, command, match = () => true) {
  return page
    .waitForRequest(
      (req) => {
        if (!req.url().includes(`/invoke/${command}`)) return false;
        try {
          return match(JSON.parse(req.postData() ?? '{}'));
        } catch {
          return false;
        }
      },
      { timeout: SLOW },
    )
    .then((req) => JSON.parse(req.postData() ?? '{}'));
}

/** Waits until the engine lists (or, with present false, no longer lists) a provider. */
export async function engineListing(program, provider, present = true) {
  await eventually(
    async () => {
      const reply = await program.invoke('get_available_extensions');
      assert.ok(reply.ok, `get_available_extensions failed: ${reply.error}`);
      // The list answers at once with package-only entries while the engine starts; an entry
      // the engine serves carries the id made from its provider name.
      const engineId = provider.toLowerCase().replaceAll(' ', '_');
      const listed = reply.value.map((e) => `${e.name} (${e.id})`);
      const served = reply.value.some((e) => e.name === provider && e.id === engineId);
      const named = reply.value.some((e) => e.name === provider);
      assert.equal(present ? served : named, present, `listed: ${JSON.stringify(listed)}`);
    },
    { timeoutMs: 120_000, what: `the engine ${present ? '' : 'no longer '}listing "${provider}"` },
  );
}

/**
 * Waits, before a file's tests open a page, until the just-started program's engine lists the
 * provider, so that every test starts from the same state; a failure carries the program's output.
 */
export async function programListing(program, provider) {
  await engineListing(program, provider).catch((e) => {
    e.message += `\n--- program output ---\n${program.log()}`;
    throw e;
  });
}
