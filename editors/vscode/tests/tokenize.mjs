// Tokenizes text with the extension's grammars through the same TextMate engine that VS Code uses.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const textmate = require('vscode-textmate');
const oniguruma = require('vscode-oniguruma');

const here = path.dirname(fileURLToPath(import.meta.url));
const syntaxes = path.join(here, '..', 'syntaxes');

// VS Code brings the HTML grammar that layouts build on; here an empty stand-in takes its place, so that
// only the layout tags are under test.
const grammarFiles = {
  'source.vkd': 'vkd.tmLanguage.json',
  'text.pellum': 'pellum.tmLanguage.json',
  'text.epellum': 'epellum.tmLanguage.json',
  'text.html.layout': 'layout.tmLanguage.json',
};
const htmlStandIn = { scopeName: 'text.html.basic', patterns: [] };

let registry;

async function makeRegistry() {
  const wasm = readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm'));
  await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
  return new textmate.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
      createOnigString: (text) => new oniguruma.OnigString(text),
    }),
    loadGrammar: async (scopeName) => {
      if (scopeName === 'text.html.basic') return htmlStandIn;
      const file = grammarFiles[scopeName];
      if (!file) return null;
      const full = path.join(syntaxes, file);
      return textmate.parseRawGrammar(readFileSync(full, 'utf8'), full);
    },
  });
}

/// The tokens of every line of `text`, each {line, text, start, end, scopes}, and the rule state after
/// each line, carried from line to line as an editor does.
export async function tokenize(scopeName, text) {
  registry ??= await makeRegistry();
  const grammar = await registry.loadGrammar(scopeName);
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
