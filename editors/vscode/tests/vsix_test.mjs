// The packed extension holds everything its manifest points to, the language client it runs and none of
// the development packages, and carries the program's version.
// Run: node tests/vsix_test.mjs FILE.vsix VERSION
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const [file, version] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));
const manifest = JSON.parse(readFileSync(path.join(here, '..', 'package.json'), 'utf8'));
const { contributes } = manifest;

// Names in a zip archive are stored as plain bytes in its directory, whatever the compression.
const wanted = [
  manifest.main,
  ...contributes.languages.map((language) => language.configuration),
  ...contributes.grammars.map((grammar) => grammar.path),
  ...contributes.snippets.map((snippet) => snippet.path),
].map((entry) => `extension/${path.posix.normalize(entry)}`);
if (manifest.version !== version) {
  console.error(`the extension's version is ${manifest.version}, the program's ${version}`);
  process.exit(1);
}
// The language client and what it needs go along; the development packages do not.
wanted.push('extension/node_modules/vscode-languageclient/node.js', 'extension/node_modules/vscode-jsonrpc/package.json');
const archive = readFileSync(file);
const absent = wanted.filter((name) => !archive.includes(Buffer.from(name)));
const unwanted = ['extension/node_modules/vscode-textmate/', 'extension/node_modules/@vscode/vsce/', 'extension/tests/']
  .filter((name) => archive.includes(Buffer.from(name)));
if (absent.length > 0 || unwanted.length > 0) {
  for (const name of absent) console.error(`${file} lacks ${name}`);
  for (const name of unwanted) console.error(`${file} holds ${name}`);
  process.exit(1);
}
console.log(`${file}: ${wanted.length} files of the manifest present`);
