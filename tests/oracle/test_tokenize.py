"""Our tokenizer against CPython's.

Two scans are compared:

- `twc batch --mode tokenize` (the formatter's lax scan, character columns) against
  `tokenize.generate_tokens` of the same CPython version: identical token streams
  (type, text, start, end) on every file both accept, and a refusal wherever CPython's
  tokenize module refuses.
- `twc batch --mode tokenize-strict` (the parser's scan) against `compile()`, on broken
  programs whose error CPython's tokenizer itself reports: the same (line, offset,
  message).

Intended differences between our lax scan and the tokenize module, each checked rather
than skipped:

- The tokenize module does not check identifiers (it yields "€" or a byte-order mark
  as a NAME); our scan refuses them with the compiler's message. Where we refuse a
  file the module accepts, the message must be an identifier message and compile()
  must refuse the file too: with the same message and position when its first error
  is an identifier error (it may find another error first).
- A lone carriage return is a line break for compile() and for our scans; the
  tokenize module reads lines split at line feeds only, so there it is an ordinary
  character. Sources holding one are compared through the strict scan (against
  compile()) instead.
- Our 3.13 grammar refuses a line break in a single-quoted format spec (as 3.14 does);
  CPython 3.13 accepts it (STRICT_DIFFERENCES, LAX_DIFFERENCES).
- After a mismatched closer in an f-string replacement field the tokenize module can
  yield an INDENT that starts on the line before, at column -1; such streams are
  CPython faults and not compared (ours puts the INDENT on its own line).
- Refusal messages and positions are not compared in lax mode: the tokenize module
  words several of them differently from the compiler ("EOF in multi-line string",
  positions at column 0); the strict comparison covers the compiler's wording.
"""

from __future__ import annotations

import pytest

import random

from corpus import lines_of, mutations, native_lib, native_lib_available, pyodide_stdlib
from twc import Twc, twc_unavailable

IDENTIFIER_MESSAGES = ("invalid character", "invalid non-printable character")


def _tokens(answer: dict) -> list[tuple]:
    return [(t, s, tuple(a), tuple(b)) for t, s, a, b in answer["tokens"]]


def _skip_unless_twc(mode: str, version: str) -> None:
    why = twc_unavailable(mode, version)
    if why:
        pytest.fail("twc batch cannot tokenize: " + why)


def has_lone_cr(src: str) -> bool:
    return "\r" in src.replace("\r\n", "")


def compare_lax(oracle, version: str, cases: list[tuple]) -> tuple[int, list[str]]:
    """(agreements, descriptions of disagreements) of the lax scan on `cases`."""
    cases = [c for c in cases if not has_lone_cr(c[1])]
    questions = [{"id": i, "mode": "tokenize", "src": src} for i, (_, src) in enumerate(cases)]
    want = oracle.ask(questions)
    with Twc("tokenize", version) as t:
        got = t.ask([{"id": q["id"], "src": q["src"]} for q in questions])
    agreed, problems, identifier_refusals = 0, [], []
    for (name, src), w, g in zip(cases, want, got):
        if (version, name) in LAX_DIFFERENCES:
            continue
        if w.get("ok") and g.get("ok"):
            if any(t[2][1] < 0 for t in w["tokens"]):
                continue  # a CPython fault, see the top
            if _tokens(w) == _tokens(g):
                agreed += 1
                continue
            first = next(i for i, (a, b) in enumerate(zip(_tokens(w) + [None], _tokens(g) + [None])) if a != b)
            problems.append("%s: token %d: cpython %r, twc %r" % (
                name, first, (_tokens(w) + [None])[first], (_tokens(g) + [None])[first]))
        elif w.get("crashed"):
            agreed += 1  # outside the comparison: the interpreter died, nothing to compare
        elif not w.get("ok") and not g.get("ok"):
            agreed += 1
        elif w.get("ok") and g.get("error") and g["error"][2].startswith(IDENTIFIER_MESSAGES):
            identifier_refusals.append((name, src, g["error"]))
        else:
            problems.append("%s: cpython %s, twc %s" % (name, _short(w), _short(g)))
    if identifier_refusals:
        answers = oracle.ask([{"id": i, "mode": "compile", "src": src}
                              for i, (_, src, _) in enumerate(identifier_refusals)])
        for (name, _, ours), a in zip(identifier_refusals, answers):
            theirs = a.get("error")
            if theirs and (tuple(theirs) == tuple(ours) or not theirs[2].startswith(IDENTIFIER_MESSAGES)):
                agreed += 1
            else:
                problems.append("%s: twc refuses %r, compile() answers %s" % (name, ours, _short(a)))
    return agreed, problems


def _short(answer: dict) -> str:
    if answer.get("ok"):
        return "accepts"
    for key in ("error", "exception"):
        if key in answer:
            return "%s %r" % (key, answer[key])
    return "crashed"


def _assert_agree(version: str, what: str, cases: list[tuple], agreed: int, problems: list[str]) -> None:
    assert not problems, "%s %s: %d of %d agree\n%s" % (
        what, version, agreed, len(cases), "\n".join(p[:400] for p in problems[:15]))


def test_stdlib_token_streams(oracles, version):
    _skip_unless_twc("tokenize", version)
    cases = list(pyodide_stdlib(version))
    agreed, problems = compare_lax(oracles(version), version, cases)
    _assert_agree(version, "stdlib", cases, agreed, problems)


@pytest.mark.parametrize("native", ["3.12", "3.13"])
def test_native_library_token_streams(oracles, native):
    """The native interpreter's test suite (the newest syntax and deliberately odd
    files), answered by the pyodide CPython of the same minor version. The rest of the
    native library is the standard library the pyodide test above already covers."""
    if not native_lib_available(native):
        pytest.skip("the native Python %s library is absent or not asked for (TW_FULL_CORPUS=1)" % native)
    _skip_unless_twc("tokenize", native)
    cases = [c for c in native_lib(native) if c[0].startswith("lib-%s/test/" % native)]
    assert cases, "the native library of %s has no test suite" % native
    agreed, problems = compare_lax(oracles(native), native, cases)
    _assert_agree(native, "native library", cases, agreed, problems)


def test_broken_code_token_streams(oracles, version):
    """Broken variants of real code: a character lost or doubled, a bracket, quote,
    backslash or f-string piece inserted."""
    _skip_unless_twc("tokenize", version)
    chunks = [c for c in lines_of(pyodide_stdlib(version)) if len(c[1]) < 4000][::25]
    cases = [m for name, src in chunks for m in mutations(name, src, count=4)]
    agreed, problems = compare_lax(oracles(version), version, cases)
    _assert_agree(version, "mutations", cases, agreed, problems)


# Inputs refused by CPython's own tokenizer, by kind; compile() must report exactly what
# our strict scan reports. Each group holds the variations that take different roads.
TOKENIZER_ERRORS = {
    "unterminated strings": [
        "'abc", "'abc\n", "x = '''a\nb", "'''a\n", '"""abc', "b'abc", "rb'ab\\'\n", "'a\\'b\n",
        "'a\\'b", "u'x\\\n", "'a\\\\'b'\n", "x = 'a' + 'b\n", "'''\n\n'''x'''\n'\n", "s = ('a'\n 'b\n)", "\"a\\'b\n", "\"a\\\"b\n",
        "'a\\'\\\nb\n",
    ],
    "unterminated f- and t-strings": [  # (#7 and #8 end a format spec at the line break)
        "f'abc", "f'abc\n", "f'''abc\n", "f'''abc", "rf'a\\'\n", "f'{x}abc\n", "f'''{x}\n\n",
        "f'{x:abc\n", "f'{x:{y}abc",
    ],
    "f-string braces": [
        "f'{x", "f'{x\n", "f'{'", "f'{x'", "f'}'", "f'{x}}'", "f'{{}'", "f'{x:{y:{z:{w}}}}'",
        "f'{x!r'", "f'{)}'", "f'{]'", "f'{x:{'", "f'{x}' f'{", "f'{f'{x'}'", "f'a}b'", "f'{x)}'",
        "f'{a[}'", "f'{x:{y}}}'", "f'{x:{y}\n}'", "f'{x:a{y}b}}c'", "f'{x:{{}'", "f'{x:}}'", "f'{x:abc",
        "f'{x!r:abc", "f'{x:abc{", "f'\\N{a{x}b}'", "OU\tf'a1\u00e9\\N{{\u20acf'RB-\n", "f'{" * 150 + "1" + "}'" * 150, "f'''{" * 150 + "1" + "}'''" * 150,
        "x = 1\n" + "f'{" * 149 + "rf'''x'''" + "}'" * 149,
    ],
    "numbers": [
        "0b102", "0b", "0x", "0o", "0xg", "0b_", "0b__1", "0b1_2", "0o1_8", "0o19", "0x1_", "0x_",
        "1__0", "1_", "1._5", "1.5_", "1e", "1e+", "1e-x", "1e_5", "1.e5x", "012", "0_1", "01e",
        "012abc", "1abc", "1jx", "0x1g", "1.__class__", "x = 1_000_", "0o8", "0b2", "1e5j_", "8ore",
        "x = 1 if 1elsey else 2", "[0x1forx in y]", "1andy", "(1andy)", "\u00e9=012", "\u00e9=0b12",
        "\u00e9=1abc",
    ],
    "brackets": [
        "(", "(\n", "x = (\n", "[1,\n2", "{", ")", "x = )", "(]", "(\n]", "{)", "([)]", "f(a)]",
        "(" * 201, "if x:\n    y = [1,\n",
    ],
    "line continuation": [
        "a \\ b", "\\", "x = 1 + \\\n", "a\\b", "if x:\n  \\ y\n", "x = \\", "x = \\\n\\\n",
        # the column counts from where CPython's read of the logical line began
        "x = 1 + \\\n  2 \\y", "x = '''a\nb''' \\y", "x = (1,\n 2) \\y", "s = 'a' \\\n 'b' \\\n c \\y",
        "x = f'''a\nb''' \\y", "x = '''\u00e9\n\u00e9''' \\y", "x = 1 + \\\n  2 \\y + 345\n",
        "x = 1 + \\\n  2 + 3 + 4 + 5 + 6 \\y\n", "\\\n  \\y", "\\\r\\N{\r\nt",
        "'''\n3u\\\u00e95o'''\\N{\u20ac\x0c\no1", "x = (1,\n  \\", "x = (1,\n  2 \\\n",
        "x = '''\u00e9\n\u00e9''' + [ \\\n", "\"\"\")]X\ttT\u20act}}\rX\nu1_[a:\"\"\"\u00e9[Rj\r\n",
    ],
    "characters": [
        "€ = 1", "a€ = 1", "x\u200d = 1", "\u200dx", "a \x01 b", "a \x7f", "\u00a0x", "x = 1\u3000",
        "x = $\u2028", "print(\u201chi\u201d)", "a\u00b7 = 1", "\u00b7a = 1", "x = \U0001f600",
    ],
    "indentation": [
        "if x:\n\ty\n        z\n", "if x:\n        y\n\tz\n", "if x:\n    y\n  z\n",
        "if x:\n\t y\n\t\tz\n", "if x:\n    y\n\f  z\n", "def f():\n    return 1\n  x\n",
        "if x:\n    pass\n  # c\n  y\n",
        "".join(" " * i + "if x:\n" for i in range(101)) + " " * 101 + "pass\n",
    ],
    "line endings": [
        "'a\rb'", "f'{x:a\r\n}'", "x = (\r\n", "'abc\r\n", "if x:\r\n    y\r\n  z\r\n",
    ],
}

# Cases where the grammars disagree; CPython of each version answers for itself.
GRAMMAR_SPECIFIC = [
    "ub''", "ur''", "bt''", "fb''", "ft''", "rt'{x'", "t'}'", "t'abc", "t'{x:\n}'", "Tr'''",
]


# Inputs that only some grammars refuse in the tokenizer (the others in the parser):
# compared through the lax scan only.
LAX_ONLY = ["f'{x:\n}'", "f'{x:ab\n}'", "f'''{x:\n}'''"]
# Where our lax scan intends to differ from the tokenize module (besides lone carriage
# returns, see the top), with the reason.
LAX_DIFFERENCES = {
    # 3.13 refuses a line break in a single-quoted format spec (see STRICT_DIFFERENCES).
    ("3.13", "lax #0"), ("3.13", "lax #1"), ("3.13", "line endings #1"),
    # A CRLF ending a single-quoted format spec: the tokenize module keeps the carriage
    # return in that text; compile() reads CRLF as one line break, and so do we,
    # so that the parser builds compile()'s format spec.
    ("3.12", "line endings #1"),
}


def _strict_cases(version: str) -> list[tuple]:
    cases = [("%s #%d" % (group, i), src)
             for group, srcs in TOKENIZER_ERRORS.items() for i, src in enumerate(srcs)]
    if version == "3.14":
        cases += [("3.14 prefixes #%d" % i, src) for i, src in enumerate(GRAMMAR_SPECIFIC)]
    return cases


# Where our scan intends to differ from CPython's compile(), with the reason.
STRICT_DIFFERENCES = {
    # The refusal of a line break in a format field is part of our 3.13 grammar; CPython 3.13
    # itself lets a single-quoted format spec end at the line break.
    ("3.13", "line endings #1"), ("3.13", "unterminated f- and t-strings #7"),
}


def test_tokenizer_errors_match_compile(oracles, version):
    _skip_unless_twc("tokenize-strict", version)
    cases = [c for c in _strict_cases(version) if (version, c[0]) not in STRICT_DIFFERENCES]
    oracle = oracles(version)
    want = oracle.ask([{"id": i, "mode": "compile", "src": src} for i, (_, src) in enumerate(cases)])
    with Twc("tokenize-strict", version) as t:
        got = t.ask([{"id": i, "src": src} for i, (_, src) in enumerate(cases)])
    problems = []
    for (name, src), w, g in zip(cases, want, got):
        ours = tuple(g["error"]) if "error" in g else None
        theirs = tuple(w["error"]) if "error" in w else None
        if ours != theirs:
            problems.append("%s %r: cpython %r, twc %r" % (name, src[:60], theirs, ours))
    assert not problems, "\n".join(problems)


def test_broken_inputs_lax(oracles, version):
    """The same broken inputs through the lax scan: refused where the tokenize module
    refuses, identical tokens where it accepts (mismatched brackets, glued number
    suffixes and leading zeros pass there)."""
    _skip_unless_twc("tokenize", version)
    cases = _strict_cases(version) + [("lax #%d" % i, src) for i, src in enumerate(LAX_ONLY)]
    agreed, problems = compare_lax(oracles(version), version, cases)
    _assert_agree(version, "broken inputs", cases, agreed, problems)


# -- generated token soup --------------------------------------------------------------
# Short random texts over the characters and pieces that steer the scanner (quotes and
# prefixes, braces, backslashes, line breaks and indentation, number parts, non-ASCII
# letters and symbols). Seeded, so a failure names its case.
SOUP = list("f'\"{}[]()\\\n\t \x0c:!=#0123456789xXoObBeEjJ_.+-rRtTuUab\u00e9\u20ac") + [
    "\'\'\'", '"""', "f'", "t'", "{{", "}}", "\\N{", "0x", "1_", "\n    ", "\n\t", "\r\n", "\r"]


def soup(seed: int, count: int) -> list[tuple]:
    rng = random.Random(seed)
    return [("soup%d-%d" % (seed, i), "".join(rng.choice(SOUP) for _ in range(rng.randrange(1, 30))))
            for i in range(count)]


def test_token_soup_lax(oracles, version):
    _skip_unless_twc("tokenize", version)
    cases = soup(1, 6000)
    agreed, problems = compare_lax(oracles(version), version, cases)
    _assert_agree(version, "token soup", cases, agreed, problems)


# compile() messages that come from CPython's tokenizer itself.
TOKENIZER_MESSAGES = (
    "unterminated ", "invalid character", "invalid non-printable", "invalid digit", "invalid decimal literal",
    "invalid hexadecimal literal", "invalid octal literal", "invalid binary literal", "invalid imaginary literal",
    "leading zeros", "unmatched '", "closing parenthesis", "unexpected character after line continuation",
    "unexpected EOF while parsing", "inconsistent use of tabs", "unindent does not match", "too many",
    "f-string: single '}'", "t-string: single", "f-string: unmatched", "t-string: unmatched",
    "f-string: expressions nested", "t-string: expressions nested", "f-string: newlines are not allowed",
    "t-string: newlines are not allowed")

# Tokenizer errors that CPython's parser turns into "'(' was never closed" when a bracket
# opened on an earlier line than its own error is still open: the parser's choice (it
# gets the open brackets from the scanner), not compared here.
PARSER_CHOOSES = ("unexpected character after line continuation character", "unexpected EOF while parsing",
                  "inconsistent use of tabs and spaces in indentation",
                  "unindent does not match any outer indentation level", "too many levels of indentation")


def test_token_soup_strict(oracles, version):
    """The strict scan accepts what compile() accepts, and reports exactly what
    compile() reports whenever CPython's tokenizer is the one refusing."""
    _skip_unless_twc("tokenize-strict", version)
    cases = soup(2, 6000)
    want = oracles(version).ask([{"id": i, "mode": "compile", "src": src} for i, (_, src) in enumerate(cases)])
    with Twc("tokenize-strict", version) as t:
        got = t.ask([{"id": i, "src": src} for i, (_, src) in enumerate(cases)])
    problems = []
    for (name, src), w, g in zip(cases, want, got):
        ours = tuple(g["error"]) if "error" in g else None
        if version == "3.13" and ours and ours[2].startswith(("f-string: newlines", "t-string: newlines")):
            continue  # see STRICT_DIFFERENCES
        if w.get("ok"):
            if ours:
                problems.append("%s %r: compile() accepts, twc %r" % (name, src, ours))
            continue
        theirs = tuple(w["error"]) if "error" in w else None
        if not theirs:
            continue
        if theirs[2].endswith("was never closed") and ours and ours[2] in PARSER_CHOOSES:
            continue
        if (theirs[2].startswith(TOKENIZER_MESSAGES) or theirs[2].endswith(("was never closed",
                                                                             "prefixes are incompatible"))) \
                and ours != theirs:
            problems.append("%s %r: cpython %r, twc %r" % (name, src, theirs, ours))
    assert not problems, "\n".join(problems[:20])
