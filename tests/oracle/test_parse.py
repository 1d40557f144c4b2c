"""Our syntax trees against CPython's. Every file of the corpora is parsed under every
grammar; CPython of that version decides: where it parses the file, our dump must be
its dump and every node's position its position, and where it refuses the file
(SyntaxError), we must refuse it too. (The
wording and position of refusals are compared by the syntax-error tests.)

Corpora: the standard libraries inside the three pyodide packages and the generated
programs of syntax_features.py always; the native interpreters' libraries with their
test suites when this machine has them.

Known differences, each with its reason, are removed by `comparable` below before
comparing; there are no per-file exceptions.
"""

from __future__ import annotations

import pytest

import syntax_features  # noqa: F401  (registers the generated corpora)
from corpus import native_lib, native_lib_available, pyodide_stdlib, synthetic
from oracle import VERSIONS
from twc import Twc, twc_unavailable

EXAMPLES = 8


# -- known differences ---------------------------------------------------------------------
# 3.12 format specs: the grammar's rule for 3.12 turns every literal piece of a format
# spec into its own Constant, the empty ones included (3.12.1 keeps some of them, e.g.
# after a nested field); CPython 3.12.7 drops the empty ones as 3.13 does. Our dump
# therefore has `Constant(value='')` items in 3.12 format specs where CPython 3.12.7 has
# none; they are removed before comparing.
SPEC = "format_spec=JoinedStr(values=["
EMPTY = "Constant(value='')"


def _end_of_list(text: str, i: int) -> int:
    """Index of the `]` closing the list whose items start at `i` (skipping reprs of
    strings, which may hold brackets)."""
    depth = 0
    while i < len(text):
        c = text[i]
        if c in "'\"":
            quote, i = c, i + 1
            while text[i] != quote:
                i += 2 if text[i] == "\\" else 1
        elif c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                return i
            depth -= 1
        i += 1
    raise ValueError("unbalanced dump")


def _split_items(text: str) -> list[str]:
    items, depth, start, i = [], 0, 0, 0
    while i < len(text):
        c = text[i]
        if c in "'\"":
            quote, i = c, i + 1
            while text[i] != quote:
                i += 2 if text[i] == "\\" else 1
        elif c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == "," and depth == 0:
            items.append(text[start:i].strip())
            start = i + 1
        i += 1
    if text[start:].strip():
        items.append(text[start:].strip())
    return items


def without_empty_spec_parts(dump: str) -> str:
    out, i = [], 0
    while True:
        j = dump.find(SPEC, i)
        if j < 0:
            out.append(dump[i:])
            return "".join(out)
        start = j + len(SPEC)
        end = _end_of_list(dump, start)
        items = [without_empty_spec_parts(item) for item in _split_items(dump[start:end])]
        out.append(dump[i:start] + ", ".join(item for item in items if item != EMPTY))
        i = end


def comparable(version: str, dump: str) -> str:
    return without_empty_spec_parts(dump) if version == "3.12" else dump


# -- the comparison ------------------------------------------------------------------------
def check_corpus(oracle, version: str, cases: list[tuple[str, str]], mode: str = "parse") -> None:
    why = twc_unavailable(mode, version)
    if why:
        pytest.skip("twc batch cannot answer yet: " + why)
    questions = [{"id": i, "mode": mode, "src": src} for i, (_, src) in enumerate(cases)]
    want = oracle.ask(questions)
    with Twc(mode, version) as t:
        got = t.ask(questions)
    problems, agreed, refused, outside = [], 0, 0, 0
    for (name, src), w, g in zip(cases, want, got):
        if g.get("crashed") or "exception" in g:
            problems.append((name, "twc failed", g))
        elif w.get("ok"):
            if not g.get("ok"):
                problems.append((name, "CPython parses, twc refuses", g.get("error")))
            elif (dump := comparable(version, g["dump"]) if mode == "parse" else g["dump"]) != w["dump"]:
                problems.append((name, "different " + mode, _first_difference(w["dump"], dump)))
            else:
                agreed += 1
        elif "error" in w:
            if g.get("ok"):
                problems.append((name, "CPython refuses %r, twc parses" % (w["error"],), None))
            else:
                refused += 1
        else:
            outside += 1  # CPython raised something else (MemoryError, ...) or crashed
    summary = "%s: %d files, %d same trees, %d refused by both, %d outside, %d problems" % (
        version, len(cases), agreed, refused, outside, len(problems))
    assert not problems, summary + "\n" + "\n".join("- %s: %s: %s" % p for p in problems[:EXAMPLES])


def _first_difference(want: str, got: str, context: int = 120) -> str:
    i = next((k for k, (a, b) in enumerate(zip(want, got)) if a != b), min(len(want), len(got)))
    return "\n    cpython: ...%s\n    twc:     ...%s" % (want[max(0, i - context):i + context],
                                                         got[max(0, i - context):i + context])


def ci_corpus() -> list[tuple[str, str]]:
    cases = [case for v in VERSIONS for case in pyodide_stdlib(v)]
    return cases + list(synthetic("syntax", "syntax-pairs"))


def test_trees_match_cpython(oracles, version):
    check_corpus(oracles(version), version, ci_corpus())


def test_positions_match_cpython(oracles, version):
    # Every node's line, column, end line and end column (UTF-8 byte columns).
    check_corpus(oracles(version), version, ci_corpus(), mode="locations")


@pytest.mark.parametrize("library", ["3.12", "3.13"])
def test_trees_match_cpython_on_native_libraries(oracles, version, library):
    if not native_lib_available(library):
        pytest.skip("no native Python %s library on this machine" % library)
    check_corpus(oracles(version), version, list(native_lib(library)))


@pytest.mark.parametrize("dump,expected", [
    ("JoinedStr(values=[FormattedValue(value=Name(id='x', ctx=Load()), conversion=-1, "
     "format_spec=JoinedStr(values=[Constant(value=''), FormattedValue(value=Name(id='y', ctx=Load()), "
     "conversion=-1), Constant(value='')]))])",
     "JoinedStr(values=[FormattedValue(value=Name(id='x', ctx=Load()), conversion=-1, "
     "format_spec=JoinedStr(values=[FormattedValue(value=Name(id='y', ctx=Load()), conversion=-1)]))])"),
    # Only empty constants inside format specs go; brackets inside string reprs do not
    # confuse the scan.
    ("Call(args=[Constant(value=''), JoinedStr(values=[FormattedValue(value=Name(id='x'), conversion=-1, "
     "format_spec=JoinedStr(values=[Constant(value='])'), Constant(value='')]))])])",
     "Call(args=[Constant(value=''), JoinedStr(values=[FormattedValue(value=Name(id='x'), conversion=-1, "
     "format_spec=JoinedStr(values=[Constant(value='])')]))])])"),
])
def test_the_3_12_format_spec_difference_is_removed_exactly(dump, expected):
    assert without_empty_spec_parts(dump) == expected
