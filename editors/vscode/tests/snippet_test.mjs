// The snippets, filled in with their default texts, make a project that tarnel builds, and highlight
// without a token marked invalid. Run: node tests/snippet_test.mjs TARNEL_BINARY SCRATCH_DIR
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { tokenize } from './tokenize.mjs';

const [tarnel, scratch] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));
const failures = [];

// A snippet body as inserted when every placeholder keeps its default text.
export function expand(body) {
  return body.join('\n')
    .replace(/\$\{\d+:([^}]*)\}/g, '$1')
    .replace(/\$\{\d+\}|\$\d+/g, '')
    .replace(/\\\$/g, '$');
}

function snippets(file) {
  return JSON.parse(readFileSync(path.join(here, '..', 'snippets', file), 'utf8'));
}
const page = snippets('epellum.json');
const layout = snippets('layout.json');

// The page with the link and the image in its last paragraph; the layout with the blocks in its body.
const pageText = expand(page['New page'].body).replace('The first paragraph.',
  `See ${expand(page.Link.body)} and ${expand(page.Image.body)}`);
const blocks = ['If', 'For', 'With'].map((name) => expand(layout[name].body)).join('\n');
const layoutText = expand(layout['New layout'].body).replace('    \n  </main>', `${blocks}\n  </main>`);
if (!layoutText.includes('endwith')) failures.push('the blocks did not go into the layout');

const project = path.join(scratch, 'snippet-site');
rmSync(project, { recursive: true, force: true });
mkdirSync(path.join(project, 'layouts'), { recursive: true });
mkdirSync(path.join(project, 'data'), { recursive: true });
writeFileSync(path.join(project, 'config.vkd'), '"dist_dir" >~< "public"\n');
writeFileSync(path.join(project, 'data', 'nav.vkd'), '"items" >~< [ | "name" >~< "Home" | ]\n');
writeFileSync(path.join(project, 'layouts', 'post.layout'), layoutText);
writeFileSync(path.join(project, 'index.epellum'), pageText);

const run = spawnSync(tarnel, ['test', project], { encoding: 'utf8' });
if (run.status !== 0) failures.push(`tarnel test failed on the snippets: ${run.stderr}\n--- page:\n${pageText}\n--- layout:\n${layoutText}`);

for (const [scope, text] of [['text.epellum', pageText], ['text.html.layout', layoutText]]) {
  const { tokens } = await tokenize(scope, text);
  for (const token of tokens.filter((t) => t.scopes.some((s) => s.startsWith('invalid')))) {
    failures.push(`${scope}: ${JSON.stringify(token.text)} in ${JSON.stringify(token.lineText)} is marked invalid`);
  }
}

if (failures.length > 0) {
  console.error(failures.join('\n'));
  process.exit(1);
}
console.log('snippets: the project builds and highlights cleanly');
