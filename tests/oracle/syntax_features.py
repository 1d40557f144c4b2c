"""Generated programs exercising every construct of the 3.12-3.14 grammars, each in a
few shapes. Registered as the synthetic corpus "syntax": every case is parsed under
every grammar, and CPython of that version decides whether it is valid there (a
t-string, for instance, must be refused under 3.12 and 3.13 and parsed under 3.14).
"""

from __future__ import annotations

import itertools

from corpus import register

# Each group: a construct and its shapes. Names are "<group>-<n>".
GROUPS: dict[str, list[str]] = {
    "simple-statements": [
        "pass; break; continue\n",
        "x = 1\nx = y = z = 2\nx, y = y, x\n[a, *b] = c\n(a, b), c = d\n",
        "a.b = 1\na[0] = 1\na[1:2] = x\na.b.c[d](e).f = g\n",
        "x += 1; x -= 1; x *= 1; x @= 1; x /= 1; x //= 1; x %= 1\nx **= 1; x >>= 1; x <<= 1; x &= 1; x |= 1; x ^= 1\n",
        "x: int\nx: int = 1\n(x): int = 1\na.b: int\na[0]: int = 2\nx: list[int] = yield_ = 3\n",
        "del a\ndel a, b\ndel (a), [b], c.d, e[0]\ndel a,\ndel (a, b), [c, d]\ndel ()\n",
        "global a\nglobal a, b\nnonlocal x\nnonlocal x, y, z\n",
        "import a\nimport a.b.c\nimport a as b, c.d as e\n",
        "from a import b\nfrom . import b\nfrom .. import b\nfrom ...a import b\nfrom .a.b import (c, d,)\n"
        "from .... import x\nfrom a import *\nfrom a import b as c, d as e\nfrom .import x\n",
        "assert x\nassert x, 'message'\nraise\nraise E\nraise E from None\nraise E(1) from e\n",
        "return\nreturn 1\nreturn 1, 2\nreturn *a, b\nreturn (yield)\n",
        "yield\nyield 1\nyield 1, 2\nyield from x\nx = yield\nx = yield 1\nx = yield from y\n",
        "x = *a, *b\nprint(*a, **b)\n*a, = b\n",
        "type X = int\ntype X[T] = list[T]\ntype X[T: int, *Ts, **P] = T\ntype = 1\ntype.x = 2\ntype(x)\n",
        "type X[T = int] = T\ntype Y[*Ts = *tuple[int]] = Ts\ntype Z[**P = [int]] = P\n",
        "x = 1 if y else 2\nx = lambda: 0\nx = lambda a, b=1, *c, d, e=2, **f: a\n",
        "x = (yield)\nawait x\nasync def f(): await x; return [y async for y in z]\n",
    ],
    "compound-statements": [
        "if a:\n    pass\nelif b:\n    pass\nelif c:\n    pass\nelse:\n    pass\n",
        "if a: pass\nelse: pass\nwhile x: pass\nelse: pass\n",
        "while x:\n    break\nelse:\n    continue\n",
        "for x in y:\n    pass\nelse:\n    pass\nfor a, b in c: pass\nfor (a, b), *c in d: pass\n",
        "for x in *a, *b: pass\nfor x, in y: pass\nfor x.y in z: pass\nfor x[0] in z: pass\n",
        "async def f():\n    async for x in y: pass\n    async with a as b: pass\n",
        "with a: pass\nwith a as b: pass\nwith a as b, c as d: pass\nwith a as (b, c): pass\n",
        "with (a, b): pass\nwith (a as b, c as d): pass\nwith (a as b, c as d,): pass\nwith (a, b) as c: pass\n",
        "with (a): pass\nwith (a) as b: pass\nwith (yield): pass\nwith (): pass\nwith (a) + b as c: pass\n",
        "with (\n    open(a) as f,\n    open(b) as g,\n):\n    pass\n",
        "try:\n    pass\nexcept:\n    pass\n",
        "try:\n    pass\nexcept E:\n    pass\nexcept (A, B) as e:\n    pass\nelse:\n    pass\nfinally:\n    pass\n",
        "try:\n    pass\nfinally:\n    pass\n",
        "try:\n    pass\nexcept* E:\n    pass\nexcept* (A, B) as e:\n    pass\n",
        "try:\n    pass\nexcept A, B:\n    pass\n",
        "try:\n    pass\nexcept* A, B:\n    pass\n",
        "try:\n    pass\nexcept A, B as e:\n    pass\n",
        "try:\n    pass\nexcept A, B,:\n    pass\n",
        "def f(): pass\ndef f(a): pass\ndef f(a, b=1): pass\ndef f(*a, **b): pass\n",
        "def f(a, /): pass\ndef f(a, /, b): pass\ndef f(a=1, /, b=2, *, c, d=3, **e): pass\n",
        "def f(*, a): pass\ndef f(a, *, b=1, c): pass\ndef f(a,): pass\ndef f(**k,): pass\n",
        "def f(a: int, *b: str, c: int = 1, **d: bool) -> None: pass\ndef f(*args: *Ts): pass\n",
        "def f[T](x: T) -> T: pass\ndef f[T: int, U: (str, bytes)](): pass\ndef f[*Ts, **P](): pass\n",
        "def f[T = int](): pass\nclass C[T = int, *Ts = *tuple[int], **P = [str]]: pass\n",
        "def f[T: int = bool](): pass\n",
        "class C: pass\nclass C(): pass\nclass C(A, B, metaclass=M, **kw): pass\nclass C(*bases): pass\n",
        "class C[T]: pass\nclass C[T](Base[T]): pass\n",
        "@d\ndef f(): pass\n@d.e(1)\n@x[0]\n@(lambda f: f)\n@a if b else c\nclass C: pass\n",
        "@d\nasync def f(): pass\n@x := y\ndef f(): pass\n",
        "async def f():\n    return [x async for x in y if await x]\n",
        "if x:\n    if y:\n        pass\n    else:\n        pass\n",
        "class C:\n    def f(self):\n        return self\n\n    x = 1\n",
    ],
    "expressions": [
        "a or b or c\na and b and c\na or b and c or d\nnot a\nnot not a\n",
        "a < b < c\na == b != c\na in b\na not in b\na is b\na is not b\na <= b >= c > d\n",
        "a | b ^ c & d << e >> f + g - h * i / j // k % l @ m\n",
        "-a\n+a\n~a\n- - a\n-a ** b\na ** -b\na ** b ** c\n(-a) ** b\n",
        "await a ** b\n",
        "a.b\na.b.c\na()\na(b)(c)\na[b]\na[b][c]\na.b(c)[d].e\n",
        "f(a, b, *c, d=1, **e)\nf(*a, *b)\nf(**a, **b)\nf(a=1, *b)\nf(**a, b=1)\nf(a, *b, c)\n",
        "f(x for x in y)\nf((x for x in y), 1)\nf(a := 1)\nf(a, b := 2)\nf(match=1, case=2, type=3, _=4)\n",
        "a[1:2]\na[1:]\na[:2]\na[:]\na[::]\na[1:2:3]\na[::3]\na[1:2, 3]\na[1:2, ::3]\na[...]\n",
        "a[*b]\na[*b, c]\na[b, *c]\na[*b or c]\na[x := 1]\na[(x := 1):2]\na[1,]\na[()]\n",
        "x = (1,)\nx = ()\nx = (1, 2)\nx = [1, 2,]\nx = []\nx = {}\nx = {1, 2}\nx = {1: 2, **a, 3: 4}\n",
        "x = [*a, *b]\nx = {*a, *b}\nx = {**a}\nx = (*a, *b)\nx = [y := 1, 2]\nx = {y := 1}\n",
        "[x for x in y]\n{x for x in y}\n{x: y for x, y in z}\n(x for x in y)\n",
        "[x for x in y if a if b for z in w if c]\n[x async for x in y]\n[(x := 1) for y in z]\n",
        "[x for x in lambda_ if x]\n[x for x, in y]\n[x for *x, y in z]\n",
        "lambda: 0\nlambda a: a\nlambda *a, **b: 0\nlambda a, /, b, *, c: 0\nlambda a=1, *b, c=2, **d: 0\n",
        "lambda: (yield)\nlambda: lambda: 0\nlambda a=lambda: 0: a\n",
        "x = a if b else c if d else e\nx = (a if b else c) if d else e\n",
        "(x := 1)\nif x := f(): pass\nwhile (y := g()) is not None: pass\n",
        "...\nNone\nTrue\nFalse\n",
        "print >> f, x\n",
        "x = (a)\nx = ((a))\nx = (a)(b)\nx = (a).b\nx = (a)[b]\nx = (a) + b\n",
    ],
    "numbers": [
        "0\n00\n0_0\n1\n1_000_000\n0x_FF\n0o777\n0b1010\n0XAB\n0O17\n0B11\n",
        "1.0\n1.\n.5\n1e10\n1E-5\n1_0.5e-3\n1e400\n0.1\n3.14159265358979323846\n",
        "1j\n1.5J\n0j\n1e5j\n",
        "123456789012345678901234567890\n0xFFFFFFFFFFFFFFFFFFFFFFFF\n18446744073709551615\n18446744073709551616\n",
        "1 .real\n1.0.real\n1if x else 2\n0x1for x in y\n",
    ],
    "strings": [
        "'a'\n\"a\"\n'''a'''\n\"\"\"a\"\"\"\n''\n\"\"\n",
        "'a' 'b'\n'a' \"b\" '''c'''\nu'a' 'b'\n'a' u'b'\nU'x'\n",
        "r'\\n'\nR'\\n'\nb'a'\nB'a'\nbr'\\n'\nrb'\\n'\nBr'a'\nrB'a'\nb'a' b'b'\n",
        "'\\n\\t\\\\\\'\\\"\\a\\b\\f\\v\\r'\n'\\x41\\u0042\\U00000043\\101'\n'\\N{LATIN SMALL LETTER A}'\n",
        "b'\\x41\\101\\n\\\\'\n'\\q'\nb'\\q'\n'\\777'\nb'\\777'\n",
        "'a\\\nb'\n'''line1\nline2'''\n",
        "'\u00e9\u4e2d\U0001f600'\n'\\ud800'\n",
        "x = 'a' \\\n    'b'\n",
    ],
    "f-strings": [
        "f''\nf'a'\nf'{x}'\nf'a{x}b{y}c'\nf'{x!r}'\nf'{x!s}'\nf'{x!a}'\n",
        "f'{x:>10}'\nf'{x:{w}}'\nf'{x:{w}.{p}}'\nf'{x:a{w}b}'\nf'{x!r:^{w}}'\nf'{x:}'\nf'{x:{y}{z}}'\n",
        "f'{x=}'\nf'{x = }'\nf'{x=!s}'\nf'{x=:>10}'\nf'{x = !r:^10}'\nf'{x.y=}'\n",
        "f'{{}}'\nf'{{x}}'\nf'a{{b}}c'\nf'{x}}}'\nf'{{{x}'\n",
        "f'{\"nested\"}'\nf'{f\"{x}\"}'\nf\"{'a' 'b'}\"\nf'{x[\"k\"]}'\n",
        "f'{x:{y:{z}}}'\n",
        "f'{x}' 'y' f'{z}'\n'a' f'b' 'c'\nf'a' 'b'\nu'a' f'b'\n",
        "f'''{\nx\n}'''\nf'''{x\n=}'''\nf'{x # comment\n}'\n",
        "f'{x!r}' f'{y=}'\nf'{(lambda: 1)()}'\nf'{x if y else z}'\nf'{yield}'\nf'{*a, *b}'\n",
        "f'{\"\\n\".join(x)}'\nf'\\n{x}\\t'\nrf'\\n{x}'\nfr'{x}\\d'\nf'\\N{BULLET} {x}'\n",
        "f'{x:\\n}'\nf'{x:{\"a\"}}'\n",
        "f'{x!r:>{width}.{precision}}'\n",
        "f'{a}{b}{c}'\nf'{ x }'\nf'{x,}'\nf'{x, y}'\n",
        "f'{x:=10}'\nf'{(x:=10)}'\n",
    ],
    "t-strings": [
        "t''\nt'a'\nt'{x}'\nt'a{x}b'\nt'{x!r}'\nt'{x:>10}'\nt'{x=}'\nt'{x = !r:^{w}}'\n",
        "t'a' t'b'\nt'{x}' t'{y}'\n",
        "t'{x:{y}}'\nT'{x}'\nrt'\\n{x}'\ntr'{x}'\n",
        "t'a' 'b'\n",
        "t'{t\"{x}\"}'\n",
    ],
    "match": [
        "match x:\n    case 1:\n        pass\n    case 'a' | 'b':\n        pass\n    case None | True | False:\n        pass\n",
        "match x:\n    case -1:\n        pass\n    case 1 + 2j:\n        pass\n    case -1 - 2j:\n        pass\n    case 1.5:\n        pass\n",
        "match x:\n    case a.b:\n        pass\n    case a.b.c:\n        pass\n    case _:\n        pass\n",
        "match x:\n    case y:\n        pass\n    case y as z:\n        pass\n    case (y):\n        pass\n",
        "match x:\n    case [1, 2]:\n        pass\n    case [1, *rest]:\n        pass\n    case [*_]:\n        pass\n    case []:\n        pass\n",
        "match x:\n    case (1, 2):\n        pass\n    case (1,):\n        pass\n    case ():\n        pass\n    case 1, 2:\n        pass\n    case *a, b:\n        pass\n",
        "match x:\n    case {'a': 1, **rest}:\n        pass\n    case {}:\n        pass\n    case {1: _, a.b: c, None: d, -1: e}:\n        pass\n",
        "match x:\n    case Point(x=0, y=_):\n        pass\n    case Point(1, 2, z=3):\n        pass\n    case a.B():\n        pass\n    case C(D(),):\n        pass\n",
        "match x:\n    case 1 | 2 as y:\n        pass\n    case (1 | 2) as y:\n        pass\n    case [a, b] if a > b:\n        pass\n",
        "match x, y:\n    case 1, 2:\n        pass\nmatch *a, b:\n    case _:\n        pass\nmatch x,:\n    case _:\n        pass\n",
        "match (x):\n    case _:\n        pass\nmatch -x:\n    case _:\n        pass\nmatch x := y:\n    case _:\n        pass\n",
        "match = 1\nmatch.x = 2\nmatch(x)\nprint(match)\nmatch[x]\nmatch, case = 1, 2\ncase = 3\n",
        "match x:\n    case f'{y}':\n        pass\n    case 'a' 'b':\n        pass\n    case b'x':\n        pass\n",
        "match x:\n    case {**rest}:\n        pass\n    case [a, [b, *c], {'k': (d, e)}]:\n        pass\n",
        "match x:\n    case _ if (y := 1):\n        pass\n    case case:\n        pass\n    case match:\n        pass\n",
    ],
    "names": [
        "\u00e4 = 1\n\u03bc = 2\n\u87d2 = 3\n\uff57\uff49\uff44\uff54\uff48 = 4\n\ufb01le = 5\n",
        "_ = 1\n__ = 2\n_x = 3\nx_ = 4\nmatch_ = case_ = type_ = 5\n",
        "a = b \\\n    + c\n",
        "x = [\n    1,\n    2,\n]\n# comment\n\n\n  # indented comment\ny = 1  # trailing\n",
        "if x:\n\tpass\n",
        "if x:\n  pass\n  # comment at another indent\n",
        "def f():\n    '''doc'''\n    return\n",
    ],
}


def cases() -> list[tuple[str, str]]:
    return [("%s-%d" % (group, i), src) for group, shapes in GROUPS.items() for i, src in enumerate(shapes)]


@register("syntax")
def _syntax():
    return cases()


# Every pair of groups' first shapes joined: constructs next to each other, with a
# blank line and a trailing comment-only line, so that block ends are exercised too.
@register("syntax-pairs")
def _pairs():
    firsts = [(g, shapes[0]) for g, shapes in GROUPS.items()]
    for (ga, a), (gb, b) in itertools.combinations(firsts, 2):
        yield "%s+%s" % (ga, gb), a + "\n" + b + "# end\n"
