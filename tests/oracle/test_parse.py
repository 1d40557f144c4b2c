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

import ast

import pytest

import syntax_features  # noqa: F401  (registers the generated corpora)
from corpus import native_lib, native_lib_available, pyodide_stdlib, synthetic
from oracle import VERSIONS
from twc import Twc, twc_unavailable

EXAMPLES = 8


# -- known differences ---------------------------------------------------------------------
# 3.12 format specs. The grammar's rule for 3.12 turns every literal piece of a format
# specifier into its own Constant, the empty ones included, as CPython 3.12.1 does; CPython
# 3.12.7 (the oracle) drops the empty pieces and joins adjacent ones, as 3.13 does. So
# under 3.12 our format specs are brought into 3.12.7's shape before comparing: in
# every format spec, empty constants go and adjacent constants become one.
FORMAT_SPECIFIER = "format_spec=JoinedStr(values=["
CONSTANT = "Constant(value="


def _skip_string(text: str, i: int) -> int:
    quote, i = text[i], i + 1
    while text[i] != quote:
        i += 2 if text[i] == "\\" else 1
    return i


def _end_of_list(text: str, i: int) -> int:
    """Index of the `]` closing the list whose items start at `i` (skipping reprs of
    strings, which may hold brackets)."""
    depth = 0
    while i < len(text):
        c = text[i]
        if c in "'\"":
            i = _skip_string(text, i)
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
            i = _skip_string(text, i)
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


def _join_constants(items: list[str]) -> list[str]:
    out: list[str] = []
    for item in items:
        if item.startswith(CONSTANT):
            value = ast.literal_eval(item[len(CONSTANT):-1])
            if value == "":
                continue
            if out and out[-1].startswith(CONSTANT):
                value = ast.literal_eval(out[-1][len(CONSTANT):-1]) + value
                out[-1] = CONSTANT + repr(value) + ")"
                continue
        out.append(item)
    return out


def spec_pieces_joined(dump: str) -> str:
    out, i = [], 0
    while True:
        j = dump.find(FORMAT_SPECIFIER, i)
        if j < 0:
            out.append(dump[i:])
            return "".join(out)
        start = j + len(FORMAT_SPECIFIER)
        end = _end_of_list(dump, start)
        items = [spec_pieces_joined(item) for item in _split_items(dump[start:end])]
        out.append(dump[i:start] + ", ".join(_join_constants(items)))
        i = end


def spec_piece_positions_joined(locations: str) -> str:
    """The same in a positions listing: the constants directly inside a JoinedStr that
    is the format spec of a FormattedValue or Interpolation."""
    lines = locations.split("\n")
    out: list[str] = []
    parents: list[tuple[int, str]] = []  # (depth, kind) of the open ancestors
    for line in lines:
        if not line:
            continue  # an empty module
        depth = (len(line) - len(line.lstrip(" "))) // 2
        kind, *pos = line.split()
        while parents and parents[-1][0] >= depth:
            parents.pop()
        in_spec = (len(parents) >= 2 and parents[-1][1] == "JoinedStr"
                   and parents[-2][1] in ("FormattedValue", "Interpolation") and parents[-1][0] == depth - 1)
        if in_spec and kind == "Constant":
            if pos[:2] == pos[2:]:
                continue  # an empty piece
            previous = out[-1].split() if out else []
            if previous and previous[0] == "Constant" and len(out[-1]) - len(out[-1].lstrip(" ")) == 2 * depth:
                out[-1] = "%sConstant %s %s %s %s" % ("  " * depth, previous[1], previous[2], pos[2], pos[3])
                continue
        out.append(line)
        parents.append((depth, kind))
    return "\n".join(out)


def comparable(version: str, mode: str, dump: str) -> str:
    if version != "3.12":
        return dump
    return spec_pieces_joined(dump) if mode == "parse" else spec_piece_positions_joined(dump)


# 3.14's ast.parse also refuses a misplaced or unknown `from __future__` import (its
# compiler's future check runs inside ast.parse from 3.14 on); here that check belongs
# to the compile checks, which every caller runs after parsing. Such refusals are
# checked against those.
def future_refusal(version: str, error) -> bool:
    return version == "3.14" and (error[2].startswith("future feature ") or error[2] == "not a chance"
                                  or error[2] == "from __future__ imports must occur at the beginning of the file")


# -- the comparison ------------------------------------------------------------------------
def check_corpus(oracle, version: str, cases: list[tuple[str, str]], mode: str = "parse") -> None:
    why = twc_unavailable(mode, version)
    if why:
        pytest.skip("twc batch cannot answer yet: " + why)
    questions = [{"id": i, "mode": mode, "src": src} for i, (_, src) in enumerate(cases)]
    want = oracle.ask(questions)
    with Twc(mode, version) as t:
        got = t.ask(questions)
    problems, future, agreed, refused, outside = [], [], 0, 0, 0
    for (name, src), w, g in zip(cases, want, got):
        if g.get("crashed") or "exception" in g:
            problems.append((name, "twc failed", g))
        elif w.get("ok"):
            if not g.get("ok"):
                problems.append((name, "CPython parses, twc refuses", g.get("error")))
            elif (dump := comparable(version, mode, g["dump"])) != w["dump"]:
                problems.append((name, "different " + mode, _first_difference(w["dump"], dump)))
            else:
                agreed += 1
        elif "error" in w:
            if g.get("ok") and future_refusal(version, w["error"]):
                future.append((name, src, w["error"]))
            elif g.get("ok"):
                problems.append((name, "CPython refuses %r, twc parses" % (w["error"],), None))
            else:
                refused += 1
        else:
            outside += 1  # CPython raised something else (MemoryError, ...) or crashed
    if future:
        # The compile checks must refuse these, with CPython's message and line.
        with Twc("compile", version) as t:
            checked = t.ask([{"id": i, "src": src} for i, (_, src, _) in enumerate(future)])
        for (name, _, error), c in zip(future, checked):
            if c.get("ok") or c.get("error", [None, None, ""])[2] != error[2]:
                problems.append((name, "CPython refuses %r, twc compiles" % (error,), c))
            else:
                refused += 1
    summary = "%s: %d files, %d same trees, %d refused by both, %d outside, %d problems" % (
        version, len(cases), agreed, refused, outside, len(problems))
    assert not problems, summary + "\n" + "\n".join("- %s: %s: %s" % p for p in problems[:EXAMPLES])
    print(summary)  # the agreement figures (pytest -rP shows them)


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
    # Every node's line, column, end line and end column (UTF-8 byte columns), on this
    # version's standard library and the generated programs.
    cases = list(pyodide_stdlib(version)) + list(synthetic("syntax", "syntax-pairs"))
    check_corpus(oracles(version), version, cases, mode="locations")


@pytest.mark.parametrize("library", ["3.12", "3.13"])
def test_trees_match_cpython_on_native_libraries(oracles, version, library):
    if not native_lib_available(library):
        pytest.skip("the native Python %s library is absent or not asked for (TW_FULL_CORPUS=1)" % library)
    check_corpus(oracles(version), version, list(native_lib(library)))


@pytest.mark.parametrize("library", ["3.12", "3.13"])
def test_positions_match_cpython_on_native_libraries(oracles, version, library):
    if not native_lib_available(library):
        pytest.skip("the native Python %s library is absent or not asked for (TW_FULL_CORPUS=1)" % library)
    check_corpus(oracles(version), version, list(native_lib(library)), mode="locations")


FV = "FormattedValue(value=Name(id='x', ctx=Load()), conversion=-1, format_spec=JoinedStr(values=[%s]))"


@pytest.mark.parametrize("ours,cpython", [
    (FV % "Constant(value=''), FormattedValue(value=Name(id='y', ctx=Load()), conversion=-1), Constant(value='')",
     FV % "FormattedValue(value=Name(id='y', ctx=Load()), conversion=-1)"),
    (FV % "Constant(value='a'), Constant(value='y='), FormattedValue(value=Name(id='y', ctx=Load()), conversion=114)",
     FV % "Constant(value='ay='), FormattedValue(value=Name(id='y', ctx=Load()), conversion=114)"),
    # Outside format specs nothing changes; brackets and quotes inside string reprs do
    # not confuse the scan.
    ("List(elts=[Constant(value=''), Constant(value='a')], ctx=Load())",
     "List(elts=[Constant(value=''), Constant(value='a')], ctx=Load())"),
    (FV % """Constant(value='])'), Constant(value="'")""",
     FV % """Constant(value="])'")"""),
])
def test_3_12_format_specs_are_compared_in_3_12_7s_shape(ours, cpython):
    assert spec_pieces_joined(ours) == cpython


def test_3_12_format_spec_positions_are_compared_in_3_12_7s_shape():
    ours = ("FormattedValue 1 2 1 20\n  Name 1 3 1 4\n  JoinedStr 1 4 1 19\n    Constant 1 5 1 7\n"
            "    Constant 1 8 1 10\n    FormattedValue 1 7 1 12\n      Name 1 8 1 9\n    Constant 1 19 1 19\n"
            "List 2 0 2 6\n  Constant 2 1 2 2\n  Constant 2 4 2 5")
    cpython = ("FormattedValue 1 2 1 20\n  Name 1 3 1 4\n  JoinedStr 1 4 1 19\n    Constant 1 5 1 10\n"
               "    FormattedValue 1 7 1 12\n      Name 1 8 1 9\n"
               "List 2 0 2 6\n  Constant 2 1 2 2\n  Constant 2 4 2 5")
    assert spec_piece_positions_joined(ours) == cpython
