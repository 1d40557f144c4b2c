"""The symbol tables against CPython's symtable module: the same blocks (kind, name,
line) in the same order, and for every name in every block the same raw flags, scope
included. Names that a block only passes through to an enclosing function (flags
exactly FREE << 12) come in the order CPython's set of free names happens to iterate,
so they are compared as a set; every other name must come in recording order. When
CPython's symbol table refuses a program, twc must refuse it with the same message on
the same line (the exact positions are compared through compile() in test_compile).

There are no intended differences: CPython lists the children of an inlined list, set
or dict comprehension in its place, and twc's answer does the same."""

from __future__ import annotations

import pytest

import compile_cases
import corpus
from oracle import VERSIONS
from test_compile import NATIVE_TESTS
from twc import Twc, twc_unavailable

PASS_THROUGH = 4 << 12



def _shape(table: dict):
    ordered = [tuple(s) for s in table["symbols"] if s[1] != PASS_THROUGH]
    passing = sorted(tuple(s) for s in table["symbols"] if s[1] == PASS_THROUGH)
    return (table["kind"], table["name"], table["lineno"], ordered, passing,
            [_shape(c) for c in table["children"]])


def _first_difference(ours, theirs, path="top"):
    if ours[:3] != theirs[:3]:
        return "%s: block %s, CPython %s" % (path, ours[:3], theirs[:3])
    if ours[3] != theirs[3] or ours[4] != theirs[4]:
        mine, cp = dict((s[0], s[1]) for s in ours[3] + ours[4]), dict((s[0], s[1]) for s in theirs[3] + theirs[4])
        names = sorted(set(mine) | set(cp))
        flags = [(n, mine.get(n), cp.get(n)) for n in names if mine.get(n) != cp.get(n)]
        return "%s/%s: (name, twc flags, CPython flags) %s, order twc %s, CPython %s" % (
            path, ours[1], flags, [s[0] for s in ours[3]], [s[0] for s in theirs[3]])
    if len(ours[5]) != len(theirs[5]):
        return "%s/%s: children twc %s, CPython %s" % (path, ours[1], [c[1] for c in ours[5]],
                                                       [c[1] for c in theirs[5]])
    for a, b in zip(ours[5], theirs[5]):
        d = _first_difference(a, b, path + "/" + ours[1])
        if d:
            return d
    return None


def _check(version, cases, oracles):
    why = twc_unavailable("symtable", version)
    if why:
        pytest.skip("twc batch cannot answer yet: " + why)
    cases = list(cases)
    questions = [{"id": i, "mode": "symtable", "src": src} for i, (_, src) in enumerate(cases)]
    want = oracles(version).ask(questions)
    with Twc("symtable", version) as t:
        got = t.ask(questions)
    # Programs CPython's parser refuses belong to the parser's comparisons.
    refused = [q for q, w in zip(questions, want) if "error" in w]
    parsed = {q["id"]: a.get("ok") for q, a in zip(refused, oracles(version).ask(
        [dict(q, mode="parse") for q in refused]))}
    compared, differences = 0, []
    for (name, src), q, w, g in zip(cases, questions, want, got):
        if w.get("ok"):
            compared += 1
            if not g.get("ok"):
                differences.append("%s: twc refuses %s" % (name, g))
            else:
                d = _first_difference(_shape(g["table"]), _shape(w["table"]))
                if d:
                    differences.append("%s: %s" % (name, d))
        elif parsed.get(q["id"]):
            # The symbol table refuses the program: so must ours, with the same message
            # on the same line (positions are compared exactly through compile()).
            if not g.get("error") or (g["error"][0], g["error"][2]) != (w["error"][0], w["error"][2]):
                differences.append("%s: CPython refuses %s, twc answers %s" % (name, w["error"], g))
    assert compared > 0
    assert not differences, "%d of %d tables differ:\n%s" % (len(differences), compared, "\n".join(differences[:20]))


def test_scoping_programs(oracles, version):
    _check(version, compile_cases.scoping(), oracles)


def test_refusals_of_the_symbol_table(oracles, version):
    _check(version, compile_cases.snippets(), oracles)


def test_standard_library(oracles, version):
    _check(version, corpus.pyodide_stdlib(version), oracles)


@pytest.mark.parametrize("native_version", [v for v in VERSIONS if v != "3.14"])
def test_native_scoping_tests(oracles, native_version):
    if not corpus.native_lib_available(native_version):
        pytest.skip("no native %s library on this machine" % native_version)
    cases = [(n, s) for n, s in corpus.native_lib(native_version) if n.rsplit("/", 1)[-1] in NATIVE_TESTS]
    _check(native_version, cases, oracles)
