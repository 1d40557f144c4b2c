"""Our side of the differential tests: `twc batch` (path from $TWC, default build/twc)
answering the same questions as the oracle, and `compare` to put both side by side.

    with Twc("parse", "3.13") as t:
        t.ask([{"id": 1, "src": "x = 1"}])   # [{"id": 1, "ok": True, "dump": "..."}]

    summary = compare("3.13", "compile", corpus.pyodide_stdlib("3.13"))
    assert summary.clean, summary.report()
"""

from __future__ import annotations

import dataclasses
import os
import subprocess
from typing import Iterable

from lines import Asker, LineChild
from oracle import HERE, Oracle

ROOT = os.path.dirname(os.path.dirname(HERE))
MODES = ("parse", "locations", "compile", "tokenize", "tokenize-strict", "symtable")


def twc_path() -> str:
    return os.environ.get("TWC") or os.path.join(ROOT, "build", "twc")


def twc_unavailable(mode: str, grammar: str = "3.12") -> str | None:
    """Why `twc batch --mode <mode>` cannot answer yet (its own message), or None when
    it answers."""
    path = twc_path()
    if not os.path.exists(path):
        return "%s is not built" % path
    try:
        proc = subprocess.run([path, "batch", "--mode", mode, "--grammar", grammar],
                              input=b'{"id": 0, "src": "pass\\n"}\n', capture_output=True, timeout=60)
    except (OSError, subprocess.SubprocessError) as e:
        return "twc batch does not run: %s" % e
    if proc.returncode != 0 or not proc.stdout.strip():
        return (proc.stderr.decode(errors="replace").strip()
                or "twc batch exited with status %d" % proc.returncode)
    return None


class Twc(Asker):
    """`twc batch` for one mode and grammar; the same ask/ask_iter as the oracle. A
    question twc dies on is answered {"ok": False, "crashed": True} (and twc restarts)."""

    def __init__(self, mode: str, grammar: str, *, stderr=subprocess.DEVNULL) -> None:
        if mode not in MODES:
            raise ValueError("unknown mode %r" % mode)
        self.mode = mode
        self.grammar = grammar
        self.child = LineChild([twc_path(), "batch", "--mode", mode, "--grammar", grammar],
                               ready=False, persistent=False, stderr=stderr,
                               name="twc batch %s %s" % (mode, grammar))


# -- comparing ---------------------------------------------------------------------------
def verdict(answer: dict, mode: str, exact_errors: bool = True):
    """What must agree between CPython and us: the dump (parse) or success (compile), or
    the (line, offset, message) of the error (only the refusal itself when not
    `exact_errors`). None for answers outside the comparison (the oracle raised
    something other than SyntaxError, or crashed)."""
    if answer.get("ok"):
        return ("ok", answer.get("dump")) if mode in ("parse", "locations") else ("ok",)
    if "error" in answer:
        return ("error",) + (tuple(answer["error"]) if exact_errors else ())
    return None


@dataclasses.dataclass
class Summary:
    version: str
    mode: str
    total: int = 0
    agreed: int = 0
    mismatches: int = 0
    examples: list = dataclasses.field(default_factory=list)  # (name, src, cpython, twc)
    outside: list = dataclasses.field(default_factory=list)   # (name, cpython answer)
    twc_failures: int = 0  # twc crashed or faulted (counted in mismatches too)
    # Cases where the native interpreter of the version disagrees with the pyodide one:
    # (name, src, pyodide answer, native answer, twc answer). Not counted above.
    patch_differences: list = dataclasses.field(default_factory=list)
    # Reviewed differences (known_differences.txt) met in this run, and listed ones that
    # now agree (the list must be mended: drop them).
    known: list = dataclasses.field(default_factory=list)     # (name, reason)
    stale_known: list = dataclasses.field(default_factory=list)  # names

    @property
    def clean(self) -> bool:
        """No difference except the reviewed ones, and no stale entry among those."""
        return self.mismatches == 0 and not self.stale_known

    def report(self, width: int = 300) -> str:
        lines = ["%s %s: %d cases, %d agree, %d differ, %d outside the comparison, %d twc crashes/faults,"
                 " %d reviewed differences"
                 % (self.mode, self.version, self.total, self.agreed, self.mismatches,
                    len(self.outside), self.twc_failures, len(self.known))]
        if self.stale_known:
            lines.append("listed as reviewed differences but now agreeing (remove them): "
                         + ", ".join(self.stale_known))
        for name, src, want, got in self.examples:
            lines.append("- %s\n  src:     %s\n  cpython: %s\n  twc:     %s"
                         % (name, _clip(repr(src), width), _clip(repr(want), width), _clip(repr(got), width)))
        if self.patch_differences:
            lines.append("%d cases where the two CPython %s releases differ:"
                         % (len(self.patch_differences), self.version))
            for name, src, want, native, got in self.patch_differences[:10]:
                lines.append("- %s\n  src:     %s\n  pyodide: %s\n  native:  %s\n  twc:     %s"
                             % (name, _clip(repr(src), width), _clip(repr(want), width),
                                _clip(repr(native), width), _clip(repr(got), width)))
        return "\n".join(lines)


def _clip(text: str, width: int) -> str:
    return text if len(text) <= width else text[:width] + "..."


def _answers(oracle: Oracle | None, version: str, native: bool, questions: list) -> list:
    if oracle is not None:
        return oracle.ask(questions)
    with Oracle(version, native=native) as o:
        return o.ask(questions)


KNOWN_FILE = os.path.join(HERE, "known_differences.txt")


def load_known(path: str = KNOWN_FILE) -> dict:
    """The reviewed differences: {(mode, case name): reason}. One per line,
    "mode<TAB>case name<TAB>reason", where the mode may name one version only
    ("compile@3.13"); "#" lines are comments."""
    known = {}
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                line = line.rstrip("\n")
                if line.strip() and not line.startswith("#"):
                    mode, name, reason = line.split("\t", 2)
                    known[(mode, name)] = reason
    return known


def compare(version: str, mode: str, cases: Iterable[tuple], *, oracle: Oracle | None = None,
            native: Oracle | bool = False, known: dict | None = None, examples: int = 10,
            exact_errors: bool = True) -> Summary:
    """Asks CPython `version` and `twc batch --mode <mode> --grammar <version>` about
    every (name, source) case and summarises where they differ. Pass an open `oracle`
    to reuse one interpreter across calls. With `native` (True, or an open native
    Oracle) the machine's own interpreter of the version is asked too, and the cases
    where the two CPython releases disagree are listed apart (`patch_differences`).
    `known` ({(mode, name): reason}, default: known_differences.txt) sets reviewed
    differences aside; check `summary.clean`."""
    cases = list(cases)
    questions = [{"id": i, "mode": mode, "src": src} for i, (_, src) in enumerate(cases)]
    want = _answers(oracle, version, False, questions)
    if native:
        other = _answers(native if isinstance(native, Oracle) else None, version, True, questions)
    else:
        other = want
    with Twc(mode, version) as t:
        got = t.ask(questions)
    return summarize(version, mode, cases, want, other, got, known=load_known() if known is None else known,
                     examples=examples, exact_errors=exact_errors)


def summarize(version: str, mode: str, cases: list, want: list, other: list, got: list,
              known: dict | None = None, examples: int = 10, exact_errors: bool = True) -> Summary:
    """The comparison itself: per case the pyodide answer `want`, the native one
    `other` (pass `want` again when there is none) and twc's `got`."""

    summary = Summary(version, mode, total=len(cases))
    known = known or {}
    for (name, src), w, n, g in zip(cases, want, other, got, strict=True):
        reason = known.get((mode, name)) or known.get(("%s@%s" % (mode, version), name))
        if reason is not None:
            if verdict(g, mode, exact_errors) == verdict(w, mode, exact_errors):
                summary.stale_known.append(name)
            else:
                summary.known.append((name, reason))
            continue
        vw = verdict(w, mode, exact_errors)
        if vw is None:
            summary.outside.append((name, w))
            continue
        if verdict(n, mode, exact_errors) != vw:
            summary.patch_differences.append((name, src, w, n, g))
            continue
        if verdict(g, mode, exact_errors) == vw:
            summary.agreed += 1
            continue
        summary.mismatches += 1
        if g.get("crashed") or "exception" in g:
            summary.twc_failures += 1
        if len(summary.examples) < examples:
            summary.examples.append((name, src, w, g))
    return summary
