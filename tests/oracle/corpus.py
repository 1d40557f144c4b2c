"""Corpora of Python sources for differential tests, each an iterator of (name, source).

- `pyodide_stdlib(version)`: the standard library shipped inside the pyodide package of
  that version (python_stdlib.zip); present wherever the oracle is installed.
- `native_lib(version, tests=True)`: the library of a native interpreter of that
  version found through pyenv at run time, including Lib/test (rich in the newest
  syntax and in deliberately broken snippets); empty when the machine has none, so
  tests using it must skip on `native_lib_available(version)`.
- `synthetic(name)` / `register(name)`: generators of made-up cases; any test module
  may register its own (small snippets, mutations of real code, ...).
- `mutations(name, source)`: broken variants of a real file, for syntax-error tests.

Sources that are not UTF-8 are skipped: the front end sees decoded text.
"""

from __future__ import annotations

import glob
import os
import random
import zipfile
from typing import Callable, Iterable, Iterator

from oracle import HERE, PACKAGES, native_python

Case = tuple  # (name, source)


def _decode(data: bytes) -> str | None:
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return None


def pyodide_stdlib(version: str) -> Iterator[Case]:
    path = os.path.join(HERE, "node_modules", PACKAGES[version], "python_stdlib.zip")
    with zipfile.ZipFile(path) as z:
        for name in sorted(z.namelist()):
            if not name.endswith(".py"):
                continue
            text = _decode(z.read(name))
            if text is not None:
                yield "stdlib-%s/%s" % (version, name), text


def native_lib_dir(version: str) -> str | None:
    """The native interpreter's library folder, only when TW_FULL_CORPUS=1: comparing
    several thousand files per version takes long, so the default run (CI) compares
    the pyodide standard libraries and generated cases, and a developer asks for the
    full local corpora with `TW_FULL_CORPUS=1 bash tests/run`."""
    if os.environ.get("TW_FULL_CORPUS") != "1":
        return None
    python = native_python(version)
    if python is None:
        return None
    lib = os.path.join(os.path.dirname(os.path.dirname(python)), "lib", "python" + version)
    return lib if os.path.isdir(lib) else None


def native_lib_available(version: str) -> bool:
    return native_lib_dir(version) is not None


def native_lib(version: str, tests: bool = True) -> Iterator[Case]:
    lib = native_lib_dir(version)
    if lib is None:
        return
    for path in sorted(glob.glob(os.path.join(lib, "**", "*.py"), recursive=True)):
        rel = os.path.relpath(path, lib)
        top = rel.split(os.sep, 1)[0]
        if top == "site-packages" or (not tests and top in ("test", "idlelib")):
            continue
        with open(path, "rb") as f:
            text = _decode(f.read())
        if text is not None:
            yield "lib-%s/%s" % (version, rel.replace(os.sep, "/")), text


# -- synthetic cases -----------------------------------------------------------------
SYNTHETIC: dict[str, Callable[[], Iterable[Case]]] = {}


def register(name: str):
    """Decorator: `@register("walrus")` on a function returning/yielding (name, source)."""
    def wrap(fn):
        SYNTHETIC[name] = fn
        return fn
    return wrap


def synthetic(*names: str) -> Iterator[Case]:
    """The cases of the named generators (all registered ones when none is named)."""
    for n in names or sorted(SYNTHETIC):
        for case_name, src in SYNTHETIC[n]():
            yield "%s/%s" % (n, case_name), src


# Edits that break programs in the ways people do: lost or doubled brackets, colons,
# commas and quotes, stray keywords and operators, wrong indentation.
_INSERTS = ("(", ")", "[", "]", "{", "}", ":", ",", "=", "*", "**", "'", '"', "\\", " if ",
            " else ", " lambda ", " await ", " yield ", " not ", " in ", "async ", "return ",
            "\n", "\n  ", "\t", ";", ".", "@", "->", ":=", "f'{", "}'", "#")


def mutations(name: str, source: str, count: int = 20, seed: int = 0) -> Iterator[Case]:
    """`count` variants of `source`, each with one edit at a random place: a character
    deleted, a character doubled, or one of the edits above inserted. Deterministic for
    a given seed, so a failing case can be named and repeated."""
    if not source:
        return
    rng = random.Random("%s:%d" % (name, seed))
    for i in range(count):
        at = rng.randrange(len(source))
        how = rng.randrange(3)
        if how == 0:
            text = source[:at] + source[at + 1:]
            what = "del"
        elif how == 1:
            text = source[:at] + source[at] + source[at:]
            what = "dup"
        else:
            ins = rng.choice(_INSERTS)
            text = source[:at] + ins + source[at:]
            what = "ins" + repr(ins)
        yield "%s~%d:%s@%d" % (name, i, what, at), text


_CONTINUATIONS = ("else", "elif", "except", "finally", "case")


def _starts_statement(line: str) -> bool:
    """Whether an unindented line can start a chunk: not blank, not a comment or a
    closing bracket, not the continuation clause of a compound statement."""
    if not line.strip() or line[:1] in (" ", "\t", "#", ")", "]", "}"):
        return False
    word = line.split(None, 1)[0].rstrip(":")
    return word not in _CONTINUATIONS and not word.startswith(("except*", "else:"))


def lines_of(cases: Iterable[Case], max_lines: int = 40) -> Iterator[Case]:
    """Small cases cut from big ones: each file split into chunks of at least
    `max_lines` lines (unless the file ends), each cut made before an unindented line
    that starts a statement, outside triple-quoted strings and not after a decorator.
    The cuts are a heuristic: a few chunks may not compile on their own."""
    for name, src in cases:
        lines = src.splitlines(keepends=True)
        start = 0
        quotes = 0  # triple quotes seen since the start of the file
        for i, line in enumerate(lines):
            can_cut = (i - start >= max_lines and quotes % 2 == 0 and _starts_statement(line)
                       and not lines[i - 1].startswith("@"))
            if can_cut:
                yield "%s:%d" % (name, start + 1), "".join(lines[start:i])
                start = i
            quotes += line.count('"""') + line.count("\'\'\'")
        if start < len(lines):
            yield "%s:%d" % (name, start + 1), "".join(lines[start:])
