"""twc refuses exactly what CPython refuses, with CPython's message at CPython's line
and offset: on broken programs made from real code (broken.py), and on hand-picked
programs for every message of the front end (syntax_snippets.py). CPython's answers
are asked at test time.

The number of broken programs per grammar is TW_SYNTAX_CASES (default 3000); with
TW_SYNTAX_LOCAL=1 the units are drawn from the native interpreters' libraries and
tests too. `python3 tests/oracle/syntax_diff.py --cases 30000 --local` prints the
full per-family report of a large run.
"""

import os
import re

import pytest

import broken
import cpython_snippets
import syntax_diff
from refusal_classes import REFUSAL_CLASSES
from oracle import VERSIONS
from syntax_snippets import COMPILE_MESSAGES, MESSAGES
from twc import Twc, compare, twc_unavailable, verdict

CASES = int(os.environ.get("TW_SYNTAX_CASES", "3000"))
LOCAL = os.environ.get("TW_SYNTAX_LOCAL", "") not in ("", "0")



def _require_twc(mode, version):
    why = twc_unavailable(mode, version)
    if why:
        pytest.skip("twc batch cannot answer yet: " + why)


def test_broken_programs(oracles, native_oracles, version):
    _require_twc("parse", version)
    o = oracles(version)
    units = broken.base_units(o, syntax_diff.unit_sources(version, LOCAL), max(CASES // 2, 1))
    cases = broken.broken_cases(units, CASES)
    tally = syntax_diff.run(version, cases, oracle=o, native=native_oracles(version))
    if not tally.clean:
        pytest.fail(tally.report(), pytrace=False)


def _snippet_cases(table):
    return [("%s #%d" % (message, i), "snippet", src)
            for message, sources in table.items() for i, src in enumerate(sources)]


def tallies_per_grammar(cases, oracles, native_oracles):
    """The tally of `cases` (parse mode) per grammar, computed once each."""
    done = {}

    def get(version):
        if version not in done:
            _require_twc("parse", version)
            done[version] = syntax_diff.run(version, cases, oracle=oracles(version),
                                            native=native_oracles(version), examples=20)
        return done[version]

    return get


@pytest.fixture(scope="module")
def snippet_tallies(oracles, native_oracles):
    """Per grammar, the tally of the hand-picked programs (parse mode)."""
    return tallies_per_grammar(_snippet_cases(MESSAGES), oracles, native_oracles)


@pytest.fixture(scope="module")
def class_tallies(oracles, native_oracles):
    """Per grammar, the tally of the refusal classes (parse mode)."""
    return tallies_per_grammar(_snippet_cases(REFUSAL_CLASSES), oracles, native_oracles)


def test_hand_picked_programs(snippet_tallies, version):
    tally = snippet_tallies(version)
    if not tally.clean:
        pytest.fail(tally.report(examples=20), pytrace=False)


def test_refusal_classes(class_tallies, version):
    tally = class_tallies(version)
    if not tally.clean:
        pytest.fail(tally.report(examples=20), pytrace=False)


def test_cpython_test_suite_programs(oracles, native_oracles, version):
    """The programs CPython's own test suites compile (read from the native
    interpreters' Lib/test; skipped where there are none)."""
    _require_twc("parse", version)
    seen, cases = set(), []
    for source in ("3.12", "3.13"):
        for name, src in cpython_snippets.snippets(source):
            if src not in seen:
                seen.add(src)
                cases.append((name, "cpython-tests", src))
    if not cases:
        pytest.skip("no native CPython with its test suite on this machine")
    tally = syntax_diff.run(version, cases, oracle=oracles(version), native=native_oracles(version))
    if not tally.clean:
        pytest.fail(tally.report(), pytrace=False)


def test_hand_picked_compile_refusals(oracles, version):
    _require_twc("compile", version)
    summary = compare(version, "compile", [(n, src) for n, _, src in _snippet_cases(COMPILE_MESSAGES)],
                      oracle=oracles(version))
    if not summary.clean:
        pytest.fail(summary.report(), pytrace=False)


def _pattern(message):
    return re.compile("^" + re.escape(message).replace(r"\{\}", ".*?") + "$")


def test_every_message_is_reached(oracles, snippet_tallies):
    """Each message of the inventory is CPython's answer to at least one of its
    programs under some grammar, and twc gives the same answer there."""
    reached = {m: 0 for m in list(MESSAGES) + list(COMPILE_MESSAGES)}
    wrong = {}
    for version in VERSIONS:
        results = snippet_tallies(version).results
        compile_cases = _snippet_cases(COMPILE_MESSAGES)
        questions = [{"id": i, "mode": "compile", "src": src} for i, (_, _, src) in enumerate(compile_cases)]
        with Twc("compile", version) as t:
            compiled = zip(compile_cases, oracles(version).ask(questions), t.ask(questions))
            answers = [(name, want, verdict(want, "compile") == verdict(got, "compile"))
                       for (name, _, _), want, got in compiled]
        answers += [(name, want, kind == "agree") for name, (want, kind) in results.items()]
        for name, want, agreed in answers:
            message = name.rsplit(" #", 1)[0]
            if "error" in want and _pattern(message).match(want["error"][2]):
                reached[message] += 1
                if not agreed:
                    wrong.setdefault(message, []).append(version)
    missing = [m for m, n in reached.items() if not n]
    assert not missing, "messages no hand-picked program brings out of CPython: %r" % missing
    assert not wrong, "messages where twc differs from CPython: %r" % wrong
