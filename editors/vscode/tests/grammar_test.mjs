// Scopes of the tokens that matter, as a table per language: each case names a fixture line by its text
// and lists pieces of that line with the scope every token of the piece must carry ("!" + scope: none of
// them may carry it); a third entry is text the piece stands after, where the piece occurs more than once. A scope matches itself and every longer scope below it ("invalid" matches
// "invalid.illegal.character.vkd"). Run: node tests/grammar_test.mjs
import { readFileSync, readdirSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { tokenize, scopeForExtension } from './tokenize.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const fixtures = path.join(here, 'fixtures');
const repository = path.resolve(here, '..', '..', '..');

const cases = {
  'sample.vkd': [
    ['# site settings', [['#', 'punctuation.definition.comment.vkd'], ['site settings', 'comment.line.number-sign.vkd']]],
    ['"dist_dir" >~< "public"', [
      ['dist_dir', 'support.type.property-name.vkd'], ['>~<', 'keyword.operator.assignment.vkd'],
      ['public', 'string.quoted.double.vkd'], ['public', '!support.type.property-name']]],
    ['"copy_files" >~< ["static", "robots.txt",]', [
      ['[', 'punctuation.definition.array.begin.vkd'], [',', 'punctuation.separator.array.vkd'],
      [']', 'punctuation.definition.array.end.vkd'], ['robots.txt', 'string.quoted.double.vkd']]],
    ['"draft" >~< false', [['false', 'constant.language.boolean.vkd']]],
    ['"weight" >~< 007', [['007', 'constant.numeric.integer.vkd']]],
    ['"ratio" >~< 12.', [['12.', 'constant.numeric.float.vkd']]],
    // No escapes: the backslash before the quote is text and the quote ends the string.
    ['"path" >~< "C:\\dir\\" "next" >~< 1', [
      ['C:\\dir\\', 'string.quoted.double.vkd'], ['next', 'support.type.property-name.vkd'],
      ['1', 'constant.numeric.integer.vkd']]],
    ['"odd" >~< 1.2.3', [['1.2.3', 'invalid.illegal.number.vkd']]],
    ['"trueish" >~< trueish', [['true', 'constant.language.boolean.vkd', '>~< '], ['ish', 'invalid.illegal.character.vkd', '>~< ']]],
    ['"bad" >~< -1', [['-', 'invalid.illegal.character.vkd'], ['1', 'constant.numeric.integer.vkd']]],
    ['"user_config" >~< |', [['|', 'keyword.other.section.vkd']]],
    ['    "author" >~< "the editors # not a comment"', [['# not a comment', 'string.quoted.double.vkd'], ['#', '!comment']]],
    // A string runs over the line break; the key after it is a key again.
    ['that spans lines" "after" >~< true', [
      ['that spans lines', 'string.quoted.double.vkd'], ['after', 'support.type.property-name.vkd'],
      ['true', 'constant.language.boolean.vkd']]],
    ['    | "name" >~< "a" |,', [['|', 'keyword.other.section.vkd'], [',', 'punctuation.separator.array.vkd']]],
  ],
  'sample.epellum': [
    ['"title" >~< "A tour"', [['title', 'support.type.property-name.vkd'], ['title', 'meta.embedded.block.frontmatter.epellum']]],
    // The separator line ends the front matter even inside an unclosed string.
    ['(^-^)', [['(^-^)', 'keyword.other.separator.epellum'], ['(^-^)', '!string']]],
    ['<3<3 Lines and blocks', [['<3<3', 'punctuation.definition.heading.pellum'],
      ['Lines and blocks', 'markup.heading.pellum'], ['Lines', '!source.vkd']]],
    ['Plain text with a # comment after it', [['# comment after it', 'comment.line.number-sign.pellum'],
      ['Plain text with a ', '!comment']]],
    // VKD-looking text in the body is Pellum: the > of the assignment is a stray markup character.
    ['"title" >~< "VKD-looking text in the body"', [['>', 'invalid.illegal.character.pellum'],
      ['"title"', '!string'], ['"title"', '!source.vkd']]],
    ['Underscores make _bold *italic inside* text_ and *italic _bold_*.', [
      ['_bold', 'markup.bold.pellum'], ['italic inside', 'markup.italic.pellum'], ['italic inside', 'markup.bold.pellum'],
      [' text_', 'markup.bold.pellum'], [' and ', '!markup'], ['*italic _bold_*', 'markup.italic.pellum'],
      ['_bold_', 'markup.bold.pellum']]],
    ['Code: <tarnel build>, a link >(%[Home][back home][/])< and an image >($[Logo][/img/logo.svg])<.', [
      ['<tarnel build>', 'markup.inline.raw.pellum'],
      ['Home', 'string.other.alt.pellum'], ['back home', 'string.other.link.title.pellum'],
      ['/]', 'meta.link.pellum'], ['%', 'keyword.other.link.pellum'], ['$', 'keyword.other.image.pellum'],
      ['Logo', 'string.other.alt.pellum'], ['/img/logo.svg', 'markup.underline.link.image.pellum'],
      ['.', '!invalid']]],
    ['~one item', [['~', 'punctuation.definition.list.begin.pellum'], ['one item', 'markup.list.unnumbered.pellum']]],
    // A tilde inside a text run is text.
    ['~with a tilde~inside the run', [['~inside', '!punctuation.definition.list'], ['~inside', 'markup.list']]],
    // After a markup character a tilde starts a list item.
    ['*x*~y', [['*x*', 'markup.italic.pellum'], ['~', 'punctuation.definition.list.begin.pellum'], ['y', 'markup.list']]],
    ['abc<3def', [['abc', '!markup.heading'], ['<3', 'punctuation.definition.heading.pellum'], ['def', 'markup.heading.pellum']]],
    // A comment inside a heading or a list item fails the build.
    ['<3 T # note', [['# note', 'invalid.illegal.comment.pellum']]],
    ['~x # note', [['# note', 'invalid.illegal.comment.pellum']]],
    ['A <3 in the middle', [['<3', 'punctuation.definition.heading.pellum']]],
    ['Broken [x] and (y) and a lone > and <> here', [
      ['[', 'invalid.illegal'], [']', 'invalid.illegal'], ['(', 'invalid.illegal'], [')', 'invalid.illegal'],
      ['>', 'invalid.illegal'], ['<>', 'invalid.illegal'], ['Broken ', '!invalid']]],
    ['A link cut short >(%[a][b])<', [['>(%', 'invalid.illegal'], ['(%', '!meta.link']]],
  ],
  'sample-page.epellum': [
    ['"title" >~< "Fenced on both sides"', [['title', 'support.type.property-name.vkd']]],
    ['Body text', [['Body text', 'text.pellum'], ['Body text', '!source.vkd'], ['Body', '!invalid']]],
  ],
  'sample.layout': [
    ['{#- A layout. -#}', [['{#', 'punctuation.definition.comment.begin.layout'], ['A layout.', 'comment.block.template.layout'],
      ['-', 'keyword.operator.trim.layout'], ['#}', 'punctuation.definition.comment.end.layout']]],
    ['<title>{ page.data.title } · { site.config.user_config.site_name }</title>', [
      ['{', 'punctuation.definition.tag.begin.layout'], ['page', 'variable.other.layout'], ['.', 'punctuation.accessor.layout'],
      ['title', 'meta.tag.template.value.layout', '{ page.data.'], [' · ', '!meta.tag.template'], ['site_name', 'variable.other.layout']]],
    // Inside an HTML attribute value too; the dash before the brace trims and is no part of the path.
    ['<a href="{ link.url }">{ link.name -}</a>', [['href', 'entity.other.attribute-name.html'],
      ['link.url', 'string.quoted.double.html'], ['link.url', 'meta.tag.template.value.layout'],
      ['name', 'variable.other.layout'], ['-', 'keyword.operator.trim.layout', 'link.name '], ['name -', '!invalid']]],
    ['{{- for link in data.nav.items }}', [['{{', 'punctuation.definition.tag.begin.layout'],
      ['-', 'keyword.operator.trim.layout'], ['for', 'keyword.control.loop.layout'], ['link', 'variable.parameter.layout'],
      [' in ', 'meta.tag.template.block.layout'], ['in', 'keyword.operator.in.layout', 'for link '], ['items', 'variable.other.layout']]],
    ['{{ if not @first }}, {{ else }}{{ endif }}', [['if', 'keyword.control.conditional.layout'],
      ['not', 'keyword.operator.logical.not.layout'], ['@first', 'variable.language.layout'],
      ['else', 'keyword.control.layout'], ['endif', 'keyword.control.layout'], [', ', '!meta.tag']]],
    ['{{ with page.data.user_config as extra -}}', [['with', 'keyword.control.with.layout'],
      ['user_config', 'variable.other.layout'], ['as', 'keyword.operator.as.layout'], ['extra', 'variable.parameter.layout'],
      ['-', 'keyword.operator.trim.layout', 'as extra ']]],
    ['{{ call people/about with data.team.items.0 }}', [['call', 'keyword.control.call.layout'],
      ['people/about', 'entity.name.function.template.layout'], ['with', 'keyword.operator.with.layout'],
      ['0', 'constant.numeric.index.layout']]],
    ['{ page.content | unescaped } { page.content | shout }', [['|', 'keyword.operator.pipe.layout'],
      ['unescaped', 'support.function.formatter.layout'], ['shout', 'invalid.illegal.formatter.layout']]],
    // An escaped brace is text; after "\{" the next brace opens a value tag.
    ['\\{ not a tag } and \\{{ x }}', [['\\', 'constant.character.escape.layout'], ['{ not a tag }', '!meta.tag'],
      ['{ x }', 'meta.tag.template.value.layout'], ['x', 'variable.other.layout']]],
    ['{{ page.url }} and {{ endif now }} and { @nope }', [['page.url', 'invalid.illegal.keyword.layout'],
      ['endif', 'keyword.control.layout'], ['now', 'invalid.illegal.argument.layout'], ['@nope', 'invalid.illegal.keyword.layout']]],
    ['{ page.url', [['{ page.url', 'invalid.illegal.unclosed-tag.layout']]],
    // A tag that failed on the line before leaves nothing open.
    ['{{ if notice }}{ @index }{{ endwith }}', [['notice', 'variable.other.layout'], ['notice', '!keyword'],
      ['@index', 'variable.language.layout'], ['endwith', 'keyword.control.layout']]],
    // The escaped brace still opens the CSS block around it.
    // for, with and call without their separator fail to compile; the name before " in " may hold blanks.
    ['{{ for x }}{{ with page }}{{ call me }}{{ for a b in c }}', [['for', 'invalid.illegal.keyword.layout'],
      ['with', 'invalid.illegal.keyword.layout'], ['call', 'invalid.illegal.keyword.layout'],
      ['for', 'keyword.control.loop.layout', '}}{{ call me }}'], ['a b', 'variable.parameter.layout'],
      ['in', 'keyword.operator.in.layout', ' a b ']]],
    ['<style>body \\{ color: red; }</style>', [['\\', 'constant.character.escape.layout'], ['{', '!meta.tag'],
      ['{', 'punctuation.section.property-list.begin.bracket.curly.css'], ['color', 'support.type.property-name.css']]],
  ],
};

function hasScope(scopes, wanted) {
  return scopes.some((scope) => scope === wanted || scope.startsWith(wanted + '.'));
}

const failures = [];
function fail(message) {
  failures.push(message);
}

async function checkCases() {
  for (const [fixture, table] of Object.entries(cases)) {
    const scopeName = scopeForExtension[path.extname(fixture)];
    const { tokens, lines } = await tokenize(scopeName, readFileSync(path.join(fixtures, fixture), 'utf8'));
    for (const [lineText, expectations] of table) {
      const lineNumbers = lines.flatMap((line, index) => (line === lineText ? [index] : []));
      if (lineNumbers.length !== 1) {
        fail(`${fixture}: the line ${JSON.stringify(lineText)} occurs ${lineNumbers.length} times`);
        continue;
      }
      const lineTokens = tokens.filter((token) => token.line === lineNumbers[0]);
      for (const [piece, expected, after = ''] of expectations) {
        const at = lineText.indexOf(piece, lineText.indexOf(after) + after.length);
        if (at < 0 || !lineText.includes(after)) {
          fail(`${fixture}: ${JSON.stringify(piece)} is not in ${JSON.stringify(lineText)}`);
          continue;
        }
        const covering = lineTokens.filter((token) => token.start < at + piece.length && token.end > at);
        const negated = expected.startsWith('!');
        const scope = negated ? expected.slice(1) : expected;
        const wrong = covering.filter((token) => hasScope(token.scopes, scope) === negated);
        for (const token of wrong) {
          fail(`${fixture}: in ${JSON.stringify(lineText)}, ${JSON.stringify(token.text)} of ${JSON.stringify(piece)} ` +
               `${negated ? 'has' : 'lacks'} ${scope}; scopes: ${token.scopes.join(' ')}`);
        }
      }
    }
  }
}

// Layout tags and every Pellum construct end with their line, so after each line of a layout nothing may
// be open (HTML aside, which the layout is tokenized without here), and after each line of a page body
// only the body itself. A VKD file ends with nothing open.
function checkLineEnds(name, extension, states, lines) {
  const depthAfter = (index) => states[index].depth;
  if (extension === '.vkd' && depthAfter(lines.length - 1) !== 1) fail(`${name}: the file ends inside a VKD rule`);
  if (extension === '.layout') {
    lines.forEach((line, index) => {
      if (depthAfter(index) !== 1) fail(`${name}:${index + 1}: a layout rule is still open at the end of the line`);
    });
  }
  if (extension === '.epellum') {
    const separator = lines.findIndex((line, index) => index > 0 && /^[ \t]*\(\^-\^\)/.test(line));
    for (let index = separator; separator >= 0 && index < lines.length; ++index) {
      if (depthAfter(index) !== 2) fail(`${name}:${index + 1}: a Pellum rule is still open at the end of the line`);
    }
  }
}

function filesBelow(directory) {
  return readdirSync(directory).flatMap((name) => {
    const full = path.join(directory, name);
    if (statSync(full).isDirectory()) return name === 'public' ? [] : filesBelow(full);
    return scopeForExtension[path.extname(name)] ? [full] : [];
  });
}

// The example site and the blog fixture build, so no token of their files may be marked invalid.
async function checkFiles() {
  const sites = [path.join(repository, 'examples', 'site'), path.join(repository, 'tests', 'fixtures', 'blog')];
  const exampleFiles = sites.flatMap(filesBelow);
  if (sites.some((site) => filesBelow(site).length === 0)) fail(`no files found below one of ${sites}`);
  for (const file of [...exampleFiles, ...filesBelow(fixtures)]) {
    const name = path.relative(repository, file);
    const extension = path.extname(file);
    const text = readFileSync(file, 'utf8');
    const { lines, states } = await tokenize(scopeForExtension[extension], text, { withHtml: false });
    checkLineEnds(name, extension, states, lines);
    const { tokens } = await tokenize(scopeForExtension[extension], text);
    if (!exampleFiles.includes(file)) continue;
    for (const token of tokens.filter((t) => hasScope(t.scopes, 'invalid'))) {
      fail(`${name}:${token.line + 1}: ${JSON.stringify(token.text)} is marked ${token.scopes.at(-1)}`);
    }
  }
}

// The engine drops an include it cannot resolve without a word, and with it every construct behind it.
function checkIncludes() {
  const syntaxes = path.join(here, '..', 'syntaxes');
  const known = new Set(['text.html.basic']);
  const grammars = readdirSync(syntaxes).map((name) => JSON.parse(readFileSync(path.join(syntaxes, name), 'utf8')));
  for (const grammar of grammars) known.add(grammar.scopeName);
  for (const grammar of grammars) {
    const walk = (node) => {
      if (Array.isArray(node)) return node.forEach(walk);
      if (!node || typeof node !== 'object') return;
      const include = node.include;
      if (typeof include === 'string') {
        const [scope, rule] = include.startsWith('#') ? [grammar.scopeName, include.slice(1)] : include.split('#');
        const target = grammars.find((g) => g.scopeName === scope);
        if (!known.has(scope) || (rule && !(target && rule in target.repository))) {
          fail(`${grammar.scopeName}: the include ${include} leads nowhere`);
        }
      }
      Object.values(node).forEach(walk);
    };
    walk(grammar);
  }
}

checkIncludes();
await checkCases();
await checkFiles();
if (failures.length > 0) {
  console.error(failures.join('\n'));
  console.error(`${failures.length} grammar expectation(s) failed`);
  process.exit(1);
}
console.log('grammar cases and sites: all as expected');
