// The CPython oracle: `node runner.js 3.12|3.13|3.14` loads that version's pyodide once
// (one Node process can hold only one of them), then answers JSON questions read from
// stdin, one per line, with one JSON line each on stdout, in order. The questions are
// handed to answer.py untouched (Node never parses them, so lone surrogates and other
// odd text survive as the client escaped them) in batches of whatever lines have
// arrived, which keeps thousands of questions per second flowing.
//
// If the interpreter dies on a question (very deep input can exhaust the WebAssembly
// stack), the answers already given are flushed and the process exits with status 3;
// the client blames the first unanswered question and starts a new process.
"use strict";
const fs = require("fs");
const path = require("path");

const PACKAGES = { "3.12": "pyodide312", "3.13": "pyodide313", "3.14": "pyodide314" };

function fail(message, status) {
  process.stderr.write("runner: " + message + "\n");
  process.exit(status);
}

async function main() {
  const version = process.argv[2];
  const pkg = PACKAGES[version];
  if (!pkg) fail("usage: node runner.js 3.12|3.13|3.14", 2);
  const { loadPyodide } = require(pkg);
  // Anything the interpreter prints by itself goes to stderr: stdout carries answers only.
  const toStderr = (s) => process.stderr.write(s + "\n");
  const py = await loadPyodide({ stdout: toStderr, stderr: toStderr });
  // answer.py runs as a module of its own (not __main__, which would start its stdin
  // loop for native interpreters).
  const scope = py.runPython("{'__name__': 'answer'}");
  py.runPython(fs.readFileSync(path.join(__dirname, "answer.py"), "utf8"), { globals: scope });
  const answerLines = scope.get("answer_lines");

  let out = [];
  const emit = (line) => { out.push(line); };
  let pending = "";
  let dead = false;

  const flush = (then) => {
    if (out.length === 0) { if (then) then(); return; }
    const text = out.join("\n") + "\n";
    out = [];
    if (then) process.stdout.write(text, then); else process.stdout.write(text);
  };

  const run = (text) => {
    try {
      answerLines(text, emit);
    } catch (e) {
      dead = true;
      process.stdin.pause();
      process.stderr.write("runner: interpreter died: " + String(e && e.message || e).slice(0, 500) + "\n");
      flush(() => process.exit(3));
      return;
    }
    flush();
  };

  process.stdin.setEncoding("utf8");
  process.stdin.on("data", (chunk) => {
    if (dead) return;
    pending += chunk;
    const cut = pending.lastIndexOf("\n");
    if (cut < 0) return;
    const text = pending.slice(0, cut);
    pending = pending.slice(cut + 1);
    run(text);
  });
  process.stdin.on("end", () => {
    if (dead) return;
    if (pending.trim()) run(pending);
    pending = "";
    flush(() => process.exit(0));
  });
  // Tell the client the interpreter is loaded (a line that is not an answer).
  process.stdout.write(JSON.stringify({ ready: version, python: py.runPython("import sys; sys.version.split()[0]") }) + "\n");
}

main().catch((e) => fail(String(e && e.stack || e), 1));
