#!/usr/bin/env python3
"""Start-up of tarnel-lsp measured interleaved, since a single start swings with the machine's load: in turn,
one `tarnel test` and one start of each given tarnel-lsp until its hover on POST is answered (initialize,
initialized, didOpen of POST, hover: what bench/lsp_bench.py times as start-up), RUNS times; prints the
median of each and its ratio to `tarnel test`. Pin it to one core with taskset.

  bench/lsp_startup.py TARNEL PROJECT POST RUNS TARNEL_LSP [TARNEL_LSP ...]
"""
import json
import os
import statistics
import subprocess
import sys
import time

tarnel, project, post, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
servers = sys.argv[5:]


def uri(path):
    return "file://" + os.path.abspath(path)


def frame(message):
    body = json.dumps({"jsonrpc": "2.0", **message}).encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def start(server):
    began = time.perf_counter()
    process = subprocess.Popen([server], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    text = open(post, encoding="utf-8").read()
    for message in (
        {"id": 1, "method": "initialize", "params": {"processId": os.getpid(), "rootUri": uri(project), "capabilities": {}}},
        {"method": "initialized", "params": {}},
        {"method": "textDocument/didOpen", "params": {"textDocument": {"uri": uri(post), "languageId": "epellum", "version": 1, "text": text}}},
        {"id": 2, "method": "textDocument/hover", "params": {"textDocument": {"uri": uri(post)}, "position": {"line": 0, "character": 0}}},
    ):
        process.stdin.write(frame(message))
    process.stdin.flush()
    while True:
        header = b""
        while not header.endswith(b"\r\n\r\n"):
            header += process.stdout.read(1)
        message = json.loads(process.stdout.read(int(header.split(b":")[1])))
        if message.get("id") == 2:
            break
    took = time.perf_counter() - began
    process.kill()
    process.wait()
    return took


tests, starts = [], {server: [] for server in servers}
for _ in range(runs):
    began = time.perf_counter()
    subprocess.run([tarnel, "test", project], stdout=subprocess.DEVNULL, check=True)
    tests.append(time.perf_counter() - began)
    for server in servers:
        starts[server].append(start(server))
test_s = statistics.median(tests)
print(f"tarnel test: {test_s:.3f} s")
for server in servers:
    median = statistics.median(starts[server])
    print(f"{server}: {median:.3f} s, {median / test_s:.2f} x tarnel test ({' '.join(f'{s:.3f}' for s in starts[server])})")
