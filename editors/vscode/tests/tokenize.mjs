// Tokenizes text with the extension's grammars through the same TextMate engine that VS Code uses.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { grammars as publishedGrammars } from 'tm-grammars';

const require = createRequire(import.meta.url);
const textmate = require('vscode-textmate');
const oniguruma = require('vscode-oniguruma');

const here = path.dirname(fileURLToPath(import.meta.url));
const syntaxes = path.join(here, '..', 'syntaxes');

// Ours, and the grammars that VS Code brings and layouts build on (HTML, with the CSS and JavaScript
// inside it) from the same sources as VS Code's.
const grammarFiles = {
  'source.vkd': 'vkd.tmLanguage.json',
  'text.pellum': 'pellum.tmLanguage.json',
  'text.epellum': 'epellum.tmLanguage.json',
  'text.html.layout': 'layout.tmLanguage.json',
};
const published = new Map(publishedGrammars.map((g) => [g.scopeName, g.name]));

// Two registries: one with the HTML grammar, and one where an empty grammar stands in for it, so that
// only the layout's own rules are on the rule stack.
const registries = new Map();
const emptyHtml = { scopeName: 'text.html.basic', patterns: [] };

async function makeRegistry(withHtml) {
  const wasm = readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm'));
  if (registries.size === 0) {
    await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
  }
  return new textmate.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
      createOnigString: (text) => new oniguruma.OnigString(text),
    }),
    loadGrammar: async (scopeName) => {
      if (!withHtml && scopeName === emptyHtml.scopeName) return emptyHtml;
      const file = grammarFiles[scopeName];
      const name = published.get(scopeName);
      if (!file && !name) return null;
      const full = file ? path.join(syntaxes, file) : require.resolve(`tm-grammars/grammars/${name}.json`);
      return textmate.parseRawGrammar(readFileSync(full, 'utf8'), full);
    },
  });
}

/// The tokens of every line of `text`, each {line, text, start, end, scopes}, and the rule state after
/// each line, carried from line to line as an editor does. `withHtml: false` leaves HTML plain text.
export async function tokenize(scopeName, text, { withHtml = true } = {}) {
  if (!registries.has(withHtml)) registries.set(withHtml, await makeRegistry(withHtml));
  const grammar = await registries.get(withHtml).loadGrammar(scopeName);
  if (!grammar) throw new Error(`no grammar for ${scopeName}`);
  const lines = text.split('\n');
  if (lines.length > 1 && lines.at(-1) === '') lines.pop();
  const result = [];
  let state = textmate.INITIAL;
  const states = [];
  lines.forEach((line, index) => {
    const { tokens, ruleStack } = grammar.tokenizeLine(line, state);
    state = ruleStack;
    states.push(ruleStack);
    for (const token of tokens) {
      result.push({
        line: index,
        lineText: line,
        text: line.slice(token.startIndex, token.endIndex),
        start: token.startIndex,
        end: token.endIndex,
        scopes: token.scopes,
      });
    }
  });
  return { tokens: result, lines, states };
}

export const scopeForExtension = { '.vkd': 'source.vkd', '.epellum': 'text.epellum', '.layout': 'text.html.layout' };
