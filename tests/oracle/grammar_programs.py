"""Valid programs drawn from Python's grammar by `hypothesmith` (random derivations of
the grammar, and random concrete syntax trees), compared with CPython: every program
the version's CPython parses must parse for us to the same tree, and every program
it compiles must compile for us.

    python3 tests/oracle/grammar_programs.py --count 3000 [--grammar 3.13] [--seed 1]

The programs are drawn once (the generator's host interpreter keeps only those it
compiles itself) and asked of each grammar's CPython; the figures are per grammar:
programs compared, trees equal, compile verdicts equal.
"""

from __future__ import annotations

import argparse
import dataclasses
import os
import sys
import warnings
from typing import Iterator

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from oracle import VERSIONS, Oracle  # noqa: E402
from twc import Twc, twc_unavailable  # noqa: E402

STRATEGIES = ("grammar", "node")


def programs(count: int, seed: int = 0, strategy: str = "grammar") -> Iterator[tuple]:
    """Up to `count` distinct programs, as (name, source); the same arguments give
    the same programs."""
    import hypothesis
    import hypothesmith
    from hypothesis import HealthCheck, Phase, settings

    drawn: dict[str, None] = {}
    source = hypothesmith.from_grammar() if strategy == "grammar" else hypothesmith.from_node()

    @hypothesis.seed(seed)
    @settings(max_examples=count, database=None, deadline=None, phases=[Phase.generate],
              suppress_health_check=list(HealthCheck))
    @hypothesis.given(source)
    def draw(src):
        drawn.setdefault(src)

    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        draw()
    for i, src in enumerate(drawn):
        yield "%s-%d-%d" % (strategy, seed, i), src


@dataclasses.dataclass
class Figures:
    version: str
    programs: int = 0        # drawn
    parsed: int = 0          # CPython parses them
    same_tree: int = 0
    compiled: int = 0        # CPython compiles them
    same_compile: int = 0    # we compile them too
    examples: list = dataclasses.field(default_factory=list)  # (name, src, CPython's, ours)

    @property
    def clean(self) -> bool:
        return self.same_tree == self.parsed and self.same_compile == self.compiled

    def line(self) -> str:
        return ("grammar %s: %d programs, %d parsed by CPython, %d with the same tree; %d compiled by CPython, "
                "%d compiled by us" % (self.version, self.programs, self.parsed, self.same_tree, self.compiled,
                                       self.same_compile))


def compare(version: str, cases: list, oracle: Oracle, examples: int = 5) -> Figures:
    # Our 3.12 trees have 3.12.1's format specifiers (an empty constant kept); the
    # oracle's 3.12.7 joins them: compare in 3.12.7's shape, as the parse tests do.
    from test_parse import spec_pieces_joined
    shape = spec_pieces_joined if version == "3.12" else (lambda dump: dump)
    f = Figures(version, programs=len(cases))
    for mode in ("parse", "compile"):
        questions = [{"id": i, "mode": mode, "src": src} for i, (_, src) in enumerate(cases)]
        want = oracle.ask(questions)
        with Twc(mode, version) as t:
            got = t.ask(questions)
        for (name, src), w, g in zip(cases, want, got):
            if not w.get("ok"):
                continue
            same = g.get("ok") and (mode == "compile" or shape(g["dump"]) == w["dump"])
            if mode == "parse":
                f.parsed += 1
                f.same_tree += bool(same)
            else:
                f.compiled += 1
                f.same_compile += bool(same)
            if not same and len(f.examples) < examples:
                f.examples.append((name, src, w, g))
    return f


def main(argv=None) -> int:
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--grammar", action="append", choices=VERSIONS, help="default: all three")
    ap.add_argument("--count", type=int, default=1000, help="programs drawn per strategy")
    ap.add_argument("--seed", type=int, default=0)
    ap.add_argument("--strategy", action="append", choices=STRATEGIES, help="default: both")
    args = ap.parse_args(argv)
    cases = []
    for strategy in args.strategy or STRATEGIES:
        cases += list(programs(args.count, args.seed, strategy))
    return compare_grammars(cases, args.grammar or VERSIONS)


def compare_grammars(cases, versions, show_source=True):
    """Compares `cases` under each grammar and prints the figures; the exit status."""
    status = 0
    for version in versions:
        why = twc_unavailable("parse", version)
        if why:
            print("twc batch cannot answer: " + why)
            return 2
        with Oracle(version) as o:
            f = compare(version, cases, o)
        print(f.line(), flush=True)
        for name, src, w, g in f.examples:
            shown = "\n    src:     %r" % src[:400] if show_source else ""
            print("  %s%s\n    cpython: %.300r\n    twc:     %.300r" % (name, shown, w, g))
        status |= not f.clean
    return status


if __name__ == "__main__":
    sys.exit(main())
