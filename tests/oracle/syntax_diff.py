"""twc's syntax errors against CPython's, case by case, tallied per family of broken
programs.

    tally = run("3.13", cases, oracle=o, native=n)   # cases: (name, family, source)
    print(tally.table())       # per family: accept/refuse and exact agreement
    print(tally.classes())     # each class of difference with its first examples
    assert tally.clean

An outcome per case:
- `agree`: both accept with the same tree, or both refuse with the same (line, offset,
  message);
- `accepts` / `refuses`: twc accepts what CPython refuses, or the reverse;
- `message`: both refuse, with different messages;
- `position`: both refuse with the same message at another line or offset;
- `tree`: both accept, with different trees.
Cases where CPython raised something other than a SyntaxError are `outside` the
comparison; with a native interpreter of the version beside the pyodide one, cases
on which the two CPython releases disagree are set aside as `patch` differences;
cases listed in known_differences.txt are `known`.

Run as a script for the large local comparison:

    python3 tests/oracle/syntax_diff.py --cases 30000 --local [--grammar 3.13] [--seed 1]
"""

from __future__ import annotations

import argparse
import collections
import dataclasses
import os
import re
import sys
from typing import Iterable

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import broken  # noqa: E402
import corpus  # noqa: E402
from oracle import VERSIONS, Oracle, native_python  # noqa: E402
from twc import Twc, load_known, twc_unavailable, verdict  # noqa: E402

OUTCOMES = ("agree", "accepts", "refuses", "message", "position", "tree")


def outcome(want: dict, got: dict) -> str | None:
    """The outcome of one case (see the module's text); None when CPython's answer is
    outside the comparison."""
    vw, vg = verdict(want, "parse"), verdict(got, "parse")
    if vw is None:
        return None
    if vw == vg:
        return "agree"
    if vg is None:  # twc crashed or faulted
        return "accepts" if vw[0] == "error" else "refuses"
    if vw[0] == "ok":
        return "tree" if vg[0] == "ok" else "refuses"
    if vg[0] == "ok":
        return "accepts"
    return "message" if vw[3] != vg[3] else "position"


_QUOTED = re.compile(r"'([^']*)'")
_NUMBER = re.compile(r"\d+")
_FIXED_WORDS = broken.KEYWORDS | {"print", "exec", "except*", "!=", "<>", "==", ":=", "unicodeescape"}


def _blank_quoted(m: re.Match) -> str:
    text = m.group(1)
    fixed = text in _FIXED_WORDS or (len(text) <= 3 and not any(c.isalnum() for c in text))
    return m.group() if fixed else "'_'"


def template(message: str) -> str:
    """A message with its varying parts (numbers, names and characters in quotes)
    blanked, so that the differences of one kind fall into one class."""
    return _NUMBER.sub("N", _QUOTED.sub(_blank_quoted, message))


def _describe(answer: dict) -> str:
    if answer.get("ok"):
        return "accepts"
    if "error" in answer:
        return template(answer["error"][2])
    if "exception" in answer:
        return "raises %s" % answer["exception"][0]
    return "crashes"


@dataclasses.dataclass
class FamilyCounts:
    cases: int = 0
    refused: int = 0          # cases CPython refuses
    same_verdict: int = 0     # both accept or both refuse
    exact: int = 0            # both refuse with the same (line, offset, message)
    outcomes: collections.Counter = dataclasses.field(default_factory=collections.Counter)


@dataclasses.dataclass
class Tally:
    version: str
    families: dict = dataclasses.field(default_factory=dict)          # name -> FamilyCounts
    # (outcome, CPython's message class, twc's) -> [count, [(name, src, want, got), ...]]
    differences: dict = dataclasses.field(default_factory=dict)
    outside: list = dataclasses.field(default_factory=list)           # (name, CPython's answer)
    patch: list = dataclasses.field(default_factory=list)             # (name, src, pyodide, native, twc)
    known: list = dataclasses.field(default_factory=list)             # (name, reason)
    stale_known: list = dataclasses.field(default_factory=list)       # names
    messages: collections.Counter = dataclasses.field(default_factory=collections.Counter)  # CPython's
    results: dict = dataclasses.field(default_factory=dict)  # name -> (CPython's answer, outcome or None)

    @property
    def clean(self) -> bool:
        return not self.differences and not self.stale_known

    def total(self) -> FamilyCounts:
        t = FamilyCounts()
        for c in self.families.values():
            t.cases += c.cases
            t.refused += c.refused
            t.same_verdict += c.same_verdict
            t.exact += c.exact
            t.outcomes.update(c.outcomes)
        return t

    def table(self) -> str:
        """Per family: cases compared, cases CPython refuses, accept/refuse agreement
        over all cases, exact (message, line, offset) agreement over the refused ones."""
        rows = [("family", "cases", "refused", "accept/refuse", "exact", "differences")]

        def row(name, c):
            diff = ", ".join("%s %d" % (o, c.outcomes[o]) for o in OUTCOMES[1:] if c.outcomes[o])
            rows.append((name, str(c.cases), str(c.refused), _percent(c.same_verdict, c.cases),
                         _percent(c.exact, c.refused), diff or "-"))

        for name in sorted(self.families):
            row(name, self.families[name])
        row("all", self.total())
        widths = [max(len(r[i]) for r in rows) for i in range(5)]
        lines = ["grammar %s" % self.version]
        for r in rows:
            lines.append("  ".join(r[i].ljust(widths[i]) for i in range(5)) + "  " + r[5])
        if self.outside:
            lines.append("%d cases outside the comparison (CPython raised no SyntaxError)" % len(self.outside))
        if self.patch:
            lines.append("%d cases where the native CPython %s and the pyodide one differ" % (len(self.patch),
                                                                                              self.version))
        if self.known:
            lines.append("%d reviewed differences (known_differences.txt, REVIEWED_REFUSALS)" % len(self.known))
        if self.stale_known:
            lines.append("listed as reviewed differences but now agreeing (remove them): "
                         + ", ".join(self.stale_known))
        return "\n".join(lines)

    def classes(self, examples: int = 2, width: int = 400) -> str:
        """Each class of difference, most frequent first, with its first examples."""
        lines = []
        for (kind, want, got), (count, first) in sorted(self.differences.items(), key=lambda kv: -kv[1][0]):
            lines.append("%5d %-8s cpython: %s | twc: %s" % (count, kind, want, got))
            for name, src, w, g in first[:examples]:
                lines.append("        %s\n          src:     %s\n          cpython: %s\n          twc:     %s"
                             % (name, _clip(repr(src), width), _answer(w), _answer(g)))
        return "\n".join(lines)

    def patch_examples(self, examples: int = 5, width: int = 300) -> str:
        lines = []
        for name, src, w, n, g in self.patch[:examples]:
            lines.append("  %s\n    src:     %s\n    pyodide: %s\n    native:  %s\n    twc:     %s"
                         % (name, _clip(repr(src), width), _answer(w), _answer(n), _answer(g)))
        return "\n".join(lines)

    def report(self, examples: int = 2) -> str:
        parts = [self.table()]
        if self.differences:
            parts.append("classes of difference:\n" + self.classes(examples))
        return "\n".join(parts)


def _percent(part: int, whole: int) -> str:
    return "%d/%d (%.2f%%)" % (part, whole, 100.0 * part / whole) if whole else "-"


def _clip(text: str, width: int) -> str:
    return text if len(text) <= width else text[:width] + "..."


def _answer(a: dict) -> str:
    if a.get("ok"):
        return "accepts"
    if "error" in a:
        return repr(tuple(a["error"]))
    return repr(a)[:200]


# Reviewed differences that are a rule of our grammar rather than one case: (grammar,
# the start of twc's message where CPython accepts, reason).
REVIEWED_REFUSALS = [
    ("3.13", "f-string: newlines are not allowed in format specifiers for single quoted",
     "our 3.13 grammar refuses a line break in a single-quoted format specifier; CPython 3.13.0 to 3.13.2 "
     "end the specifier there"),
]


def reviewed_refusal(version: str, want: dict, got: dict) -> str | None:
    """The reason when twc refuses with a reviewed message where CPython accepts, or
    where CPython reads past that place and refuses later for another reason."""
    if "error" not in got or not (want.get("ok") or "error" in want):
        return None
    for grammar, start, reason in REVIEWED_REFUSALS:
        if grammar == version and got["error"][2].startswith(start):
            return reason
    return None


def tally(version: str, cases: list, want: list, native: list | None, got: list,
          known: dict | None = None, examples: int = 5) -> Tally:
    """The comparison of one grammar's answers: `cases` are (name, family, source);
    `want` CPython's (pyodide) answers, `native` the native interpreter's or None,
    `got` twc's."""
    t = Tally(version)
    known = known or {}
    for i, (name, family, src) in enumerate(cases):
        w, g = want[i], got[i]
        n = native[i] if native is not None else None
        if "error" in w:
            t.messages[w["error"][2]] += 1
        reason = reviewed_refusal(version, w, g)
        if reason is not None:
            t.known.append((name, reason))
            continue
        reason = known.get(("parse", name))
        if reason is not None:
            if outcome(w, g) == "agree":
                t.stale_known.append(name)
            else:
                t.known.append((name, reason))
            continue
        kind = outcome(w, g)
        t.results[name] = (w, kind)
        if kind is None:
            t.outside.append((name, w))
            continue
        if n is not None and verdict(n, "parse") != verdict(w, "parse"):
            t.patch.append((name, src, w, n, g))
            continue
        c = t.families.setdefault(family, FamilyCounts())
        c.cases += 1
        c.outcomes[kind] += 1
        refused = not w.get("ok")
        c.refused += refused
        if refused == (not g.get("ok")):
            c.same_verdict += 1
        if refused and kind == "agree":
            c.exact += 1
        if kind != "agree":
            key = (kind, _describe(w), _describe(g))
            entry = t.differences.setdefault(key, [0, []])
            entry[0] += 1
            if len(entry[1]) < examples:
                entry[1].append((name, src, w, g))
    return t


def run(version: str, cases: list, *, oracle: Oracle, native: Oracle | None = None,
        known: dict | None = None, examples: int = 5) -> Tally:
    """Asks CPython (and the native interpreter, when given) and `twc batch` about
    every case and tallies the outcomes."""
    questions = [{"id": i, "mode": "parse", "src": src} for i, (_, _, src) in enumerate(cases)]
    want = oracle.ask(questions)
    other = native.ask(questions) if native is not None else None
    with Twc("parse", version) as t:
        got = t.ask(questions)
    return tally(version, cases, want, other, got, known=load_known() if known is None else known,
                 examples=examples)


def unit_sources(version: str, local: bool, packages: str | None = None) -> Iterable[tuple]:
    """Where units come from: the pyodide standard library, with `local` also the
    native interpreter's library with its tests (when the machine has one), and with
    `packages` only the releases downloaded there by package_corpus.py."""
    if packages:
        import package_corpus
        for entry in sorted(os.listdir(packages)):
            yield from package_corpus.sources(os.path.join(packages, entry))
        return
    yield from corpus.pyodide_stdlib(version)
    if local:
        yield from corpus.native_lib(version, tests=True)


def main(argv=None) -> int:
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--grammar", action="append", choices=VERSIONS, help="default: all three")
    ap.add_argument("--cases", type=int, default=3000, help="broken programs per grammar")
    ap.add_argument("--units", type=int, default=0, help="units drawn per grammar (default: cases / 2)")
    ap.add_argument("--seed", type=int, default=0)
    ap.add_argument("--local", action="store_true", help="draw units from the native libraries too")
    ap.add_argument("--packages", help="draw units only from the package releases in this directory "
                                       "(package_corpus.py --cache)")
    ap.add_argument("--examples", type=int, default=2)
    ap.add_argument("--families", help="comma-separated families (default: all)")
    ap.add_argument("--no-native", action="store_true", help="do not ask the native interpreters")
    args = ap.parse_args(argv)
    status = 0
    for version in args.grammar or VERSIONS:
        why = twc_unavailable("parse", version)
        if why:
            print("twc batch cannot answer: " + why)
            return 2
        with Oracle(version) as o:
            units = broken.base_units(o, unit_sources(version, args.local, args.packages), args.units or args.cases // 2,
                                      seed=args.seed)
            cases = broken.broken_cases(units, args.cases, seed=args.seed,
                                        families=args.families.split(",") if args.families else None)
            native = None
            if not args.no_native and native_python(version):
                native = Oracle(version, native=True).start()
            try:
                t = run(version, cases, oracle=o, native=native, examples=args.examples)
            finally:
                if native is not None:
                    native.close()
        print(t.report(args.examples))
        if t.patch:
            print("patch-level differences between the two CPython %s releases (first ones):" % version)
            print(t.patch_examples())
        print()
        status |= not t.clean
    return status


if __name__ == "__main__":
    sys.exit(main())
