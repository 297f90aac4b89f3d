// What the browser checks share: their options, and a headless Chromium in a fresh profile.

import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

// The flags every run uses; playwright adds --headless, and --no-sandbox when the sandbox is off, which it
// must be for root only (Chromium refuses to start its sandbox as root).
const CHROMIUM_FLAGS = [
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

/// "--name value" pairs of `argv` for the given names (and --chromium); each of `required` must be there.
export function parseOptions(argv, names, required) {
  const options = { chromium: process.env.CHROMIUM || '/usr/bin/chromium' };
  for (let i = 0; i < argv.length; i += 2) {
    const name = argv[i].replace(/^--/, '');
    if (![...names, 'chromium'].includes(name) || i + 1 >= argv.length) {
      throw new Error(`unknown or incomplete option ${argv[i]}`);
    }
    options[name] = argv[i + 1];
  }
  const absent = required.filter((name) => !options[name]);
  if (absent.length > 0) throw new Error(`${absent.map((name) => `--${name}`).join(' and ')} required`);
  return options;
}

/// Runs `work` with a browser context of a fresh profile, which is removed again afterwards.
export async function withChromium(executablePath, contextOptions, work) {
  const userDataDir = await mkdtemp(path.join(tmpdir(), 'tarnel-chromium-'));
  let context;
  try {
    context = await chromium.launchPersistentContext(userDataDir, {
      executablePath,
      headless: true,
      chromiumSandbox: process.getuid?.() !== 0,
      args: CHROMIUM_FLAGS,
      ...contextOptions,
    });
    return await work(context);
  } finally {
    if (context) await context.close();
    await rm(userDataDir, { recursive: true, force: true });
  }
}
