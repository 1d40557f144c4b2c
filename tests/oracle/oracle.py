"""Client of the CPython oracle: real CPython 3.12, 3.13 and 3.14 (pyodide builds run by
Node, see runner.js), or a native interpreter of the same minor version.

    with Oracle("3.13") as o:
        o.parse_dump("x = 1")              # ast.dump text (3.12 shape)
        o.compile_error("return")          # (1, 1, "'return' outside function")
        answers = o.ask([{"id": n, "mode": "compile", "src": s} for n, s in corpus])

Questions are dicts {"id": any, "mode": ..., "src": str} (or "bytes": base64 text
instead of "src", to let CPython decode the source itself). Modes and answers:

    parse     {"ok": true, "dump": str}          ast.parse + canonical ast.dump
    compile   {"ok": true}                       compile(src, "a.py", "exec")
    tokenize  {"ok": true, "tokens": [[type name, string, [line, col], [line, col]], ...]}
    symtable  {"ok": true, "table": {"kind", "name", "lineno", "symbols": [[name,
              flags, scope], ...], "children": [...]}}
    exec      {"ok": true, "out": str}           what the snippet printed

Refusals: {"ok": false, "error": [lineno, offset, msg]} for a SyntaxError (including
IndentationError and TabError), {"ok": false, "exception": [type name, message]} for
any other exception (MemoryError for "too complex", RecursionError, UnicodeDecodeError,
...), and {"ok": false, "crashed": true} when the interpreter died on the question (it
is restarted for the questions after it).
"""

from __future__ import annotations

import glob
import os
import shutil
import subprocess
from typing import Iterator

from lines import Asker, ChildError, LineChild

HERE = os.path.dirname(os.path.abspath(__file__))
VERSIONS = ("3.12", "3.13", "3.14")
PACKAGES = {"3.12": "pyodide312", "3.13": "pyodide313", "3.14": "pyodide314"}


class OracleError(RuntimeError):
    """The oracle cannot run, or it refused a question that a helper expected to pass."""

    def __init__(self, message: str, answer: dict | None = None) -> None:
        super().__init__(message)
        self.answer = answer


def node_modules_ready() -> bool:
    return all(os.path.isdir(os.path.join(HERE, "node_modules", p)) for p in PACKAGES.values())


def pyenv_root() -> str | None:
    """The pyenv root of this machine (asked at run time), or None."""
    root = os.environ.get("PYENV_ROOT")
    if not root and shutil.which("pyenv"):
        try:
            root = subprocess.run(["pyenv", "root"], capture_output=True, text=True,
                                  timeout=30).stdout.strip()
        except (OSError, subprocess.SubprocessError):
            root = None
    return root if root and os.path.isdir(root) else None


def native_python(version: str) -> str | None:
    """A native interpreter of this minor version installed through pyenv, or None."""
    root = pyenv_root()
    if not root:
        return None
    found = sorted(glob.glob(os.path.join(root, "versions", version + ".*", "bin", "python" + version)))
    return found[-1] if found else None


class Oracle(Asker):
    """One CPython of the given version answering questions. `native=True` uses the
    machine's own interpreter of that version (see `native_python`) instead of pyodide."""

    def __init__(self, version: str, *, native: bool = False, stderr=subprocess.DEVNULL) -> None:
        if version not in VERSIONS:
            raise ValueError("unknown version %r (one of %s)" % (version, ", ".join(VERSIONS)))
        self.version = version
        if native:
            python = native_python(version)
            if python is None:
                raise OracleError("no native Python %s on this machine" % version)
            command = [python, "-X", "utf8", os.path.join(HERE, "answer.py")]
        else:
            if not node_modules_ready():
                raise OracleError("the pyodide packages are not installed: run `npm ci` in tests/oracle")
            command = ["node", os.path.join(HERE, "runner.js"), version]
        self.child = LineChild(command, ready=True, persistent=True, cwd=HERE, stderr=stderr,
                               name="oracle " + version + (" (native)" if native else ""))

    @property
    def python(self) -> str:
        """The exact CPython version answering (e.g. "3.13.2")."""
        self.child.start()
        return self.child.banner["python"]

    def start(self) -> "Oracle":
        try:
            self.child.start()
        except ChildError as e:
            raise OracleError(str(e)) from e
        return self

    def __enter__(self) -> "Oracle":
        return self.start()

    # -- one question ----------------------------------------------------------------
    def answer(self, mode: str, src: str, **extra) -> dict:
        return self.ask([dict(extra, id=0, mode=mode, src=src)])[0]

    def _ok(self, mode: str, src: str, key: str):
        a = self.answer(mode, src)
        if not a["ok"]:
            raise OracleError("CPython %s refused the %s question: %s" % (self.version, mode, _refusal(a)), a)
        return a[key]

    def parse_dump(self, src: str) -> str:
        """ast.dump of the parsed source; OracleError when CPython refuses it."""
        return self._ok("parse", src, "dump")

    def parse_error(self, src: str) -> tuple | None:
        """(lineno, offset, msg) of the parser's SyntaxError, None when it parses."""
        return _error(self.version, self.answer("parse", src))

    def compile_error(self, src: str) -> tuple | None:
        """(lineno, offset, msg) of compile()'s SyntaxError, None when it compiles."""
        return _error(self.version, self.answer("compile", src))

    def tokens(self, src: str) -> list[tuple]:
        """tokenize.generate_tokens as (type name, string, (line, col), (line, col))."""
        return [(t, s, tuple(a), tuple(b)) for t, s, a, b in self._ok("tokenize", src, "tokens")]

    def symtables(self, src: str) -> dict:
        """The symbol tables of the module, nested as described at the top."""
        return self._ok("symtable", src, "table")

    def run(self, script: str) -> str:
        """What the script printed (for table generators: unicodedata, keyword, ...)."""
        return self._ok("exec", script, "out")


def _refusal(a: dict) -> str:
    if "error" in a:
        return "SyntaxError %r" % (tuple(a["error"]),)
    if "exception" in a:
        return "%s: %s" % tuple(a["exception"])
    return "the interpreter crashed"


def _error(version: str, a: dict) -> tuple | None:
    if a["ok"]:
        return None
    if "error" in a:
        return tuple(a["error"])
    raise OracleError("CPython %s: %s" % (version, _refusal(a)), a)


def flatten_tables(table: dict, depth: int = 0) -> Iterator[tuple]:
    """The nested symbol tables in preorder as (depth, kind, name, lineno, symbols)."""
    yield depth, table["kind"], table["name"], table["lineno"], [tuple(s) for s in table["symbols"]]
    for child in table["children"]:
        yield from flatten_tables(child, depth + 1)
