// The problem matchers against lines in the format of `tarnel-serve --check`, and the check task that
// uses them, loaded with a stand-in for the editor's API. Run: node tests/matcher_test.mjs
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import Module from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const manifest = JSON.parse(readFileSync(path.join(here, '..', 'package.json'), 'utf8'));
const matchers = Object.fromEntries(manifest.contributes.problemMatchers.map((m) => [m.name, m]));
const failures = [];

// What each matcher makes of a line: null, or the fields it reads.
function apply(matcher, line) {
  const match = new RegExp(matcher.pattern.regexp).exec(line);
  if (!match) return null;
  const field = (name) => (matcher.pattern[name] === undefined ? undefined : match[matcher.pattern[name]]);
  return { file: field('file'), line: field('line'), column: field('column'), message: field('message') };
}

// Each line must be taken by exactly the matcher named, with these fields.
const lines = [
  ['./pages/about.epellum:3:7: Pellum error: "Expected an inline element."', 'tarnel',
    { file: './pages/about.epellum', line: '3', column: '7', message: 'Pellum error: "Expected an inline element."' }],
  ['/home/ada/site/layouts/post.layout:12:1: Templating error: "Failed to parse the template (line 12, column 0). Reason: x"', 'tarnel',
    { file: '/home/ada/site/layouts/post.layout', line: '12', column: '1',
      message: 'Templating error: "Failed to parse the template (line 12, column 0). Reason: x"' }],
  ['./config.vkd: VKD error: "Unexepected character at position \\"4\\"!"', 'tarnel-file',
    { file: './config.vkd', message: 'VKD error: "Unexepected character at position \\"4\\"!"' }],
  ['site/posts/a b.epellum: Pellum error: "Could not deserialize string."', 'tarnel-file',
    { file: 'site/posts/a b.epellum', message: 'Pellum error: "Could not deserialize string."' }],
  // A colon in a directory name is part of the file.
  ['/srv/a:b/data/nav.vkd:2:5: VKD error: "x"', 'tarnel', { file: '/srv/a:b/data/nav.vkd', line: '2', column: '5', message: 'VKD error: "x"' }],
  ['/srv/a:b/data/nav.vkd: VKD error: "x"', 'tarnel-file', { file: '/srv/a:b/data/nav.vkd', message: 'VKD error: "x"' }],
];
for (const [line, owner, expected] of lines) {
  for (const [name, matcher] of Object.entries(matchers)) {
    const got = apply(matcher, line);
    if (name !== owner && got) failures.push(`${name} also takes ${JSON.stringify(line)}`);
    if (name !== owner) continue;
    if (!got) {
      failures.push(`${name} does not take ${JSON.stringify(line)}`);
      continue;
    }
    for (const [key, value] of Object.entries(expected)) {
      if (got[key] !== value) failures.push(`${name} on ${JSON.stringify(line)}: ${key} is ${JSON.stringify(got[key])}, not ${JSON.stringify(value)}`);
    }
  }
}
// Lines that are no failure report.
for (const line of ['', 'no colon here']) {
  for (const [name, matcher] of Object.entries(matchers)) {
    if (apply(matcher, line)) failures.push(`${name} takes ${JSON.stringify(line)}`);
  }
}
for (const matcher of Object.values(matchers)) {
  if (JSON.stringify(matcher.fileLocation) !== JSON.stringify(['autoDetect', '${workspaceFolder}'])) {
    failures.push(`${matcher.name} does not resolve files against the workspace folder`);
  }
}

// The task provider with a stand-in for the editor's API.
const registered = [];
class Task {
  constructor(definition, scope, name, source, execution, problemMatchers) {
    Object.assign(this, { definition, scope, name, source, execution, problemMatchers });
  }
}
class ProcessExecution {
  constructor(process, args, options) {
    Object.assign(this, { process, args, options });
  }
}
const folder = { uri: { fsPath: '/home/ada/site' }, name: 'site' };
const vscode = {
  Task, ProcessExecution,
  TaskGroup: { Build: 'build' },
  TaskRevealKind: { Silent: 'silent' },
  workspace: {
    workspaceFolders: [folder],
    getConfiguration: () => ({ get: (key, fallback) => fallback }),
    createFileSystemWatcher: (pattern) => ({ pattern }),
  },
  tasks: { registerTaskProvider: (type, provider) => registered.push({ type, provider }) },
};
// The language client, standing in for vscode-languageclient: what it is started with.
const clients = [];
class LanguageClient {
  constructor(id, name, serverOptions, clientOptions) {
    Object.assign(this, { id, name, serverOptions, clientOptions, started: false });
    clients.push(this);
  }
  start() {
    this.started = true;
    return Promise.resolve();
  }
}
const languageClient = { LanguageClient, TransportKind: { stdio: 0 } };
const load = Module._load;
Module._load = function (request, ...rest) {
  if (request === 'vscode') return vscode;
  if (request === 'vscode-languageclient/node') return languageClient;
  return load.call(this, request, ...rest);
};
const require = createRequire(import.meta.url);
const extension = require('../extension.js');
extension.activate({ subscriptions: [] });
Module._load = load;

const [{ type, provider } = {}] = registered;
const types = manifest.contributes.taskDefinitions.map((d) => d.type);
if (!types.includes(type)) failures.push(`the provider's task type ${type} is not declared`);
const [task] = provider.provideTasks();
const command = [task.execution.process, ...task.execution.args].join(' ');
if (command !== 'tarnel-serve --check .') failures.push(`the task runs ${command}`);
if (task.execution.options.cwd !== folder.uri.fsPath) failures.push(`the task runs in ${task.execution.options.cwd}`);
for (const name of task.problemMatchers) {
  if (!matchers[name.replace(/^\$/, '')]) failures.push(`the task names the unknown matcher ${name}`);
}
// The language server: tarnel-lsp on standard input and output, for the three languages of the manifest.
const [client] = clients;
if (!client || !client.started) {
  failures.push('the language client is not started');
} else {
  if (client.serverOptions.command !== 'tarnel-lsp') failures.push(`the server started is ${client.serverOptions.command}`);
  const languages = client.clientOptions.documentSelector.map((selector) => selector.language).sort();
  const declared = manifest.contributes.languages.map((language) => language.id).sort();
  if (JSON.stringify(languages) !== JSON.stringify(declared)) failures.push(`the client serves ${languages}, the manifest declares ${declared}`);
}
const resolved = provider.resolveTask({ definition: { type: 'tarnel', project: 'sites/blog' }, scope: folder });
if (resolved.execution.args.join(' ') !== '--check sites/blog') failures.push(`a tasks.json task runs ${resolved.execution.args}`);

if (failures.length > 0) {
  console.error(failures.join('\n'));
  process.exit(1);
}
console.log('problem matchers and check task: all as expected');
