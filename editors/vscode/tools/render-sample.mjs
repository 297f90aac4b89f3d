// Renders a page and a layout of the example site, highlighted by the extension's grammars in colours
// like VS Code's default dark theme, as one HTML file (for the screenshot in docs/guide/editors.md,
// made by render-sample.sh). Run: node tools/render-sample.mjs OUTPUT.html
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { tokenize } from '../tests/tokenize.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const site = path.resolve(here, '..', '..', '..', 'examples', 'site');

// The most specific scope with a style wins; a style names the CSS of a token.
const styles = [
  ['invalid', 'color:#f44747;text-decoration:wavy underline'],
  ['comment', 'color:#6a9955'],
  ['string', 'color:#ce9178'],
  ['support.type.property-name', 'color:#9cdcfe'],
  ['keyword.control', 'color:#c586c0'],
  ['keyword.operator.trim', 'color:#d7ba7d'],
  ['keyword', 'color:#569cd6'],
  ['constant.numeric', 'color:#b5cea8'],
  ['constant.language', 'color:#569cd6'],
  ['constant.character.escape', 'color:#d7ba7d'],
  ['variable.language', 'color:#569cd6'],
  ['variable', 'color:#9cdcfe'],
  ['entity.name.function', 'color:#dcdcaa'],
  ['support.function', 'color:#dcdcaa'],
  ['entity.name.tag', 'color:#569cd6'],
  ['entity.other.attribute-name', 'color:#9cdcfe'],
  ['punctuation.definition.tag', 'color:#808080'],
  ['markup.heading', 'color:#569cd6;font-weight:bold'],
  ['markup.bold', 'font-weight:bold'],
  ['markup.italic', 'font-style:italic'],
  ['markup.inline.raw', 'color:#ce9178'],
  ['markup.underline.link', 'color:#3794ff;text-decoration:underline'],
  ['punctuation.definition.list', 'color:#6796e6'],
];

function styleOf(scopes) {
  for (const scope of [...scopes].reverse()) {
    const found = styles.find(([name]) => scope === name || scope.startsWith(name + '.'));
    if (found) return found[1];
  }
  return '';
}

const escape = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

async function pane(title, scope, file, lineCount) {
  const text = readFileSync(path.join(site, file), 'utf8').split('\n').slice(0, lineCount).join('\n');
  const { tokens, lines } = await tokenize(scope, text);
  const html = lines.map((_, number) => tokens.filter((t) => t.line === number)
    .map((t) => `<span style="${styleOf(t.scopes)}">${escape(t.text)}</span>`).join('')).join('\n');
  return `<section><h2>${escape(title)}</h2><pre>${html}</pre></section>`;
}

const page = await pane('posts/pellum-tour.epellum', 'text.epellum', 'posts/pellum-tour.epellum', 22);
const layout = await pane('layouts/post.layout', 'text.html.layout', 'layouts/post.layout', 34);
writeFileSync(process.argv[2], `<!DOCTYPE html><meta charset="utf-8"><style>
body { margin: 0; background: #1e1e1e; color: #d4d4d4; display: flex; gap: 24px; padding: 16px; }
section { flex: 1; min-width: 0; } h2 { font: 13px sans-serif; color: #999; margin: 0 0 8px; }
pre { font: 12px/1.45 "DejaVu Sans Mono", monospace; margin: 0; white-space: pre-wrap; }
</style>${page}${layout}`);
