// The live reload of tarnel-serve as a writer sees it: a page open in headless Chromium shows an edit of
// its file by itself, shows the build's error when the project breaks, and the page again once it is
// repaired; an edit that does not change the page leaves it alone; an edited style sheet is swapped in
// place without a reload, an edited image the page shows reloads it once, and so does a change of the
// configuration.
//
//   node serve_check.mjs --origin http://127.0.0.1:PORT --project DIR [--chromium PATH]
//
// DIR is the project tarnel-serve is serving from ORIGIN; this script edits DIR/pages/colophon.epellum,
// DIR/robots.txt, DIR/static/css/site.css, DIR/static/img/logo.svg and DIR/config.vkd, and puts back
// what it changed. Whether a page was left alone is told without waiting for a while: the reload script
// sets window.__tarnelGeneration to the state it is in step with, so once it reaches the generation
// /__tarnel/sync reported, every reload that state asked for has begun. Exit status 0 when every step
// passes, 1 otherwise.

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

// Waits until the document in `page` is in step with generation `generation` of the server, and its
// load event has fired.
async function inStep(page, generation) {
  await page.waitForFunction((wanted) => (window.__tarnelGeneration ?? -1) >= wanted, generation, { timeout: WAIT_MS });
  await page.waitForLoadState('load');
}

async function step(name, action) {
  try {
    const note = await action();
    console.log(`ok   ${name}${note ? ` (${note})` : ''}`);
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
  const styleFile = path.join(options.project, 'static', 'css', 'site.css');
  const style = await readFile(styleFile, 'utf8');
  const logoFile = path.join(options.project, 'static', 'img', 'logo.svg');
  const logo = await readFile(logoFile, 'utf8');
  const configFile = path.join(options.project, 'config.vkd');
  const config = await readFile(configFile, 'utf8');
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
        // The script's event stream is open once the server has told it the state it is in step with.
        await inStep(page, 0);
      });

      passed &&= await step('an edit of the page file shows without a reload by hand', async () => {
        const marker = `Written while the page was open ${Date.now()}`;
        await writeFile(file, `${original}\n${marker}\n`);
        await page.waitForFunction((text) => document.body.innerText.includes(text), marker, { timeout: WAIT_MS });
        // The text shows before the reloaded document's load event; the next step counts loads from here.
        await page.waitForLoadState('load');
      });

      // Runs `edit`, waits for the server to take it in and for the page to be in step with it; throws
      // unless the page loaded `expected` times meanwhile (and, without a load, kept its document).
      const loadsAfter = async (edit, expected) => {
        await page.evaluate(() => { window.tarnelStillHere = true; });
        const before = loads;
        await edit();
        const { generation } = await settled(options.origin);
        await inStep(page, generation);
        const still = await page.evaluate(() => window.tarnelStillHere === true);
        if (loads - before !== expected || still !== (expected === 0)) {
          throw new Error(`${loads - before} loads (${still ? 'same document' : 'new document'}), expected ${expected}`);
        }
      };

      passed &&= await step('an edit that leaves the page as it is does not reload it', () =>
        loadsAfter(() => writeFile(path.join(options.project, 'robots.txt'), `User-agent: *\nDisallow: /drafts/${Date.now()}\n`), 0));

      passed &&= await step('an edited style sheet is swapped in place, without a reload', async () => {
        // From the save to the new rule applied, timed in the page: the old link goes once the new one
        // is in, and the style is read at that moment.
        const timings = [];
        for (let round = 1; round <= 10; round += 1) {
          const watched = page.evaluate((value) => new Promise((resolve) => {
            const observer = new MutationObserver(() => {
              const applied = getComputedStyle(document.documentElement).getPropertyValue('--tarnel-check').trim();
              if (applied === value) {
                observer.disconnect();
                resolve(Date.now());
              }
            });
            observer.observe(document.head, { childList: true });
          }), `"${round}"`);
          let saved = 0;
          await loadsAfter(async () => {
            saved = Date.now();
            await writeFile(styleFile, `${style}\nhtml { --tarnel-check: "${round}"; }\n`);
            timings.push((await watched) - saved);
          }, 0);
        }
        const links = await page.$$eval('link[rel="stylesheet"]', (found) => found.length);
        if (links !== 1) throw new Error(`${links} style sheet links after the swaps`);
        timings.sort((a, b) => a - b);
        return `save to style applied: median ${timings[5]} ms, at most ${timings[9]} ms, over 10 edits`;
      });

      passed &&= await step('an edited image the page shows reloads it once', () =>
        loadsAfter(() => writeFile(logoFile, logo.replace('</svg>', `<!-- ${Date.now()} --></svg>`)), 1));

      passed &&= await step('a change of the configuration reloads the page once', () =>
        loadsAfter(async () => {
          const name = `The Gazette ${Date.now()}`;
          await writeFile(configFile, config.replace('The Tarnel Gazette', name));
          await page.waitForFunction((text) => document.body.innerText.includes(text), name, { timeout: WAIT_MS });
        }, 1));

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
    await writeFile(styleFile, style);
    await writeFile(logoFile, logo);
    await writeFile(configFile, config);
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
