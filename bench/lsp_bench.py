#!/usr/bin/env python3
"""Times tarnel-lsp as an editor drives it, on a generated project (bench/lsp.sh runs it).

From spawn until the first diagnostics of the whole project are out (start-up); from a didChange that
types a fault into a post's body, or takes it out again, until the diagnostics of that post are published
(keystroke); completion after `page.data.` in the layout every post uses (completion); a compile fault
typed into that layout's buffer until the layout's own diagnostics (layout keystroke own) and until the
whole site's verdict (layout keystroke verdict, also when the fault is taken out); a fault saved into
that layout, or taken out, until its diagnostics are published (layout save). Prints one "name value" line
per figure: medians and 90th percentiles in milliseconds, the start-up in seconds, the peak RSS in MiB.

    lsp_bench.py TARNEL_LSP SITE POST EDITS
"""
import json
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

server, site, post, edits = sys.argv[1], Path(sys.argv[2]).resolve(), Path(sys.argv[3]).resolve(), int(sys.argv[4])
layout = site / "layouts" / "post.layout"


def uri(path):
    return "file://" + str(path)


class Client:
    def __init__(self):
        self.process = subprocess.Popen([server], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.next_id = 0
        self.passed_over = []  # diagnostics published while a request waited for its answer

    def send(self, message):
        body = json.dumps(dict(message, jsonrpc="2.0")).encode()
        self.process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.process.stdin.flush()

    def read(self):
        headers = b""
        while not headers.endswith(b"\r\n\r\n"):
            byte = self.process.stdout.read(1)
            if not byte:
                raise SystemExit("tarnel-lsp ended")
            headers += byte
        length = int(headers.split(b"Content-Length:")[1].split(b"\r\n")[0])
        return json.loads(self.process.stdout.read(length))

    def request(self, method, params):
        self.next_id += 1
        self.send({"id": self.next_id, "method": method, "params": params})
        while True:
            message = self.read()
            if message.get("id") == self.next_id:
                return message
            if message.get("method") == "textDocument/publishDiagnostics":
                self.passed_over.append(message["params"])

    def verdict_of(self, path):
        """The diagnostics of `path` published while requests were answered, or the next ones."""
        for params in self.passed_over:
            if params["uri"] == uri(path):
                self.passed_over = []
                return params["diagnostics"]
        self.passed_over = []
        return self.diagnostics_of(path)

    def diagnostics_of(self, path):
        while True:
            message = self.read()
            if message.get("method") == "textDocument/publishDiagnostics" and message["params"]["uri"] == uri(path):
                return message["params"]["diagnostics"]

    def peak_rss_mib(self):
        for line in Path(f"/proc/{self.process.pid}/status").read_text().splitlines():
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
        return 0.0


def ms(seconds):
    return seconds * 1000


def report(name, samples):
    samples = sorted(samples)
    print(f"{name}_median_ms {statistics.median(samples):.2f}")
    print(f"{name}_p90_ms {samples[int(len(samples) * 0.9) - 1 if len(samples) >= 10 else -1]:.2f}")


def end_of(text):
    lines = text.split("\n")
    return {"line": len(lines) - 1, "character": len(lines[-1].encode("utf-16-le")) // 2}


client = Client()
start = time.perf_counter()
client.request("initialize", {"processId": os.getpid(), "rootUri": uri(site), "capabilities": {}})
client.send({"method": "initialized", "params": {}})
# A fault saved in the layout makes every page publish once: the whole project's first verdict.
original_layout = layout.read_text()
post_text = post.read_text()
client.send({"method": "textDocument/didOpen", "params": {"textDocument": {
    "uri": uri(post), "languageId": "epellum", "version": 1, "text": post_text}}})
client.request("textDocument/hover", {"textDocument": {"uri": uri(post)}, "position": {"line": 0, "character": 0}})
startup = time.perf_counter() - start
print(f"startup_s {startup:.3f}")

# Keystrokes: "(" typed at the end of the body, then taken out.
version = 1
text = post_text
keystrokes = []
for i in range(edits):
    at = end_of(text)
    if i % 2 == 0:
        change = {"range": {"start": at, "end": at}, "text": "("}
        text += "("
    else:
        before = {"line": at["line"], "character": at["character"] - 1}
        change = {"range": {"start": before, "end": at}, "text": ""}
        text = text[:-1]
    version += 1
    t0 = time.perf_counter()
    client.send({"method": "textDocument/didChange", "params": {
        "textDocument": {"uri": uri(post), "version": version}, "contentChanges": [change]}})
    diagnostics = client.diagnostics_of(post)
    keystrokes.append(ms(time.perf_counter() - t0))
    assert bool(diagnostics) == (i % 2 == 0), diagnostics
report("keystroke", keystrokes)

# Completion in the layout.
layout_text = "{ page.data. }\n" + original_layout
client.send({"method": "textDocument/didOpen", "params": {"textDocument": {
    "uri": uri(layout), "languageId": "tarnel-layout", "version": 1, "text": layout_text}}})
completions = []
for _ in range(edits):
    t0 = time.perf_counter()
    answer = client.request("textDocument/completion", {"textDocument": {"uri": uri(layout)},
                                                        "position": {"line": 0, "character": 12}})
    completions.append(ms(time.perf_counter() - t0))
    assert any(item["label"] == "title" for item in answer["result"]["items"]), answer
report("completion", completions)
# The look at the layout opened with `page.data.` in it, which the completions were answered during
# (every page fails there), before the layout is typed in.
assert client.verdict_of(layout)

# Keystrokes in the layout's buffer: a compile fault typed at its end (its own diagnostics come at once,
# the whole site's verdict after every page rendered again), or taken out (the verdict only).
layout_version = 2
client.send({"method": "textDocument/didChange", "params": {"textDocument": {"uri": uri(layout), "version": layout_version},
                                                            "contentChanges": [{"text": original_layout}]}})
client.diagnostics_of(layout)
own, verdicts = [], []
fault = "{{ endfor }}"
for i in range(max(4, edits // 4)):
    at = end_of(original_layout)
    if i % 2 == 0:
        change = {"range": {"start": at, "end": at}, "text": fault}
    else:
        change = {"range": {"start": at, "end": {"line": at["line"], "character": at["character"] + len(fault)}}, "text": ""}
    layout_version += 1
    t0 = time.perf_counter()
    client.send({"method": "textDocument/didChange", "params": {
        "textDocument": {"uri": uri(layout), "version": layout_version}, "contentChanges": [change]}})
    diagnostics = client.diagnostics_of(layout)
    first = ms(time.perf_counter() - t0)
    assert bool(diagnostics) == (i % 2 == 0), diagnostics
    if i % 2 == 0:
        own.append(first)
        client.diagnostics_of(layout)
    verdicts.append(ms(time.perf_counter() - t0))
report("layout_keystroke_own", own)
report("layout_keystroke_verdict", verdicts)
client.send({"method": "textDocument/didClose", "params": {"textDocument": {"uri": uri(layout)}}})

# The layout saved with a render fault, and without: every page renders again.
saves = []
try:
    for i in range(max(3, edits // 3)):
        layout.write_text(original_layout + ("{ page.nope }\n" if i % 2 == 0 else ""))
        t0 = time.perf_counter()
        client.send({"method": "workspace/didChangeWatchedFiles", "params": {"changes": [{"uri": uri(layout), "type": 2}]}})
        diagnostics = client.diagnostics_of(layout)
        saves.append(ms(time.perf_counter() - t0))
        assert bool(diagnostics) == (i % 2 == 0), diagnostics
finally:
    layout.write_text(original_layout)
report("layout_save", saves)
print(f"peak_rss_mib {client.peak_rss_mib():.1f}")
client.request("shutdown", None)
client.send({"method": "exit"})
client.process.wait()
