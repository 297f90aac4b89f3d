// The live reload of tarnel-serve as a writer sees it: a page open in headless Chromium shows an edit of
// its file by itself, shows the build's error when the project breaks, and the page again once it is
// repaired; an edit that does not change the page leaves it alone.
//
//   node serve_check.mjs --origin http://127.0.0.1:PORT --project DIR [--chromium PATH]
//
// DIR is the project tarnel-serve is serving from ORIGIN; this script edits DIR/pages/colophon.epellum.
// Exit status 0 when every step passes, 1 otherwise.

import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { parseOptions, withChromium } from './chromium.mjs';

const WAIT_MS = 20000;

// What the server says once it has taken in every change made so far.
async function settled(origin) {
  const response = await fetch(`${origin}/__tarnel/sync`);
  if (response.status !== 200) throw new Error(`/__tarnel/sync answered ${response.status}`);
  return response.json();
}

async function step(name, action) {
  try {
    await action();
    console.log(`ok   ${name}`);
    return true;
  } catch (error) {
    console.log(`FAIL ${name}\n     ${error.message.split('\n').join('\n     ')}`);
    return false;
  }
}

async function main() {
  const options = parseOptions(process.argv.slice(2), ['origin', 'project'], ['origin', 'project']);
  const file = path.join(options.project, 'pages', 'colophon.epellum');
  const original = await readFile(file, 'utf8');
  let passed = true;
  try {
    await withChromium(options.chromium, {}, async (context) => {
      const page = await context.newPage();
      const problems = [];
      page.on('pageerror', (error) => problems.push(`script error: ${error.message}`));
      let loads = 0;
      page.on('load', () => { loads += 1; });
      const address = `${options.origin}/pages/colophon`;

      passed &&= await step('the page loads with the reload script', async () => {
        await settled(options.origin);  // the first build is done
        const response = await page.goto(address, { waitUntil: 'load' });
        if (response.status() !== 200) throw new Error(`answered ${response.status()}`);
        const scripts = await page.$$eval('script[src="/__tarnel/reload.js"]', (found) => found.length);
        if (scripts !== 1) throw new Error(`${scripts} reload scripts on the page`);
        // Give the script time to open its event stream before the first edit.
        await page.waitForTimeout(500);
      });

      passed &&= await step('an edit of the page file shows without a reload by hand', async () => {
        const marker = `Written while the page was open ${Date.now()}`;
        await writeFile(file, `${original}\n${marker}\n`);
        await page.waitForFunction((text) => document.body.innerText.includes(text), marker, { timeout: WAIT_MS });
        // The text shows before the reloaded document's load event; the next step counts loads from here.
        await page.waitForLoadState('load');
      });

      passed &&= await step('an edit that leaves the page as it is does not reload it', async () => {
        await page.evaluate(() => { window.tarnelStillHere = true; });
        const before = loads;
        await writeFile(path.join(options.project, 'robots.txt'), `User-agent: *\nDisallow: /drafts/${Date.now()}\n`);
        await settled(options.origin);
        await page.waitForTimeout(1500);
        const still = await page.evaluate(() => window.tarnelStillHere === true);
        if (!still || loads !== before) {
          throw new Error(`the page reloaded though its bytes did not change (${still ? 'same document' : 'new document'}, ${loads - before} loads)`);
        }
      });

      passed &&= await step('a broken project shows the build error on the page', async () => {
        await writeFile(file, '"title" >~< "Colophon"\n"description" >~< "no layout"\n(^-^)\nText\n');
        const state = await settled(options.origin);
        if (state.error === null) throw new Error('the server reports no error for a page without a layout');
        await page.waitForFunction(
          (text) => document.querySelector('#tarnel-error')?.textContent === text,
          state.error,
          { timeout: WAIT_MS },
        );
      });

      passed &&= await step('the repaired project shows the page again by itself', async () => {
        const marker = `Repaired ${Date.now()}`;
        await writeFile(file, `${original}\n${marker}\n`);
        await page.waitForFunction(
          (text) => document.body.innerText.includes(text) && !document.querySelector('#tarnel-error'),
          marker,
          { timeout: WAIT_MS },
        );
      });

      passed &&= await step('no script errors on the way', async () => {
        if (problems.length > 0) throw new Error(problems.join('\n'));
      });
    });
  } finally {
    await writeFile(file, original);
  }
  return passed ? 0 : 1;
}

main().then(
  (status) => process.exit(status),
  (error) => {
    console.error(error);
    process.exit(1);
  },
);
