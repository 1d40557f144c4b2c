"""The compile check against CPython's compile(): every program that CPython's parser
accepts must be accepted or refused as CPython does, with CPython's (line, offset,
message). The few reviewed exceptions
are in known_differences.txt (mode "compile"), each with its cause:

- "future feature ... is not defined" and "not a chance" are placed at the import
  statement, as 3.13.0 and 3.12 place them; 3.13.2 places them at the imported name.
"""

from __future__ import annotations

import pytest

import compile_cases
import corpus
from oracle import VERSIONS
from twc import Twc, compare, twc_unavailable

# Share of reviewed (position-only) differences a corpus may show.
MAX_REVIEWED = 0.005

# Test files of the native interpreters richest in the newest syntax and in scoping.
NATIVE_TESTS = ("test_scope.py", "test_symtable.py", "test_type_params.py", "test_named_expressions.py",
                "test_listcomps.py", "test_setcomps.py", "test_dictcomps.py", "test_genexps.py",
                "test_type_aliases.py", "test_super.py", "test_patma.py", "test_coroutines.py", "test_grammar.py",
                "test_positional_only_arg.py", "test_typing.py", "test_dataclasses.py", "test_compile.py",
                "test_except_star.py", "test_exceptions.py", "test_asyncgen.py", "test_fstring.py")


def _check(version, cases, oracles, native_oracles, generated=True):
    why = twc_unavailable("compile", version)
    if why:
        pytest.skip("twc batch cannot answer yet: " + why)
    cases = list(cases)
    if generated:
        # Generated programs CPython's parser refuses belong to the parser's comparisons.
        parsed = oracles(version).ask([{"id": i, "mode": "parse", "src": src} for i, (_, src) in enumerate(cases)])
        cases = [case for case, answer in zip(cases, parsed) if answer.get("ok")]
    summary = compare(version, "compile", cases, oracle=oracles(version),
                      native=native_oracles(version) or False)
    assert summary.clean, summary.report()
    assert summary.agreed > 0, summary.report()
    assert len(summary.known) <= MAX_REVIEWED * summary.total, summary.report()
    # A reviewed difference may only move a position: both sides refuse the program on
    # the same line with the same message.
    if summary.known:
        source = dict(cases)
        questions = [{"id": name, "mode": "compile", "src": source[name]} for name, _ in summary.known]
        want = oracles(version).ask(questions)
        with Twc("compile", version) as t:
            got = t.ask(questions)
        for q, w, g in zip(questions, want, got):
            assert "error" in w and "error" in g, (q, w, g)
            assert (w["error"][0], w["error"][2]) == (g["error"][0], g["error"][2]), (q, w, g)
    return summary


def test_refusals_in_every_placement(oracles, native_oracles, version):
    _check(version, compile_cases.snippets(), oracles, native_oracles)


def test_starred_expressions_in_every_place(oracles, native_oracles, version):
    _check(version, compile_cases.starred(), oracles, native_oracles)


def test_refusals_inside_real_code(oracles, native_oracles, version):
    sources = corpus.pyodide_stdlib("3.12")
    _check(version, compile_cases.mutations(sources, count=1000), oracles, native_oracles)


def test_blocks_nested_to_the_limit(oracles, native_oracles, version):
    _check(version, compile_cases.nesting(1000), oracles, native_oracles)


def test_scoping_programs(oracles, native_oracles, version):
    _check(version, compile_cases.scoping(), oracles, native_oracles)


def test_standard_library(oracles, native_oracles, version):
    _check(version, corpus.pyodide_stdlib(version), oracles, native_oracles, generated=False)


@pytest.mark.parametrize("native_version", [v for v in VERSIONS if v != "3.14"])
def test_native_tests_of_the_newest_syntax(oracles, native_oracles, native_version):
    if not corpus.native_lib_available(native_version):
        pytest.skip("no native %s library on this machine" % native_version)
    cases = [(n, s) for n, s in corpus.native_lib(native_version) if n.rsplit("/", 1)[-1] in NATIVE_TESTS]
    _check(native_version, cases, oracles, native_oracles, generated=False)

