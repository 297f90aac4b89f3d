// Loads every page of a generated site in headless Chromium, the way a visitor would see it.
//
//   node browser_check.mjs --site DIR --screenshot FILE [--chromium PATH]
//
// DIR is served on 127.0.0.1 by a small static server of this script. Every HTML file below DIR is
// opened; a page fails when it does not answer 200, logs a console error or throws, when one of its
// requests fails, when an image does not decode or a style sheet does not load, or when a link,
// style sheet, script or image it refers to on this site does not answer 200. The front page is
// saved as a screenshot. Exit status 0 when every page passes, 1 otherwise.

import { createServer } from 'node:http';
import { readFile, readdir, stat, mkdir } from 'node:fs/promises';
import path from 'node:path';
import { parseOptions, withChromium } from './chromium.mjs';

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.jpeg': 'image/jpeg',
  '.gif': 'image/gif',
  '.webp': 'image/webp',
  '.ico': 'image/x-icon',
  '.txt': 'text/plain; charset=utf-8',
  '.xml': 'application/xml',
  '.json': 'application/json',
};

async function isDirectory(file) {
  try {
    return (await stat(file)).isDirectory();
  } catch {
    return false;
  }
}

// Serves `root` like an ordinary static host: a directory answers with its index.html, and a directory
// asked for without its trailing slash is redirected to it, so relative links inside it work.
function startServer(root) {
  const server = createServer(async (request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    let relative;
    try {
      relative = decodeURIComponent(url.pathname);
    } catch {
      response.writeHead(400).end('bad request');
      return;
    }
    let file = path.join(root, path.normalize(relative));
    if (file !== root && !file.startsWith(root + path.sep)) {
      response.writeHead(403).end('forbidden');
      return;
    }
    if (await isDirectory(file)) {
      if (!url.pathname.endsWith('/')) {
        response.writeHead(301, { Location: url.pathname + '/' + url.search }).end();
        return;
      }
      file = path.join(file, 'index.html');
    }
    try {
      const body = await readFile(file);
      const type = CONTENT_TYPES[path.extname(file).toLowerCase()] || 'application/octet-stream';
      response.writeHead(200, { 'Content-Type': type, 'Content-Length': body.length }).end(body);
    } catch {
      response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
    }
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

async function htmlFiles(root, below = '') {
  const found = [];
  for (const entry of await readdir(path.join(root, below), { withFileTypes: true })) {
    const relative = path.posix.join(below, entry.name);
    if (entry.isDirectory()) found.push(...(await htmlFiles(root, relative)));
    else if (entry.name.endsWith('.html')) found.push(relative);
  }
  return found.sort();
}

// "index.html" is the directory's own address; other HTML files are asked for by name.
function addressOf(relative) {
  if (relative === 'index.html') return '/';
  if (relative.endsWith('/index.html')) return '/' + relative.slice(0, -'index.html'.length);
  return '/' + relative;
}

// Everything the page refers to, with what the browser made of images and style sheets.
function collectReferences() {
  const references = [];
  const add = (kind, element, attribute) => {
    const value = element.getAttribute(attribute);
    if (value !== null) references.push({ kind, raw: value, url: element[attribute] || value });
  };
  for (const element of document.querySelectorAll('a[href], area[href]')) add('link', element, 'href');
  for (const element of document.querySelectorAll('link[href]')) add('link element', element, 'href');
  for (const element of document.querySelectorAll('img[src], script[src], source[src], iframe[src]')) {
    add(element.tagName.toLowerCase(), element, 'src');
  }
  const problems = [];
  for (const image of document.images) {
    if (!image.complete || image.naturalWidth === 0) problems.push(`image ${image.getAttribute('src')} did not load`);
  }
  for (const link of document.querySelectorAll('link[rel~="stylesheet"]')) {
    if (!link.sheet) problems.push(`style sheet ${link.getAttribute('href')} did not load`);
  }
  return { references, problems };
}

async function checkPage(context, origin, address, checkedTargets) {
  const problems = [];
  const page = await context.newPage();
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`script error: ${error.message}`));
  page.on('requestfailed', (request) => {
    problems.push(`request failed: ${request.url()} (${request.failure()?.errorText})`);
  });
  page.on('response', (response) => {
    if (response.status() >= 400) problems.push(`${response.status()} for ${response.url()}`);
  });

  const response = await page.goto(origin + address, { waitUntil: 'load' });
  if (!response) problems.push('no response');
  else if (response.status() !== 200) problems.push(`answered ${response.status()}`);

  const found = await page.evaluate(collectReferences);
  problems.push(...found.problems);
  let references = 0;
  for (const reference of found.references) {
    const target = new URL(reference.url, origin + address);
    if (target.origin !== origin) {
      problems.push(`${reference.kind} ${reference.raw} leaves the site and cannot be checked here`);
      continue;
    }
    target.hash = '';
    references += 1;
    if (!checkedTargets.has(target.href)) {
      const answer = await context.request.get(target.href, { maxRedirects: 5 });
      checkedTargets.set(target.href, answer.status());
    }
    const status = checkedTargets.get(target.href);
    if (status !== 200) problems.push(`${reference.kind} ${reference.raw} answers ${status}`);
  }
  return { page, problems, references };
}

async function main() {
  const options = parseOptions(process.argv.slice(2), ['site', 'screenshot'], ['site', 'screenshot']);
  const root = path.resolve(options.site);
  const pages = await htmlFiles(root);
  if (pages.length === 0) throw new Error(`no HTML file below ${root}`);

  const server = await startServer(root);
  const origin = `http://127.0.0.1:${server.address().port}`;
  let failures = 0;
  try {
    await withChromium(options.chromium, { viewport: { width: 1200, height: 900 } }, async (context) => {
      const checkedTargets = new Map();
      for (const relative of pages) {
        const address = addressOf(relative);
        const { page, problems, references } = await checkPage(context, origin, address, checkedTargets);
        if (address === '/') {
          await mkdir(path.dirname(path.resolve(options.screenshot)), { recursive: true });
          await page.screenshot({ path: options.screenshot, fullPage: true });
        }
        await page.close();
        if (problems.length === 0) {
          console.log(`ok   ${address} (${references} references)`);
        } else {
          failures += 1;
          console.log(`FAIL ${address}`);
          for (const problem of problems) console.log(`     ${problem}`);
        }
      }
    });
  } finally {
    server.close();
  }
  console.log(`${pages.length - failures} of ${pages.length} pages passed`);
  if (!pages.includes('index.html')) {
    console.log('no front page (index.html) to take a screenshot of');
    return 1;
  }
  console.log(`screenshot of the front page: ${options.screenshot}`);
  return failures === 0 ? 0 : 1;
}

main().then(
  (status) => process.exit(status),
  (error) => {
    console.error(error);
    process.exit(1);
  },
);
