// The protocol cases of tarnel-lsp, driven through vscode-languageserver-protocol (the library VS Code's
// language client is built on) and, where the bytes themselves matter, through raw frames.
//
//   node client_test.mjs TARNEL_LSP EXAMPLE_SITE
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { cpSync, mkdtempSync, readdirSync, rmSync, statSync, writeFileSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import {
  createProtocolConnection, StreamMessageReader, StreamMessageWriter, InitializeRequest, ShutdownRequest,
  ExitNotification, DidOpenTextDocumentNotification, DidChangeTextDocumentNotification,
  DidChangeWatchedFilesNotification, PublishDiagnosticsNotification, InitializedNotification, FileChangeType,
} from 'vscode-languageserver-protocol/node';

const [server, example] = process.argv.slice(2);
const scratch = mkdtempSync(join(tmpdir(), 'tarnel-lsp-client.'));
const site = join(scratch, 'site');
cpSync(example, site, { recursive: true });
rmSync(join(site, 'public'), { recursive: true, force: true });
const uri = (file) => pathToFileURL(join(site, file)).href;

// Every entry below the site with its size and modification time: the server must change none.
function tree(directory = scratch) {
  return readdirSync(directory, { recursive: true }).sort().map((name) => {
    const status = statSync(join(directory, name));
    return `${name} ${status.size} ${status.mtimeMs}`;
  });
}

function start() {
  const child = spawn(server, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const ended = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  return { child, ended };
}

function connect(child) {
  const connection = createProtocolConnection(new StreamMessageReader(child.stdout), new StreamMessageWriter(child.stdin));
  connection.listen();
  return connection;
}

// The next publication of diagnostics for `file` that `accept` takes.
function diagnosticsFor(connection, file, accept = () => true) {
  return new Promise((resolve) => {
    const disposable = connection.onNotification(PublishDiagnosticsNotification.type, (params) => {
      if (params.uri === uri(file) && accept(params)) {
        disposable.dispose();
        resolve(params);
      }
    });
  });
}

// Raw frames: bytes written in one piece, the messages that come back.
function raw(child) {
  let buffer = Buffer.alloc(0);
  const messages = [];
  const waiting = [];
  child.stdout.on('data', (chunk) => {
    buffer = Buffer.concat([buffer, chunk]);
    for (;;) {
      const end = buffer.indexOf('\r\n\r\n');
      if (end < 0) return;
      const length = Number(/Content-Length: (\d+)/i.exec(buffer.subarray(0, end).toString())[1]);
      if (buffer.length < end + 4 + length) return;
      messages.push(JSON.parse(buffer.subarray(end + 4, end + 4 + length).toString()));
      buffer = buffer.subarray(end + 4 + length);
      for (const w of waiting.splice(0)) w();
    }
  });
  const frame = (message) => {
    const body = Buffer.from(JSON.stringify(message));
    return Buffer.concat([Buffer.from(`Content-Length: ${body.length}\r\n\r\n`), body]);
  };
  return {
    messages,
    write: (...pieces) => child.stdin.write(Buffer.concat(pieces.map((p) => (Buffer.isBuffer(p) ? p : frame(p))))),
    until: async (test) => {
      while (!messages.some(test)) await new Promise((resolve) => waiting.push(resolve));
      return messages.find(test);
    },
  };
}

const initialize = (encodings) => ({
  processId: process.pid, rootUri: pathToFileURL(site).href, workspaceFolders: null,
  capabilities: encodings ? { general: { positionEncodings: encodings } } : {},
});

const cases = {
  async 'negotiates UTF-8 when offered, UTF-16 otherwise'() {
    for (const [offered, expected] of [[undefined, 'utf-16'], [['utf-16'], 'utf-16'], [['utf-8', 'utf-16'], 'utf-8']]) {
      const { child, ended } = start();
      const connection = connect(child);
      const result = await connection.sendRequest(InitializeRequest.type, initialize(offered));
      assert.equal(result.capabilities.positionEncoding, expected);
      assert.equal(result.capabilities.textDocumentSync.change, 2);
      await connection.sendRequest(ShutdownRequest.type);
      await connection.sendNotification(ExitNotification.type);
      assert.equal(await ended, 0);
      connection.dispose();
    }
  },

  async 'syncs incremental edits in UTF-16 with non-ASCII text and places diagnostics, writing nothing'() {
    const before = tree();
    const { child, ended } = start();
    const connection = connect(child);
    await connection.sendRequest(InitializeRequest.type, initialize());
    await connection.sendNotification(InitializedNotification.type, {});
    const file = 'pages/about.epellum';
    const text = readFileSync(join(site, file), 'utf8');
    const lines = text.split('\n');
    const last = lines.length - 1;  // the empty piece after the final line break
    const clean = diagnosticsFor(connection, file);
    await connection.sendNotification(DidOpenTextDocumentNotification.type, {
      textDocument: { uri: uri(file), languageId: 'epellum', version: 1, text } });
    // The example site builds: nothing is published for the page until it fails.
    let published = await Promise.race([clean, new Promise((resolve) => setTimeout(() => resolve(null), 500))]);
    assert.equal(published, null);
    // Typed in pieces: "Café 😀 (" then "oops": the "(" is at UTF-16 character 8 (the emoji is two units).
    const failing = diagnosticsFor(connection, file, (p) => p.diagnostics.length > 0);
    await connection.sendNotification(DidChangeTextDocumentNotification.type, {
      textDocument: { uri: uri(file), version: 2 },
      contentChanges: [
        { range: { start: { line: last, character: 0 }, end: { line: last, character: 0 } }, text: 'Café 😀 (' },
        { range: { start: { line: last, character: 9 }, end: { line: last, character: 9 } }, text: 'oops\n' },
      ] });
    published = await failing;
    assert.equal(published.version, 2);
    assert.equal(published.diagnostics.length, 1);
    const [diagnostic] = published.diagnostics;
    assert.equal(diagnostic.message, 'Pellum error: "Expected an inline element."');
    assert.equal(diagnostic.severity, 1);
    assert.deepEqual(diagnostic.range, { start: { line: last, character: 8 }, end: { line: last, character: 9 } });
    // Deleting the "(" by its UTF-16 range clears them.
    const cleared = diagnosticsFor(connection, file, (p) => p.diagnostics.length === 0);
    await connection.sendNotification(DidChangeTextDocumentNotification.type, {
      textDocument: { uri: uri(file), version: 3 },
      contentChanges: [{ range: { start: { line: last, character: 8 }, end: { line: last, character: 9 } }, text: '' }] });
    assert.equal((await cleared).version, 3);
    await connection.sendRequest(ShutdownRequest.type);
    await connection.sendNotification(ExitNotification.type);
    assert.equal(await ended, 0);
    connection.dispose();
    assert.deepEqual(tree(), before);
  },

  async 'a change on disk, told through watched files, reaches the diagnostics'() {
    const { child, ended } = start();
    const connection = connect(child);
    await connection.sendRequest(InitializeRequest.type, initialize(['utf-8']));
    const file = 'posts/second-post.epellum';
    const original = readFileSync(join(site, file), 'utf8');
    await connection.sendNotification(DidOpenTextDocumentNotification.type, {
      textDocument: { uri: uri('index.epellum'), languageId: 'epellum', version: 1, text: readFileSync(join(site, 'index.epellum'), 'utf8') } });
    // An answer comes after the project's first reading, which must not meet the file half written.
    await connection.sendRequest('textDocument/hover', { textDocument: { uri: uri('index.epellum') }, position: { line: 0, character: 0 } });
    const failing = diagnosticsFor(connection, file, (p) => p.diagnostics.length > 0);
    // A test may write its own scratch copy; the server never writes.
    writeFileSync(join(site, file), original.replace('"layout" >~< "post"', '"layout" >~< "psot"'));
    await connection.sendNotification(DidChangeWatchedFilesNotification.type, { changes: [{ uri: uri(file), type: FileChangeType.Changed }] });
    const [diagnostic] = (await failing).diagnostics;
    assert.equal(diagnostic.message, 'I/O error: "No such file or directory (os error 2)"');
    assert.equal(diagnostic.range.start.line, original.split('\n').findIndex((line) => line.startsWith('"layout"')));
    const cleared = diagnosticsFor(connection, file, (p) => p.diagnostics.length === 0);
    writeFileSync(join(site, file), original);
    await connection.sendNotification(DidChangeWatchedFilesNotification.type, { changes: [{ uri: uri(file), type: FileChangeType.Changed }] });
    await cleared;
    await connection.sendRequest(ShutdownRequest.type);
    await connection.sendNotification(ExitNotification.type);
    assert.equal(await ended, 0);
    connection.dispose();
  },

  async 'answers an unknown method with MethodNotFound'() {
    const { child, ended } = start();
    const connection = connect(child);
    await connection.sendRequest(InitializeRequest.type, initialize());
    await assert.rejects(connection.sendRequest('tarnel/nothing', {}), (error) => error.code === -32601);
    await connection.sendRequest(ShutdownRequest.type);
    await connection.sendNotification(ExitNotification.type);
    assert.equal(await ended, 0);
    connection.dispose();
  },

  async 'logs a malformed frame or JSON and goes on'() {
    const { child, ended } = start();
    const io = raw(child);
    io.write({ jsonrpc: '2.0', id: 1, method: 'initialize', params: initialize() });
    await io.until((m) => m.id === 1);
    io.write(Buffer.from('Content-Length: x\r\n\r\n'), Buffer.from('Content-Length: 9\r\n\r\n{"broken"'),
             { jsonrpc: '2.0', id: 2, method: 'shutdown' });
    await io.until((m) => m.id === 2);
    const logs = io.messages.filter((m) => m.method === 'window/logMessage');
    assert.equal(logs.length, 2, JSON.stringify(logs));
    io.write({ jsonrpc: '2.0', method: 'exit' });
    assert.equal(await ended, 0);
  },

  async 'answers a request cancelled before its turn as cancelled'() {
    const { child, ended } = start();
    const io = raw(child);
    io.write({ jsonrpc: '2.0', id: 1, method: 'initialize', params: initialize() });
    await io.until((m) => m.id === 1);
    const position = { textDocument: { uri: uri('layouts/post.layout') }, position: { line: 0, character: 0 } };
    io.write({ jsonrpc: '2.0', id: 2, method: 'textDocument/hover', params: position },
             { jsonrpc: '2.0', method: '$/cancelRequest', params: { id: 2 } },
             { jsonrpc: '2.0', id: 3, method: 'textDocument/hover', params: position });
    assert.equal((await io.until((m) => m.id === 2)).error.code, -32800);
    assert.ok('result' in (await io.until((m) => m.id === 3)));
    child.stdin.end();
    assert.equal(await ended, 1);
  },

  async 'exits with 1 on exit without shutdown, and when its input closes'() {
    let { child, ended } = start();
    let io = raw(child);
    io.write({ jsonrpc: '2.0', id: 1, method: 'initialize', params: initialize() }, { jsonrpc: '2.0', method: 'exit' });
    assert.equal(await ended, 1);
    ({ child, ended } = start());
    io = raw(child);
    io.write({ jsonrpc: '2.0', id: 1, method: 'initialize', params: initialize() }, { jsonrpc: '2.0', id: 2, method: 'shutdown' });
    await io.until((m) => m.id === 2);
    child.stdin.end();
    assert.equal(await ended, 0);
  },
};

let failed = 0;
try {
  for (const [name, run] of Object.entries(cases)) {
    try {
      await Promise.race([run(), new Promise((_, reject) => setTimeout(() => reject(new Error('timed out')), 20000))]);
      console.log(`ok   ${name}`);
    } catch (error) {
      failed += 1;
      console.log(`FAIL ${name}\n${error.stack}`);
    }
  }
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
