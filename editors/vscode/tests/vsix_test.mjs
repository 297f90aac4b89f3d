// The packed extension holds everything its manifest points to. Run: node tests/vsix_test.mjs FILE.vsix
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const manifest = JSON.parse(readFileSync(path.join(here, '..', 'package.json'), 'utf8'));
const archive = readFileSync(process.argv[2]);
const { contributes } = manifest;

// Names in a zip archive are stored as plain bytes in its directory, whatever the compression.
const wanted = [
  manifest.main,
  ...contributes.languages.map((language) => language.configuration),
  ...contributes.grammars.map((grammar) => grammar.path),
  ...contributes.snippets.map((snippet) => snippet.path),
].map((file) => `extension/${path.posix.normalize(file)}`);
const absent = wanted.filter((name) => !archive.includes(Buffer.from(name)));
const unwanted = ['extension/node_modules/', 'extension/tests/'].filter((name) => archive.includes(Buffer.from(name)));
if (absent.length > 0 || unwanted.length > 0) {
  for (const name of absent) console.error(`${process.argv[2]} lacks ${name}`);
  for (const name of unwanted) console.error(`${process.argv[2]} holds ${name}`);
  process.exit(1);
}
console.log(`${process.argv[2]}: ${wanted.length} files of the manifest present`);
