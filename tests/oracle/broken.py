"""Broken Python programs for the syntax-error tests: seeded, reproducible mutations of
real code, grouped in families by the kind of damage.

    units = base_units("3.13", oracle)            # small programs CPython accepts
    for name, family, src in broken_cases(units, 3000, seed=0): ...

A *unit* is a small valid program: a top-level statement (with its comments) cut from
the standard library, a method cut out of a class and dedented, or one of the SEEDS
below, which carry the syntax the library rarely uses (patterns, type parameters,
t-strings, except*, parenthesised with-items). `base_units` keeps only the units that
the given CPython parses, so every family starts from a program that is right for that
grammar. Each family damages a unit in one way; the same (units, count, seed) always
gives the same cases, and each case is named "family:unit:edit" so a failure can be
found again.
"""

from __future__ import annotations

import random
import re
from typing import Callable, Iterable, Iterator

import corpus

Case = tuple  # (name, family, source)

# -- a light tokenizer ------------------------------------------------------------------
# Good enough to find places to damage: strings (f-strings as a whole when they do not
# nest quotes), numbers, names, operators, comments, blanks and line breaks.
_TOKEN = re.compile(r"""
  (?P<nl>\r\n|\r|\n)
| (?P<ws>[ \t\f]+|\\\r?\n)
| (?P<comment>\#[^\r\n]*)
| (?P<string>[rRbBuUfFtT]{0,2}(?:'''(?:\\.|[^\\])*?'''|\"\"\"(?:\\.|[^\\])*?\"\"\"
             |'(?:\\.|[^\\'\r\n])*'|"(?:\\.|[^\\"\r\n])*"))
| (?P<number>0[xXoObB][0-9a-fA-F_]+|(?:\d[\d_]*\.?[\d_]*|\.\d[\d_]*)(?:[eE][+-]?\d[\d_]*)?[jJ]?)
| (?P<name>[^\W\d]\w*)
| (?P<op>\*\*=|//=|<<=|>>=|\.\.\.|->|:=|[-+*/%&|^<>=!@:]=|\*\*|//|<<|>>|[-+*/%@&|^~<>()\[\]{},:;.=!])
| (?P<other>.)
""", re.X | re.S)

KEYWORDS = frozenset(
    "False None True and as assert async await break class continue def del elif else except "
    "finally for from global if import in is lambda nonlocal not or pass raise return try while "
    "with yield".split())


class Tok:
    __slots__ = ("kind", "start", "end", "text")

    def __init__(self, kind: str, start: int, end: int, text: str) -> None:
        self.kind, self.start, self.end, self.text = kind, start, end, text

    @property
    def code(self) -> bool:
        return self.kind not in ("nl", "ws", "comment")


def tokens(src: str) -> list[Tok]:
    out = []
    for m in _TOKEN.finditer(src):
        kind = m.lastgroup
        if kind == "name" and m.group() in KEYWORDS:
            kind = "keyword"
        out.append(Tok(kind, m.start(), m.end(), m.group()))
    return out


def _bracket_depths(toks: list[Tok]) -> list[int]:
    depth, out = 0, []
    for t in toks:
        if t.kind == "op" and t.text in "([{":
            depth += 1
        out.append(depth)
        if t.kind == "op" and t.text in ")]}":
            depth = max(0, depth - 1)
    return out


# -- units ------------------------------------------------------------------------------
SEEDS = [
    # patterns
    "match command.split():\n    case [action]:\n        pass\n    case [action, obj]:\n        go(obj)\n"
    "    case Point(x=0, y=0) | Point(x=1):\n        print('origin')\n    case {'k': v, **rest}:\n"
    "        pass\n    case [1, 2, *others] if others:\n        pass\n    case str() as s:\n        pass\n"
    "    case -1 + 2j | 3.5 | 'a' 'b' | None | True:\n        pass\n    case mod.CONST:\n        pass\n"
    "    case _:\n        pass\n",
    "def f(p):\n    match p:\n        case (a, b, *c):\n            return a\n        case {1: x, 'y': [y, *_]}:\n"
    "            return x\n        case C(a, b=(1 | 2) as z):\n            return z\n        case ():\n"
    "            return None\n",
    "match x, y:\n    case a, b if a > b:\n        pass\n    case (1 | 2), [3, 4] as q:\n        pass\n",
    "match = 1\nmatch.x = 2\nprint(match)\ncase = [match]\n",
    "match (x):\n    case {**rest}:\n        pass\n    case [*_, last]:\n        pass\n    case C():\n"
    "        pass\n    case A.B.C(x, y=[z]):\n        pass\n",
    # type parameters and aliases
    "def first[T](xs: list[T]) -> T:\n    return xs[0]\n",
    "class Box[T: (int, str), *Ts, **P]:\n    def get[U](self, u: U) -> T | U:\n        pass\n",
    "type Alias[K, V: int] = dict[K, V]\ntype Plain = int | None\n",
    "def f[T = int, *Ts = *tuple[int], **P = [int]](x: T) -> None: pass\n",
    "class C[T: int = bool](Base, metaclass=M):\n    x: T\n",
    "type Pair[T = str] = tuple[T, T]\n",
    # definitions and parameters
    "@decorator(arg)\n@other.attr\nasync def fetch(a, /, b: int = 1, *args: str, c, d=2, **kw) -> dict:\n"
    "    async with session() as s, lock:\n        async for item in s:\n            await item\n"
    "    return {**kw}\n",
    "def g(a, b=1, /, c=2, *, d, e=3, **f):\n    return lambda x, /, y=1, *z, w, **v: (x, y)\n",
    "lambda: 0\nlambda *a, **k: a\nlambda a, *, b: b\nf = lambda x=1: x\n",
    "class A(B, C, metaclass=M, **extra):\n    '''doc'''\n    x: int = 0\n    def m(self) -> None: ...\n",
    # statements
    "try:\n    pass\nexcept* ValueError as e:\n    raise\nexcept* (TypeError, KeyError):\n    pass\n"
    "else:\n    pass\nfinally:\n    cleanup()\n",
    "try:\n    x = 1\nexcept (A, B) as err:\n    pass\nexcept C:\n    pass\nexcept:\n    raise\n",
    "try:\n    x = 1\nexcept A, B:\n    pass\n",
    "with (open(a) as f, open(b) as g,):\n    pass\nwith (a, b):\n    pass\nwith a as (b, c):\n    pass\n",
    "for i, (a, *b) in enumerate(xs):\n    if a:\n        continue\n    elif b:\n        break\n"
    "    else:\n        pass\nelse:\n    pass\nwhile (n := n - 1) > 0:\n    pass\n",
    "from . import (a, b as c,)\nfrom ..pkg.mod import *\nimport os.path as p, sys\n"
    "global g\ndel a[0], b.c, (d, e)\nassert x, 'msg'\nraise E from None\n",
    "x = y = z = 1\na, *b = c\n(a), [b] = 1, 2\nx += 1\nx: int = 5\n(y): list[int]\n"
    "obj.attr[1:2, ::3] **= 2\nx @= m\n",
    "def gen():\n    x = yield\n    y = yield from other()\n    z = await q if False else (yield 1)\n"
    "    nonlocal_ = [(yield)]\n    return\n",
    # expressions
    "result = [x * y for x in range(10) if x % 2 if x for y in z]\n"
    "s = {k: v for k, v in d.items()}\nt = {*a, *b}\ng = (i async for i in aiter())\n",
    "v = a if b else c if d else e\nw = not a and b or c\nu = -x ** -y // ~z @ m\n"
    "c = a < b <= c != d is not e not in f\nk = f(*args, **kwargs, key=1)(x)[y].z\n",
    "print(f'{x!r:>{width}} {y=} {z = !s:^10} {{}} {a[\"k\"]}')\n"
    "s = f'''{\n    value\n    # comment\n}'''\nr = rf'\\d{n}' f\"{'nested'}\" 'plain'\n",
    "b = b'bytes' rb'\\raw'\nu = u'text'\nn = 0x_FF + 0o17 + 0b1010 + 1_000.5e-3j + 1.\n"
    "e = ...\ns = '\\N{LATIN SMALL LETTER A}\\x41\\u0041\\U00000041'\n",
    "if (n := len(a)) > 10:\n    print(f'{n=}')\nelif [y := f(x), y**2]:\n    pass\n",
    "x = t'hello {name!r:>10} {value=}'\ny = t'{a}' t'{b}'\n",
    "data = {\n    'a': [1, 2, 3],\n    'b': (4, 5),\n    **other,\n}\ncall(\n    x,\n    y=2,\n)\n",
    "async def main():\n    results = [await t async for t in tasks if await t]\n    await asyncio.sleep(1)\n",
    "@property\ndef value(self):\n    return self._value\n",
    "if x:\n\tpass\nelse:\n\tpass\n",
    "x = [\n    1,\n    2\n]\ny = (\n    'a'\n    'b'\n)\nz = a \\\n    + b\n",
]


def units_of(name: str, src: str, max_lines: int = 25) -> Iterator[tuple]:
    """Small programs cut from one file: each top-level statement (decorators and
    leading comments included) of at most `max_lines` lines, and each method of a
    longer one, dedented."""
    for chunk_name, chunk in corpus.lines_of([(name, src)], max_lines=1):
        lines = chunk.splitlines(keepends=True)
        if len(lines) <= max_lines:
            yield chunk_name, chunk
            continue
        first = int(chunk_name.rsplit(":", 1)[1])
        i = 0
        while i < len(lines):
            m = re.match(r"([ \t]+)(@|def |async def )", lines[i])
            if not m or (i > 0 and lines[i - 1].lstrip().startswith("@")):
                i += 1
                continue
            indent = m.group(1)
            j = i + 1
            while j < len(lines) and (not lines[j].strip() or lines[j].startswith(indent + " ")
                                      or lines[j].startswith(indent + "\t")
                                      or lines[j].lstrip().startswith(("@", "def ", "async def "))
                                      and lines[j - 1].lstrip().startswith("@")):
                j += 1
            block = lines[i:j]
            if len(block) <= max_lines and all(l.startswith(indent) or not l.strip() for l in block):
                yield ("%s:%d" % (chunk_name.rsplit(":", 1)[0], first + i),
                       "".join(l[len(indent):] if l.startswith(indent) else l.lstrip(" \t") for l in block))
            i = j


def candidate_units(sources: Iterable[tuple]) -> Iterator[tuple]:
    """The units of every (name, source), then the seeds."""
    for name, src in sources:
        yield from units_of(name, src)
    for i, src in enumerate(SEEDS):
        yield "seed%d" % i, src


def base_units(oracle, sources: Iterable[tuple], sample: int, seed: int = 0) -> list[tuple]:
    """Up to `sample` units drawn (seeded) from `sources`, plus every seed, kept only
    when `oracle` parses them."""
    units = [u for u in candidate_units(sources) if u[1].strip()]
    seeds = [u for u in units if u[0].startswith("seed")]
    rest = [u for u in units if not u[0].startswith("seed")]
    rng = random.Random("units:%d" % seed)
    if len(rest) > sample:
        rest = rng.sample(rest, sample)
    chosen = seeds + rest
    answers = oracle.ask([{"id": i, "mode": "parse", "src": s} for i, (_, s) in enumerate(chosen)])
    return [u for u, a in zip(chosen, answers) if a.get("ok")]


# -- edits ------------------------------------------------------------------------------
# An edit takes (rng, source, tokens) and returns (description, new source), or None
# when the unit has no place for it.
Edit = Callable[[random.Random, str, list], "tuple | None"]

_OPERATORS = ["(", ")", "[", "]", "{", "}", ":", ",", ";", ".", "=", "==", "+", "-", "*", "**", "/",
              "//", "%", "@", "|", "&", "^", "~", "<", ">", "<=", ">=", "!=", "<>", "->", ":=", "+=",
              "...", "!", "$", "?", "`"]
_WORDS = ["x", "print", "exec", "match", "case", "type", "_", "1", "0", "1.5", "2j", "'s'", '"t"',
          "f'{x}'", "b'b'", "t'{x}'", "None", "True", "lambda", "not", "in", "is", "and", "or",
          "if", "else", "for", "yield", "await", "async", "as", "from", "import", "return", "del",
          "pass", "def", "class", "elif", "except", "finally", "try", "while", "with", "global",
          "nonlocal", "raise", "assert", "break", "continue"]


def _code_tokens(toks: list[Tok]) -> list[int]:
    return [i for i, t in enumerate(toks) if t.code]


def _pick(rng: random.Random, items):
    return rng.choice(items) if items else None


def _spaced(rng: random.Random, text: str) -> str:
    return rng.choice(["", " "]) + text + rng.choice(["", " "])


def edit_delete(rng, src, toks):
    i = _pick(rng, _code_tokens(toks))
    if i is None:
        return None
    t = toks[i]
    return "del %r@%d" % (t.text[:20], t.start), src[:t.start] + src[t.end:]


def edit_insert(rng, src, toks):
    i = _pick(rng, _code_tokens(toks))
    if i is None:
        return None
    word = rng.choice(_OPERATORS + _WORDS)
    at = toks[i].start if rng.random() < 0.5 else toks[i].end
    return "ins %r@%d" % (word, at), src[:at] + _spaced(rng, word) + src[at:]


def edit_swap(rng, src, toks):
    code = _code_tokens(toks)
    pairs = [(a, b) for a, b in zip(code, code[1:]) if "\n" not in src[toks[a].start:toks[b].end]]
    if not pairs:
        return None
    a, b = rng.choice(pairs)
    ta, tb = toks[a], toks[b]
    middle = src[ta.end:tb.start]
    return ("swap %r %r@%d" % (ta.text[:20], tb.text[:20], ta.start),
            src[:ta.start] + tb.text + middle + ta.text + src[tb.end:])


def edit_replace(rng, src, toks):
    i = _pick(rng, _code_tokens(toks))
    if i is None:
        return None
    t = toks[i]
    word = rng.choice(_OPERATORS + _WORDS)
    return "rep %r>%r@%d" % (t.text[:20], word, t.start), src[:t.start] + word + src[t.end:]


def _lines(src: str) -> list[str]:
    return src.splitlines(keepends=True)


def edit_indent(rng, src, toks):
    lines = _lines(src)
    code = [i for i, l in enumerate(lines) if l.strip() and not l.lstrip().startswith("#")]
    if not code:
        return None
    n = rng.choice(code)
    line = lines[n]
    body = line.lstrip(" \t")
    indent = line[:len(line) - len(body)]
    how = rng.randrange(9)
    if how == 0:
        new, what = [" " * rng.randint(1, 4) + line], "indent more"
    elif how == 1:
        new, what = [body], "no indent"
    elif how == 2:
        new, what = [indent[:-1] + body if indent else " " + body], "one space less"
    elif how == 3:
        new, what = [indent.replace("    ", "\t") + body if "    " in indent else "\t" + body], "tab"
    elif how == 4:
        new, what = [], "line removed"
    elif how == 5:
        new, what = [line, line], "line doubled"
    elif how == 6:
        new, what = [line, " " * rng.randint(1, 8) + "pass\n"], "stray indented line"
    elif how == 7:
        new, what = [indent + "\\\n", line], "backslash line"
    else:
        new, what = [indent + " \t" + body], "space and tab"
    return "%s@%d" % (what, n + 1), "".join(lines[:n] + new + lines[n + 1:])


def edit_truncate(rng, src, toks):
    if len(src) < 2:
        return None
    at = rng.randrange(1, len(src))
    return "cut@%d" % at, src[:at] + rng.choice(["", "\n"])


_BAD_FIELDS = ["{}", "{!r}", "{x!z}", "{x!}", "{x! r}", "{x!r y}", "{x=!}", "{=}", "{:x}", "{)}", "{x;}",
               "{x y}", "{yield}", "{*x}", "{x:{y:{z:{w}}}}", "{lambda: 1}", "{x:\n}", "{x!r:}", "{x:{y}",
               "{x", "{x:", "{{}", "}", "{x}}", "{x!s:{y!z}}", "{x=", "{x!", "{a:=1}", "{(a:=1)}", "{*}",
               "{x:=}", "{!}", "{x!r=}", "{...}", "{not x}", "{x if y}", "{import x}", "{x for x in y}",
               "{'a' 'b'}", "{f'{x}'}", "{x:{{}}}", "{x = }", "{x!a}", "{x:%Y}", "{\\n}", "{#}", "{x#}"]
_BAD_ESCAPES = ["\\x4", "\\xZZ", "\\u12", "\\U99999999", "\\U0011FFFF", "\\N{bogus name}", "\\N", "\\N{",
                "\\N{}", "\\777", "\\q", "\\", "\\N{LATIN SMALL LETTER A"]
_PREFIXES = ["ub", "bu", "ur", "bf", "fb", "ft", "tf", "tb", "ut", "x", "rr", "fu", "tr", "Rb", "BR", "t",
             "rt", "Tr", "uf", "bt"]


def edit_string(rng, src, toks):
    strings = [i for i, t in enumerate(toks) if t.kind == "string"]
    i = _pick(rng, strings)
    if i is None:
        return None
    t = toks[i]
    m = re.match(r"([A-Za-z]*)('''|\"\"\"|'|\")", t.text)
    prefix, quote = m.group(1), m.group(2)
    body = t.text[len(prefix) + len(quote):len(t.text) - len(quote)]
    how = rng.randrange(8)
    if how == 0:
        new, what = t.text[:-len(quote)], "no closing quote"
    elif how == 1:
        cut = rng.randrange(len(body) + 1)
        new, what = prefix + quote + body[:cut], "cut body"
    elif how == 2:
        new, what = rng.choice(_PREFIXES) + quote + body + quote, "prefix"
    elif how == 3:
        at = rng.randrange(len(body) + 1)
        new = prefix + quote + body[:at] + rng.choice(["\n", "\\\n", quote[0], "\\" + quote[0]]) + body[at:] + quote
        what = "break inside"
    elif how == 4:
        at = rng.randrange(len(body) + 1)
        fprefix = prefix.replace("b", "").replace("B", "")
        if "f" not in fprefix.lower() and "t" not in fprefix.lower():
            fprefix = rng.choice(["f", "t", "rf"]) + fprefix[:1]
        new = fprefix + quote + body[:at] + rng.choice(_BAD_FIELDS) + body[at:] + quote
        what = "bad field"
    elif how == 5:
        at = rng.randrange(len(body) + 1)
        new = prefix + quote + body[:at] + rng.choice(_BAD_ESCAPES) + body[at:] + quote
        what = "bad escape"
    elif how == 6:
        new = rng.choice(["b", "rb", "B"]) + quote + body + rng.choice(["é", "€", "\u00ff"]) + quote
        what = "non-ASCII bytes"
    else:
        other = rng.choice(["b'x'", "'x'", "f'x'", "t'x'", "u'x'", "rb'x'", "f'{x}'"])
        new = t.text + " " + other if rng.random() < 0.5 else other + " " + t.text
        what = "concatenated"
    return "string %s@%d" % (what, t.start), src[:t.start] + new + src[t.end:]


_BAD_NUMBERS = ["012", "0x", "0b102", "0o8", "1__0", "1_", "1e+", "1e", "0x_", "1abc", "1jx", "0x1g", "1.2.3",
                "09.5x", "0_7", "00012", "1if", "1else", "0b", "0o", "1_000_", "1e1_", "1.e5x", "0xfor",
                "1.__class__", "5j_", "0B2", "1and", "1_j", "1J1", "0o1_8", "1_.5", "1._5", "1.5_", "0e", "1E-"]


def edit_number(rng, src, toks):
    nums = [i for i, t in enumerate(toks) if t.kind == "number"]
    i = _pick(rng, nums)
    if i is None:
        # No number here: put one where a name stands.
        i = _pick(rng, [j for j, t in enumerate(toks) if t.kind == "name"])
        if i is None:
            return None
    t = toks[i]
    how = rng.randrange(3)
    if how == 0:
        new = rng.choice(_BAD_NUMBERS)
    elif how == 1:
        new = t.text + rng.choice(["_", "__1", "x", "j", "e", "L", "l", "0", "a", ".", "if", "in", "or"])
    else:
        new = rng.choice(["0", "00", "0_", "0x", "1_"]) + t.text
    return "number %r>%r@%d" % (t.text[:20], new, t.start), src[:t.start] + new + src[t.end:]


_BAD_TARGETS = ["f()", "1", "a + b", "(a, f())", "[*a, *b]", "None", "True", "...", "a if b else c",
                "lambda: 1", "{a}", "{a: b}", "[x for x in y]", "(x for x in y)", "{x for x in y}",
                "{k: v for k, v in y}", "await x", "(yield)", "a < b", "not a", "-a", "f'{x}'", "(x := 1)",
                "*a", "a.b()", "'s'", "*a, *b", "(*a)", "[a, (b, 1)]", "a and b", "__debug__", "b'x'",
                "x[1](2)", "((a))", "a.b.c", "x[*a]", "(a, *b)", "t'x'", "1 = 2"]


def edit_target(rng, src, toks):
    """An invalid target where a target stands: before `=`, `+=`, `:` of an assignment,
    after `for`/`as`/`del`, or inside `(... := ...)`."""
    code = _code_tokens(toks)
    sites = []
    for k, i in enumerate(code):
        t = toks[i]
        if t.kind == "op" and t.text in ("=", "+=", "-=", "*=", "|=", ":=") and k > 0:
            j = code[k - 1]
            sites.append((toks[j].start, toks[j].end, t.text))
        elif t.kind == "keyword" and t.text in ("for", "as", "del", "import") and k + 1 < len(code):
            j = code[k + 1]
            sites.append((toks[j].start, toks[j].end, t.text))
    if sites and rng.random() < 0.8:
        start, end, what = rng.choice(sites)
        bad = rng.choice(_BAD_TARGETS)
        return "target %s %r@%d" % (what, bad, start), src[:start] + bad + src[end:]
    # Otherwise a new statement that uses a bad target.
    lines = _lines(src)
    n = rng.randrange(len(lines) + 1)
    bad = rng.choice(_BAD_TARGETS)
    stmt = rng.choice(["{} = 1", "{} += 1", "{}: int", "{}: int = 1", "for {} in y: pass", "del {}",
                       "with a as {}: pass", "[1 for {} in y]", "({} := 1)", "x = {} = 1", "import a as {}",
                       "{} = yield", "{}, = 1", "async for {} in y: pass", "{} **= 2"]).format(bad)
    indent = re.match(r"[ \t]*", lines[n - 1]).group() if 0 < n <= len(lines) else ""
    return "target line %r@%d" % (stmt, n + 1), "".join(lines[:n] + [indent + stmt + "\n"] + lines[n:])


_KEYWORD_BITS = ["else", "elif x", "else:", "except", "except:", "finally:", "return", "import", "from", "pass",
                 "def", "class", "in", "not", "is", "and", "lambda", "yield", "await", "async", "global x",
                 "del", "as", "with", "while", "for", "if", "print", "exec", "type", "match", "case", "None",
                 "True", "nonlocal x", "raise", "try:", "from x import", "import x from y", "break", "continue",
                 "print x", "exec 'x'", "if x:", "elif:", "assert", "not in", "is not", "yield from"]


def edit_keyword(rng, src, toks):
    i = _pick(rng, _code_tokens(toks))
    if i is None:
        return None
    t = toks[i]
    bit = rng.choice(_KEYWORD_BITS)
    how = rng.randrange(3)
    if how == 0:
        return "kw ins %r@%d" % (bit, t.start), src[:t.start] + bit + " " + src[t.start:]
    if how == 1:
        return "kw rep %r>%r@%d" % (t.text[:20], bit, t.start), src[:t.start] + bit + src[t.end:]
    # A whole line of its own.
    lines = _lines(src)
    n = rng.randrange(len(lines) + 1)
    indent = re.match(r"[ \t]*", lines[n - 1]).group() if 0 < n <= len(lines) else ""
    return "kw line %r@%d" % (bit, n + 1), "".join(lines[:n] + [indent + bit + "\n"] + lines[n:])


_BAD_PATTERNS = ["f()", "a + 1", "1 + 2", "-a", "a.b()", "{**a, **b}", "{a: 1}", "[*a, *b]", "x as _", "x as 1",
                 "C(a=1, b)", "C(*a)", "1 | x", "{1: _, **_}", "a := 1", "(1 + 1j)", "1j + 1", "1 - 1", "1 + a",
                 "*x", "**x", "C(a=)", "x if y", "lambda: 1", "None as x", "a.b as c.d", "[a, *b, *c]",
                 "{**x, 'a': 1}", "C(a=1, a=2)", "_ as x", "(a as b) as c", "f'{x}'", "b'a' 'b'", "1 + -2j",
                 "-(1)", "2j - 1j", "{x.y: 1}", "{(1): 2}", "C(x=_, y)", "[a] | b", "x | _", "a as b.c",
                 "*_, *_", "1 | 2 as x as y", "C(**k)", "{**_}", "0x", "a.b(1)", "(", "[", "{", "(*x)", "case"]


_GOOD_PATTERNS = ["[a, *rest]", "Point(x=0, y=y)", "{'k': v, **kw}", "1 | 2 as n", "-1 + 2j", "(a, b)",
                  "str() | bytes()", "mod.CONST", "None", "[*_]", "{1: [x, y], 'z': C(a, b=c)}", "('a' 'b', b'c')",
                  "x", "_", "()", "C(1, 2, k=[])", "[1, (2, 3), *_]", "0x10 | 0o7 | 1_000"]


def edit_pattern(rng, src, toks):
    """A case pattern replaced by a bad one, or damaged token by token."""
    lines = _lines(src)
    cases = [n for n, l in enumerate(lines) if re.match(r"\s*case\b.*:\s*(#.*)?$", l)]
    if not cases or rng.random() < 0.3:
        # A match statement of our own after a random line, with a good pattern.
        n = rng.randrange(len(lines) + 1)
        if n and not lines[n - 1].endswith("\n"):
            lines[n - 1] += "\n"
        stmt = "match subject:\n    case %s:\n        pass\n" % rng.choice(_GOOD_PATTERNS)
        lines[n:n] = stmt.splitlines(keepends=True)
        n += 1
    else:
        n = rng.choice(cases)
    line = lines[n]
    m = re.match(r"(\s*case\s+)(.*?)((?:\s+if\s+.*)?:\s*(#.*)?\n?)$", line)
    if not m:
        return None
    head, pat, tail = m.group(1), m.group(2), m.group(3)
    if rng.random() < 0.5:
        new_pat = rng.choice(_BAD_PATTERNS)
        what = "pattern %r" % new_pat
    else:
        sub = tokens(pat)
        edit = rng.choice([edit_delete, edit_insert, edit_swap, edit_replace])
        got = edit(rng, pat, sub)
        if got is None:
            return None
        what, new_pat = "pattern " + got[0], got[1]
    return "%s@%d" % (what, n + 1), "".join(lines[:n] + [head + new_pat + tail] + lines[n + 1:])


_BAD_TYPE_PARAMS = ["[]", "[T=]", "[T, U=int, V]", "[*T=int]", "[**P: int]", "[T: ]", "[1]", "[T,,]", "[T U]",
                    "[*]", "[**]", "[T=*a]", "[*T=*a]", "[T:=1]", "[T=int, *Ts, U]", "[T: int = ]", "[(T)]",
                    "[T.x]", "[*T: int]", "[T, T]", "[T=yield]", "[**P=int, Q]", "[T=1, U]", "[T: (yield)]",
                    "[T", "[T]]", "[T=(a:=1)]", "[*Ts=int]", "[T: *a]", "[lambda]", "[T=*]"]


def edit_type_params(rng, src, toks):
    """Type parameters of a def/class/type statement replaced or damaged; units
    without any get some added."""
    sites = [m for m in re.finditer(r"\b(def|class|type)\s+\w+(\[[^\]\n]*\])?", src)]
    if not sites:
        return None
    m = rng.choice(sites)
    if m.group(2) and rng.random() < 0.5:
        start, end = m.start(2), m.end(2)
        old = m.group(2)
        sub = tokens(old)
        got = rng.choice([edit_delete, edit_insert, edit_swap, edit_replace])(rng, old, sub)
        if got is None:
            return None
        return "tparams %s@%d" % (got[0], start), src[:start] + got[1] + src[end:]
    start = m.end(2) if m.group(2) else m.end()
    end = start
    if m.group(2):
        start = m.start(2)
    bad = rng.choice(_BAD_TYPE_PARAMS)
    return "tparams %r@%d" % (bad, start), src[:start] + bad + src[end:]


_BAD_CHARS = ["€", "\u200d", "$", "?", "`", "\u00a0", "\u2028", "；", "“", "\x0c", "\x1b", "é", "²", "·",
              "\u0301", "\x01", "\u3000", "∞", "ﬁ", "\ufeff", "\x7f", "\u00ad", "🐍"]


def edit_chars(rng, src, toks):
    if not src:
        return None
    at = rng.randrange(len(src))
    ch = rng.choice(_BAD_CHARS)
    return "char %r@%d" % (ch, at), src[:at] + ch + src[at:]


def edit_brackets(rng, src, toks):
    br = [i for i, t in enumerate(toks) if t.kind == "op" and t.text in "()[]{}"]
    i = _pick(rng, br)
    if i is None:
        return None
    t = toks[i]
    how = rng.randrange(3)
    if how == 0:
        return "bracket del %r@%d" % (t.text, t.start), src[:t.start] + src[t.end:]
    if how == 1:
        other = rng.choice([c for c in "()[]{}" if c != t.text])
        return "bracket %r>%r@%d" % (t.text, other, t.start), src[:t.start] + other + src[t.end:]
    extra = rng.choice("()[]{}")
    return "bracket ins %r@%d" % (extra, t.start), src[:t.start] + extra + src[t.start:]


def edit_comma(rng, src, toks):
    """A comma inside brackets removed, doubled, or replaced by a space."""
    depth = _bracket_depths(toks)
    commas = [i for i, t in enumerate(toks) if t.kind == "op" and t.text == "," and depth[i] > 0]
    i = _pick(rng, commas)
    if i is None:
        return None
    t = toks[i]
    how = rng.randrange(3)
    if how == 0:
        return "comma del@%d" % t.start, src[:t.start] + src[t.end:]
    if how == 1:
        return "comma doubled@%d" % t.start, src[:t.end] + "," + src[t.end:]
    return "comma>space@%d" % t.start, src[:t.start] + " " + src[t.end:]


_PARAM_BITS = ["/", "*", "**", "*, **k", "a=1, b", "*a=1", "**k=1", "**k, a", "(a, b)", "(a)", "*, /", "/, /",
               "*a, *b", "*, *a", "a, /, *, b, /", "a=", "=1", "*a: int", "**k: int = 1", "a: ", "a:=1",
               "a, a", "self, *", "**", "*,", "*, **", "(*a)", "(**k)", "a=1, /, b", "/ *", "* /", "a=*b",
               "*a, /"]


def edit_params(rng, src, toks):
    """Parameters of a def or lambda damaged."""
    sites = [m for m in re.finditer(r"\bdef\s+\w+(?:\[[^\]\n]*\])?\(|\blambda\b", src)]
    if not sites:
        lines = _lines(src)
        n = rng.randrange(len(lines) + 1)
        bit = rng.choice(_PARAM_BITS)
        stmt = rng.choice(["def f(%s): pass", "lambda %s: 0", "def f(x, %s): pass", "f = lambda x, %s: x"]) % bit
        return "params line %r@%d" % (stmt, n + 1), "".join(lines[:n] + [stmt + "\n"] + lines[n:])
    m = rng.choice(sites)
    bit = rng.choice(_PARAM_BITS)
    at = m.end()
    sep = rng.choice(["", ", "]) if m.group().startswith("def") else rng.choice([" ", " x, "])
    if m.group().startswith("def") or rng.random() < 0.5:
        new = src[:at] + (" " if not m.group().startswith("def") else "") + bit + sep + src[at:]
    else:
        new = src[:at] + " " + bit + src[at:]
    return "params %r@%d" % (bit, at), new


_CALL_BITS = ["a=1, b", "**k, *a", "**k, b", "x for x in y, 1", "1, x for x in y", "a.b=1", "a=", "=1", "*",
              "**", "a for a in b for", "x:=1 for x in y", "f(x)=1", "a=1, a=2", "*a, **k, c", "a b", "1 2",
              "a=1 b=2", "(a)=1", "x for x in y, ", "True=1", "a:=1", "*a for a in b", "**k for k in y",
              "a, , b", ",", "a, b c", "lambda: 1 = 2", "x if y", "yield", "not", "a=1, *b, c=2, **d, e"]


def edit_call(rng, src, toks):
    code = _code_tokens(toks)
    calls = [i for k, i in enumerate(code) if toks[i].text == "(" and k > 0
             and (toks[code[k - 1]].kind == "name" or toks[code[k - 1]].text in (")", "]"))]
    bit = rng.choice(_CALL_BITS)
    if not calls or rng.random() < 0.2:
        lines = _lines(src)
        n = rng.randrange(len(lines) + 1)
        stmt = rng.choice(["f(%s)", "x = f(%s)", "class C(%s): pass", "print(%s)", "[f(%s)]"]) % bit
        return "call line %r@%d" % (stmt, n + 1), "".join(lines[:n] + [stmt + "\n"] + lines[n:])
    t = toks[rng.choice(calls)]
    sep = rng.choice(["", ", "])
    return "call %r@%d" % (bit, t.end), src[:t.end] + bit + sep + src[t.end:]


_COMPREHENSION_BITS = ["[*a for a in b]", "{**a for a in b}", "[a, b for a in c]", "[x for x in]",
                       "(x for x in y if)", "{a: *b for b in c}", "[x for x in y if a else b]",
                       "[x for in y]", "[for x in y]", "[x for x y]", "[x async for x in y]",
                       "{a: b, c for c in d}", "[x for x in *y]", "[x for x in lambda: y]",
                       "[x for x in y for]", "(*x for x in y)", "{**d: 1 for d in y}", "[x := 1 for x in y]",
                       "[i for i in range(3) if (j := i)]", "[a for a, in b]", "[a for *a in b]",
                       "[x for x in y else z]", "{x: y for x}", "[(x, y) for x, y in z, w]",
                       "[x for x in a, b]", "[x if y for x in z]", "[x for x in y if x := 1]"]


def edit_comprehension(rng, src, toks):
    lines = _lines(src)
    n = rng.randrange(len(lines) + 1)
    bit = rng.choice(_COMPREHENSION_BITS)
    stmt = rng.choice(["x = %s", "f(%s)", "%s", "return %s", "print(%s, 1)"]) % bit
    indent = re.match(r"[ \t]*", lines[n - 1]).group() if 0 < n <= len(lines) else ""
    if lines and n < len(lines) and lines[n - 1:n] and lines[n - 1].rstrip().endswith(":"):
        indent += "    "
    return "comp %r@%d" % (stmt, n + 1), "".join(lines[:n] + [indent + stmt + "\n"] + lines[n:])


_STATEMENT_BITS = ["if x\n    pass", "while x\n    pass", "for x in y\n    pass", "for x y:\n    pass",
                   "def f()\n    pass", "class C\n    pass", "try:\n    pass", "try:\n    pass\nelse:\n    pass",
                   "if x:\npass", "else:\n    pass", "elif x:\n    pass", "except:\n    pass",
                   "finally:\n    pass", "with a\n    pass", "with (a as b\n    pass", "import", "from x import",
                   "from x import a,", "from x import (a, b", "import a.b as", "from . import *, a",
                   "print 'x'", "exec 'x'", "print x, y", "import a from b", "from x import a as b.c",
                   "assert", "raise from x", "del", "global", "return yield", "x = yield = 1",
                   "if x:\n    pass\nelse:\n    pass\nelif y:\n    pass", "async x = 1", "async pass",
                   "def f:\n    pass", "def f(:\n    pass", "class C(:\n    pass", "x = 1 if y", "x = else 1",
                   "a, b += 1", "x: int, y: int", "[a, b]: int", "(a, b): int = 1", "f() += 1",
                   "try:\n    pass\nexcept A, B as c:\n    pass", "try:\n    pass\nexcept as e:\n    pass",
                   "try:\n    pass\nexcept *:\n    pass", "try:\n    pass\nexcept* :\n    pass",
                   "try:\n    pass\nexcept A as e.f:\n    pass", "try:\n    pass\nexcept A as (e):\n    pass",
                   "try:\n    pass\nexcept A:\n    pass\nexcept* B:\n    pass", "while x:\n    break\nelse x:\n    pass",
                   "match x:\ncase 1:\n    pass", "match x:\n    case 1\n        pass", "match x:\n    pass",
                   "lambda x: (yield)", "f(**)", "x = (yield) = 1", "x = 1 = 2", "if x = 1:\n    pass",
                   "while x.y = 1:\n    pass", "f(a, b for b in c)", "nonlocal", "x = *a", "print(*)",
                   "a = b = *c", "return *a", "x = -", "for x in range(10):\npass", "with a as b, :\n    pass",
                   "@\ndef f(): pass", "@x\nx = 1", "def f() -> :\n    pass", "class C[T]: pass",
                   "x if y else", "not", "x.1", "x..y", "1.x", "x = (1 for x in y) = 2", "type X = ",
                   "type X[T] = T = 1", "if True:\n    x\n  y", "if True:\n        x\n    y"]


def edit_statement(rng, src, toks):
    lines = _lines(src)
    n = rng.randrange(len(lines) + 1)
    bit = rng.choice(_STATEMENT_BITS)
    indent = re.match(r"[ \t]*", lines[n - 1]).group() if 0 < n <= len(lines) else ""
    if 0 < n <= len(lines) and lines[n - 1].rstrip().endswith(":"):
        indent += "    "
    stmt = "".join(indent + l + "\n" for l in bit.split("\n"))
    return "stmt %r@%d" % (bit, n + 1), "".join(lines[:n] + [stmt] + lines[n:])


def _again(rng, src, toks):
    """One of the plain edits, so that a second kind of damage stands beside it."""
    edit = rng.choice([edit_delete, edit_insert, edit_replace, edit_swap, edit_indent, edit_statement])
    got = edit(rng, src, toks)
    return got if got is not None else ("as is", src)


def edit_endings(rng, src, toks):
    """Line endings: the final line break dropped (after a dedent, a continuation or
    inside brackets, wherever the unit ends), lone carriage returns, CRLF, or a mix,
    each on a unit that may carry one more error."""
    what, text = _again(rng, src, toks) if rng.random() < 0.6 else ("as is", src)
    how = rng.choice(["no final newline", "cr", "crlf", "mixed", "no final newline cr", "cut no newline"])
    if how == "cut no newline":
        text = text[:rng.randrange(1, len(text) + 1)] if text else text
    if how.startswith("no final newline") or how == "cut no newline":
        text = text.rstrip("\n")
    if how in ("cr", "no final newline cr"):
        text = text.replace("\n", "\r")
    elif how == "crlf":
        text = text.replace("\n", "\r\n")
    elif how == "mixed":
        text = "".join(l[:-1] + rng.choice(["\n", "\r", "\r\n"]) if l.endswith("\n") else l
                       for l in text.splitlines(keepends=True))
    return "%s; %s" % (what, how), text


def edit_continuation(rng, src, toks):
    """A backslash continuation (or a backslash before a blank) at a token boundary or
    at the end of a line, with an error on a later line."""
    code = _code_tokens(toks)
    i = _pick(rng, code)
    if i is None:
        return None
    at = toks[i].end
    bit = rng.choice(["\\\n", " \\\n", "\\ \n", "\\", " \\\n    ", "\\\n\n"])
    text = src[:at] + bit + src[at:]
    if rng.random() < 0.5:
        lines = _lines(text)
        later = [k for k, l in enumerate(lines) if k > 0 and l.strip()]
        if later:
            k = rng.choice(later)
            lines[k] = lines[k].rstrip("\r\n") + " " + rng.choice(_OPERATORS + _WORDS) + "\n"
            text = "".join(lines)
    return "continuation %r@%d" % (bit, at), text


def edit_duplicate(rng, src, toks):
    """A token or a word written twice."""
    i = _pick(rng, _code_tokens(toks))
    if i is None:
        return None
    t = toks[i]
    return "dup %r@%d" % (t.text[:20], t.start), src[:t.end] + rng.choice([" ", ""]) + t.text + src[t.end:]


def edit_fstring_mix(rng, src, toks):
    """An f- or t-string with a broken replacement field dropped next to an expression
    (where a comma, an operator or nothing stands between them)."""
    i = _pick(rng, [k for k in _code_tokens(toks) if toks[k].kind in ("name", "number", "string", "op")])
    if i is None:
        return None
    # (Fields with a comment are left out here: see the README's list of remaining
    # differences; the string family puts them inside literals of their own.)
    field = rng.choice([f for f in _BAD_FIELDS if "#" not in f] + ["{x}", "{x!r}"])
    prefix = rng.choice(["f", "t", "rf"])
    q = rng.choice(["'", '"'])
    literal = prefix + q + field.replace(q, "") + q
    at = toks[i].end if rng.random() < 0.7 else toks[i].start
    glue = rng.choice([" ", " + ", ", ", ""])
    return "fstring %r@%d" % (literal, at), src[:at] + glue + literal + glue + src[at:]


_WALRUS_TARGETS = ["a.b", "a[1]", "f()", "(a, b)", "[a]", "*a", "a + 1", "None", "True", "-a", "'s'", "1",
                   "a if b else c", "lambda: 1", "(a)", "((a, f()))", "a.b.c", "x[*a]", "{a}", "yield",
                   "await x", "f'{x}'", "a < b", "not a", "..."]


def edit_assign_shapes(rng, src, toks):
    """A walrus or an assignment whose target has some shape, before a later error."""
    lines = _lines(src)
    n = rng.randrange(len(lines) + 1)
    bad = rng.choice(_WALRUS_TARGETS)
    stmt = rng.choice(["({} := 1)", "x = ({} := 1 ** )", "{} = 1", "{} = y = 1", "f({} := 1)", "[{} := 1]",
                       "({} := 1, 2)", "if {} := 1: pass", "{} += 1", "({}) = 1", "x[{} := 1]"]).format(bad)
    indent = re.match(r"[ \t]*", lines[n - 1]).group() if 0 < n <= len(lines) else ""
    text = "".join(lines[:n] + [indent + stmt + "\n"] + lines[n:])
    if rng.random() < 0.6:
        what, text = _again(rng, text, tokens(text))
    else:
        what = "alone"
    return "assign %r@%d; %s" % (stmt, n + 1, what), text


_ESCAPE_LITERALS = ['"\\N{bogus}"', "'\\xZZ'", '"\\u12"', "b'\\xZ'", 'f"\\N{bogus} {x}"', "f'a\\xZZ{y!r}'",
                    't"\\N{bogus}{x}"', '"""\\U99999999"""', 'rb"\\xZZ" b"\\xZ"']
_AFTER_ESCAPE = ["", " 1a", " 012", " 0b2", ' f"{}"', " f'{x!z}'", ' f"}"', " f'{lambda: 1}'", ' f"{=}"', " (a b)",
                 " $", " = 1", " if", ", 09", " \\ x", " f'{x#}' y", " )"]


def edit_escape_order(rng, src, toks):
    """A literal with a bad escape dropped at a token, with another error after it on
    the same line or before it (a number with leading zeros, an f-string's own error),
    or a second damage elsewhere: which error CPython names first."""
    i = _pick(rng, [k for k in _code_tokens(toks) if toks[k].kind in ("name", "number", "string", "op")])
    if i is None:
        return None
    literal = rng.choice(_ESCAPE_LITERALS)
    if rng.random() < 0.6:
        bit = " " + literal + rng.choice(_AFTER_ESCAPE)
    else:
        bit = " " + rng.choice(_AFTER_ESCAPE[1:]).strip() + " " + literal
    at = toks[i].end
    text = src[:at] + bit + src[at:]
    if rng.random() < 0.3:
        what, text = _again(rng, text, tokens(text))
    else:
        what = "alone"
    return "escape %r@%d; %s" % (bit, at, what), text


_COMMENT_FIELDS = ["{x#}", "{x #}", "{x# c}", "{(x#)}", "{x + (#}", "{x:{y#}}", "{x!r#}", "{#}", "{x#}}", "{x=#}"]


def edit_fstring_comment(rng, src, toks):
    """An f- or t-string whose replacement field holds a comment (which runs to the end
    of the line, leaving the field and the string open), put next to an expression or
    on a line of its own, with the rest of the text after it."""
    field = rng.choice(_COMMENT_FIELDS)
    literal = rng.choice(["f", "t", "rf"]) + rng.choice(["'", '"']) + "a " + field + " b" + rng.choice(["'", '"'])
    if rng.random() < 0.5:
        i = _pick(rng, [k for k in _code_tokens(toks) if toks[k].kind in ("name", "number", "string", "op")])
        if i is None:
            return None
        at = toks[i].end
        glue = rng.choice([" ", " + ", ", ", ""])
        return "comment field %r@%d" % (literal, at), src[:at] + glue + literal + src[at:]
    lines = _lines(src)
    n = rng.randrange(len(lines) + 1)
    indent = re.match(r"[ \t]*", lines[n - 1]).group() if 0 < n <= len(lines) else ""
    stmt = indent + rng.choice(["x = ", "", "print(", "return "]) + literal + rng.choice(["", " + y", ")"]) + "\n"
    return "comment field line %r@%d" % (stmt, n + 1), "".join(lines[:n] + [stmt] + lines[n:])


FAMILIES: dict[str, Edit] = {
    "delete": edit_delete,
    "insert": edit_insert,
    "swap": edit_swap,
    "replace": edit_replace,
    "indent": edit_indent,
    "truncate": edit_truncate,
    "string": edit_string,
    "number": edit_number,
    "target": edit_target,
    "keyword": edit_keyword,
    "pattern": edit_pattern,
    "type_params": edit_type_params,
    "chars": edit_chars,
    "brackets": edit_brackets,
    "comma": edit_comma,
    "params": edit_params,
    "call": edit_call,
    "comprehension": edit_comprehension,
    "statement": edit_statement,
    "endings": edit_endings,
    "continuation": edit_continuation,
    "duplicate": edit_duplicate,
    "fstring_mix": edit_fstring_mix,
    "assign_shapes": edit_assign_shapes,
    "escape_order": edit_escape_order,
    "fstring_comment": edit_fstring_comment,
}


def broken_cases(units: list[tuple], count: int, seed: int = 0,
                 families: Iterable[str] | None = None) -> list[Case]:
    """`count` cases spread evenly over the families, each one edit of a unit drawn
    with a generator seeded by (family, seed, index)."""
    names = list(families or FAMILIES)
    if not units:
        return []
    out = []
    toks_of = {}  # unit name -> its tokens, computed once
    for k in range(count):
        family = names[k % len(names)]
        index = k // len(names)
        rng = random.Random("%s:%d:%d" % (family, seed, index))
        for _ in range(50):
            uname, src = units[rng.randrange(len(units))]
            toks = toks_of.get(uname)
            if toks is None:
                toks = toks_of[uname] = tokens(src)
            got = FAMILIES[family](rng, src, toks)
            if got is not None and got[1] != src:
                out.append(("%s#%d:%s:%s" % (family, index, uname, got[0]), family, got[1]))
                break
    return out
