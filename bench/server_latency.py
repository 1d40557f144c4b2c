#!/usr/bin/env python3
"""Editor latency of the language server against ruff's, on the same edits:

    python3 bench/server_latency.py [--edits 200] [--lines 5000] [--cpu 0] [--rss-edits 0]

A file of about --lines lines of real library code (bench/sources.py) is opened; then,
one at a time, a one-character edit (a digit of an integer literal changes) is sent and
the time until the server publishes the diagnostics of that edit is taken; then the
time of a whole-document formatting request. Figures are p50 and p95 in milliseconds.
Both servers run pinned to the processor --cpu (one core, as an editor's machine gives
a background process) and are spoken to the same way: pushed diagnostics, UTF-16
columns. `ruff server` is measured when ruff is on PATH. With --rss-edits N the
resident memory of our server is also read before and after N more edits.
"""
import argparse
import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from sources import bench_sources  # noqa: E402

ROOT = Path(__file__).resolve().parent.parent
EDIT_LINE_TEXT = "_edited_by_the_benchmark = 0\n"


def source_of(lines):
    """About `lines` lines of library code that compiles as one module, and the line
    holding the constant the edits change."""
    parts, count = [], 0
    for _, text in sorted(bench_sources()):
        if "__future__" in text or count >= lines:
            continue
        try:
            compile(text, "piece", "exec")
        except (SyntaxError, ValueError):
            continue
        text = text if text.endswith("\n") else text + "\n"
        parts.append(text)
        count += text.count("\n")
    return EDIT_LINE_TEXT + "".join(parts), 0


class Client:
    """A JSON-RPC client over a server's standard streams."""

    def __init__(self, command, cpu):
        if cpu is not None and shutil.which("taskset"):
            command = ["taskset", "-c", str(cpu), *command]
        env = dict(os.environ, RAYON_NUM_THREADS="1")
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, env=env)
        self.inbox = queue.Queue()
        self.next_id = 0
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        stream = self.process.stdout
        while True:
            length = None
            while True:
                line = stream.readline()
                if not line:
                    return
                if line in (b"\r\n", b"\n"):
                    break
                name, _, value = line.decode().partition(":")
                if name.lower() == "content-length":
                    length = int(value)
            self.inbox.put((time.perf_counter(), json.loads(stream.read(length))))

    def send(self, message):
        body = json.dumps(message).encode()
        self.process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.process.stdin.flush()

    def notify(self, method, params):
        self.send({"jsonrpc": "2.0", "method": method, "params": params})

    def request(self, method, params):
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params})
        return self.wait(lambda m: m.get("id") == self.next_id and "method" not in m)

    def wait(self, wanted, timeout=120):
        deadline = time.monotonic() + timeout
        while True:
            arrived, message = self.inbox.get(timeout=max(deadline - time.monotonic(), 0.001))
            if "method" in message and "id" in message:  # a request of the server's: answer it
                self.send({"jsonrpc": "2.0", "id": message["id"], "result": None})
                continue
            if wanted(message):
                return arrived, message

    def close(self):
        try:
            self.request("shutdown", None)
            self.notify("exit", None)
            self.process.wait(timeout=10)
        except (OSError, queue.Empty, subprocess.TimeoutExpired):
            self.process.kill()


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def measure(name, command, text, edits, cpu, rss_edits=0):
    folder = tempfile.mkdtemp(prefix="tw-server-bench-")
    path = Path(folder) / "module.py"
    path.write_text(text)
    uri = path.as_uri()
    client = Client(command, cpu)
    client.request("initialize", {"processId": os.getpid(), "rootUri": Path(folder).as_uri(), "capabilities": {
        "general": {"positionEncodings": ["utf-16"]}}})
    client.notify("initialized", {})
    published = lambda m: m.get("method") == "textDocument/publishDiagnostics" and m["params"]["uri"] == uri

    client.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "python", "version": 1,
                                                            "text": text}})
    client.wait(published)
    digit = len("_edited_by_the_benchmark = ")

    def edit(version):
        client.notify("textDocument/didChange", {
            "textDocument": {"uri": uri, "version": version},
            "contentChanges": [{"range": {"start": {"line": 0, "character": digit},
                                          "end": {"line": 0, "character": digit + 1}},
                                "text": str(version % 10)}]})

    diagnostics = []
    for version in range(2, edits + 2):
        sent = time.perf_counter()
        edit(version)
        arrived, _ = client.wait(published)
        diagnostics.append((arrived - sent) * 1000)
    formatting = []
    for _ in range(max(edits // 10, 5)):
        sent = time.perf_counter()
        arrived, _ = client.request("textDocument/formatting", {
            "textDocument": {"uri": uri}, "options": {"tabSize": 4, "insertSpaces": True}})
        formatting.append((arrived - sent) * 1000)
    memory = None
    if rss_edits:
        before = rss_kib(client.process.pid)
        for version in range(edits + 2, edits + 2 + rss_edits):
            edit(version)
            client.wait(published)
        memory = (before, rss_kib(client.process.pid))
    client.close()
    shutil.rmtree(folder, ignore_errors=True)
    return name, diagnostics, formatting, memory


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(int(round(share * (len(ordered) - 1))), len(ordered) - 1)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--edits", type=int, default=200)
    parser.add_argument("--lines", type=int, default=5000)
    parser.add_argument("--cpu", type=int, default=0, help="the processor the servers run on (-1: any)")
    parser.add_argument("--rss-edits", type=int, default=0)
    args = parser.parse_args()
    text, _ = source_of(args.lines)
    cpu = None if args.cpu < 0 else args.cpu
    print(f"{text.count(chr(10))} lines, {args.edits} one-character edits")
    servers = [("tidewright server", [sys.executable, "-m", "tidewright", "server"])]
    if shutil.which("ruff"):
        version = subprocess.run(["ruff", "--version"], capture_output=True, text=True).stdout.strip()
        servers.append((f"{version} server", ["ruff", "server"]))
    print(f"{'server':28} {'diagnostics p50':>16} {'p95':>8} {'formatting p50':>15} {'p95':>8}")
    for name, command in servers:
        name, diagnostics, formatting, memory = measure(name, command, text, args.edits, cpu,
                                                        args.rss_edits if name.startswith("tidewright") else 0)
        print(f"{name:28} {percentile(diagnostics, 0.5):13.1f} ms {percentile(diagnostics, 0.95):5.1f} ms "
              f"{percentile(formatting, 0.5):12.1f} ms {percentile(formatting, 0.95):5.1f} ms")
        if memory:
            print(f"  resident memory: {memory[0] / 1024:.1f} MiB, after {args.rss_edits} more edits "
                  f"{memory[1] / 1024:.1f} MiB")


if __name__ == "__main__":
    main()
