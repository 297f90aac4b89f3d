// The extension's code: the language server `tarnel-lsp` for pages, layouts and VKD files (through
// vscode-languageclient), and a task that runs `tarnel-serve --check PROJECT` in a workspace folder and
// reads its failures with the problem matchers this extension contributes (package.json). Each failure
// is one line on standard error, "FILE:LINE:COL: MESSAGE" or "FILE: MESSAGE"; FILE is relative to the
// folder the task runs in, or absolute.
'use strict';
const vscode = require('vscode');
const { LanguageClient, TransportKind } = require('vscode-languageclient/node');

let client;

/// The language client for the three languages, started on `tarnel.lspPath`; the files watched on disk
/// are told to the server, so that a change made outside the editor reaches its diagnostics.
function makeClient() {
  const command = vscode.workspace.getConfiguration('tarnel').get('lspPath', 'tarnel-lsp');
  const serverOptions = { command, transport: TransportKind.stdio };
  const clientOptions = {
    documentSelector: ['vkd', 'epellum', 'tarnel-layout'].map((language) => ({ scheme: 'file', language })),
    synchronize: { fileEvents: vscode.workspace.createFileSystemWatcher('**/*.{vkd,epellum,layout}') },
  };
  return new LanguageClient('tarnel', 'Tarnel', serverOptions, clientOptions);
}

const TASK_TYPE = 'tarnel';
const PROBLEM_MATCHERS = ['$tarnel', '$tarnel-file'];

/// The check task for `definition.project`, run in `folder`.
function makeCheckTask(folder, definition) {
  const program = vscode.workspace.getConfiguration('tarnel').get('servePath', 'tarnel-serve');
  const execution = new vscode.ProcessExecution(program, ['--check', definition.project], { cwd: folder.uri.fsPath });
  const task = new vscode.Task(definition, folder, `check ${definition.project}`, TASK_TYPE, execution, PROBLEM_MATCHERS);
  task.group = vscode.TaskGroup.Build;
  task.presentationOptions = { reveal: vscode.TaskRevealKind.Silent };
  return task;
}

function folderOf(scope) {
  if (scope && typeof scope === 'object' && scope.uri) return scope;
  return (vscode.workspace.workspaceFolders || [])[0];
}

function activate(context) {
  const provider = {
    // One task per workspace folder, checking the folder itself as the project.
    provideTasks: () =>
      (vscode.workspace.workspaceFolders || []).map((folder) => makeCheckTask(folder, { type: TASK_TYPE, project: '.' })),
    // A task written in tasks.json, with its own project path.
    resolveTask: (task) => {
      const folder = folderOf(task.scope);
      if (!folder || typeof task.definition.project !== 'string') return undefined;
      return makeCheckTask(folder, task.definition);
    },
  };
  context.subscriptions.push(vscode.tasks.registerTaskProvider(TASK_TYPE, provider));
  client = makeClient();
  client.start().catch((error) => {
    vscode.window.showWarningMessage(`Tarnel: the language server could not start (${error.message}); set tarnel.lspPath.`);
  });
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate, makeCheckTask, makeClient, PROBLEM_MATCHERS };
