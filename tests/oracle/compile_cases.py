"""Generated programs for the compile-check comparisons: programs that parse but that
CPython's compiler may refuse (every refusal of the symbol table and the code
generator, in many placements), programs nested close to CPython's block limit, and
valid programs with tricky scoping for the symbol-table comparison. Each generator
yields (name, source) pairs, deterministic, so a difference can be named and listed."""

from __future__ import annotations

import ast
import itertools
import random
from typing import Iterable, Iterator

# Statements that CPython's compiler refuses somewhere (or accepts, as a control).
STATEMENTS = [
    "return", "return 1", "yield", "yield from x", "await x", "break", "continue",
    "async for a in b: pass", "async with a: pass", "async with a as b, c as d: pass",
    "print(x)\nglobal x", "x = 1\nglobal x", "nonlocal x", "global x\nnonlocal x", "global x\nx: int = 1",
    "nonlocal x\nx: int", "x: int\nglobal x", "del x\nglobal x", "import x\nglobal x",
    "f(a=1, a=2)", "f(a=1, b=2, *c, a=3)", "f(**k, a=1, a=2)", "class C(a=1, a=1): pass",
    "*a = b", "a, *b, *c = d", "[*a, *b] = c", "for *a in b: pass", "with x as *a: pass", "(*a) = b",
    "x = *a", "x = *a, b", "print(*a)", "del *a, b", "a, (*b, *c) = d",
    "__debug__ = 1", "del __debug__", "def f(__debug__): pass", "f(__debug__=1)", "import __debug__",
    "import __debug__.x", "from m import __debug__", "import m as __debug__", "x.__debug__ = 1", "del x.__debug__",
    "x.__debug__ += 1", "__debug__ += 1", "for __debug__ in x: pass", "with a as __debug__: pass",
    "try: pass\nexcept E as __debug__: pass", "(__debug__ := 1)", "lambda __debug__: 0", "class __debug__: pass",
    "def __debug__(): pass", "__debug__: int", "x.__debug__: int", "def f(*, __debug__): pass",
    "def f(**__debug__): pass", "def f[__debug__](): pass", "type __debug__ = int", "type X[__debug__] = int",
    "class C(__debug__=1): pass", "[x for __debug__ in y]", "match x:\n case __debug__: pass",
    "match x:\n case C(__debug__=1): pass", "f(a=1, __debug__=1, a=2)", "def f(__debug__, __debug__): pass",
    "match x:\n case _: pass\n case 1: pass", "match x:\n case y: pass\n case 1: pass", "match x:\n case [a, a]: pass",
    "match x:\n case [a] | (b): pass", "match x:\n case (a, b) | (b, a): pass", "match x:\n case {'a': 1, 'a': 2}: pass",
    "match x:\n case {1: x, 1.0: y}: pass", "match x:\n case {1: x, True: y}: pass", "match x:\n case {-1: x, -1: y}: pass",
    "match x:\n case {1+2j: x, 1+2j: y}: pass", "match x:\n case {b'a': x, b'a': y}: pass",
    "match x:\n case {None: x, None: y}: pass", "match x:\n case {f'a': x}: pass", "match x:\n case f'a': pass",
    "match x:\n case C(x=1, x=2): pass", "match x:\n case C(a=1, b=2, b=3, a=4): pass", "match x:\n case [*a, *b]: pass",
    "match x:\n case a | b: pass", "match x:\n case [a, (1 | b)]: pass", "match x:\n case {'a': a, **a}: pass",
    "match x:\n case _ if y: pass\n case _: pass", "match x:\n case 1 | _: pass\n case 2: pass",
    "match x:\n case (a as b) as c: pass\n case _: pass", "match x:\n case [a, ([a] | [a])]: pass",
    "match x:\n case {0: x, False: y}: pass", "match x:\n case {1-0j: x, 1: y}: pass",
    "match x:\n case {-0.0: x, 0: y}: pass", "match x:\n case {'\\xe9': x, '\u00e9': y}: pass",
    "match x:\n case {1e400: x, 2e400: y}: pass", "match x:\n case [a, ([b] | [c])]: pass",
    "from __future__ import braces", "from __future__ import spam", "x = 1\nfrom __future__ import annotations",
    "x = 1; from __future__ import annotations", "from __future__ import annotations, braces",
    "from .__future__ import braces",
    "[(yield) for x in y]", "{(yield) for x in y}", "{x: (yield) for x in y}", "((yield) for x in y)",
    "[(yield from z) for x in y]", "[x for x in (yield)]",
    "[i for i in (j := y)]", "[x := 0 for x in y]", "[y := 1 for x in z]", "[[(j := 0) for i in x] for x in y]",
    "[x for x in y if (x := 1)]", "[(a := 1) for a, b in c]", "[i for i in range(3) for j in (k := [])]",
    "def f(a, a): pass", "def f(a, *, a): pass", "def f(a, *a): pass", "def f(a, **a): pass", "lambda a, a: 0",
    "def f[T, T](): pass", "class C[T, T]: pass", "type X[T, T] = int", "def f[T](T): pass",
    "def f(): from m import *", "class C: from m import *", "from m import *",
    "def f():\n x = 1\n def g():\n  nonlocal x\n  global x", "def f[T]():\n def g():\n  nonlocal T",
    "try: pass\nexcept* E: break", "try: pass\nexcept* E: continue", "try: pass\nexcept* E: return",
    "try: pass\nexcept* E:\n with a: return", "try: pass\nexcept* E:\n try: return 1\n finally: pass",
    "try: pass\nexcept: pass\nexcept E: pass", "try: pass\nexcept: break\nelse: continue",
    "[x async for x in y]", "[await x for x in y]", "{x: y async for x, y in z}", "(x async for x in y)",
    "(await x for x in y)", "[x for x in await y]", "[[y async for y in x] for x in z]", "lambda: await x",
    "lambda: [x async for x in y]", "lambda: (yield)", "x: (yield)", "x: (await y)", "x: (y := 1)",
    "def f(x: (yield)): pass", "def f() -> (await x): pass", "def f[T: (yield)](): pass", "def f[T: (await x)](): pass",
    "def f[T: (y := 1)](): pass", "type X = (yield)", "type X = (await x)", "type X = (y := 1)",
    "type X[T: (yield)] = int", "class C[T: (yield)]: pass", "def f[T = (yield)](): pass",
    "def f[*T = (yield)](): pass", "def f[**T = (yield)](): pass", "def f[T: [(x := 1) for y in z]](): pass",
    "type X = [(x := 1) for y in z]", "def f[T: f(a=1, a=1)](): pass", "type X = f(a=1, a=1)",
    "def f[__classdict__](): pass", "class C:\n def f[T: [x for x in y]](): pass", "class C:\n def f[T: lambda: 0](): pass",
    "class C:\n type X = [x for x in y]", "class C:\n type X = lambda: 0", "class C[T]:\n type X = [x for x in y]",
    "class C:\n [y := 1 for x in z]", "class C:\n def f(self):\n  [y := 1 for x in z]",
    "def f():\n x: int\n global x", "def f(x):\n global x", "def f(x):\n nonlocal x", "def f():\n global x\n x: int",
    "a0" + "".join(",a%d" % i for i in range(1, 256)) + ", *b = c",
    "a0" + "".join(",a%d" % i for i in range(1, 255)) + ", *b = c",
    "f(**{}, a=1, a=2)", "print(*a, *b)", "x[*a] = 1", "x = {**a, 'b': 1}",
    "async def g():\n yield 1\n return 2", "async def g():\n yield from x", "async def g():\n [(yield) for x in y]",
    "def g():\n class C:\n  yield", "def g():\n class C:\n  return", "class C:\n await x", "class C:\n yield from x",
    "while x:\n def g():\n  break", "for x in y:\n class C:\n  continue", "while 1: pass\nelse: break",
    "if 0:\n break", "if 0:\n return", "while 0:\n f(a=1, a=1)",
]

# Every place the grammar lets a starred expression stand, alone or in a display; the
# compiler accepts some and refuses others (the grammars without type-parameter
# defaults refuse those programs already in the parser).
STARRED = [
    "*a", "x = *a", "x += *a", "x: int = *a", "return *a", "yield *a", "x = yield *a", "for x in *a: pass",
    "f'{*a}'", "f'{*a=}'", "f'{*a!r:>3}'", "f'{*a,}'", "t'{*a}'", "t'{*a,}'", "a[*b]", "a[*b] = 1", "del a[*b]",
    "a[1:2, *b]", "match *a, b:\n case _: pass", "with (*a, b): pass", "def f(*x: *a): pass",
    "def f(*x: *tuple[int, ...]): pass", "lambda *a: (*a,)", "return *a, *b", "class K(*a, *b): pass",
    "@f(*a)\ndef g(): pass", "print(*a, b=1, *c)", "x = [*a, *b]", "x = {*a}", "for x in *a, *b: pass",
    "class K[*Ts = *tuple[int]]: pass", "type A[*Ts = *int] = int", "def f[*Ts = *tuple[int]](): pass",
    "def f[*Ts = *tuple[int, ...]](*args: *Ts): pass", "type A[*Ts = *a] = tuple[*Ts]", "def f[*Ts = (*a,)](): pass",
    "def f[*Ts = [*a][0]](): pass", "def f[T, *Ts = *a, **P = [int]](): pass", "class K[T = int, *Ts = *a]: pass",
    "def f[*Ts = *a](): x = *a", "class K[*Ts = *a]:\n def m[*Us = *Ts](self): pass",
]

# Places to put them: a "{}" line takes the statement, indented like its block.
CONTEXTS = [
    "{}", "def f():\n{}", "async def f():\n{}", "class C:\n{}", "for i in r:\n{}", "while c:\n{}",
    "def f():\n for i in r:\n{}", "async def f():\n async for i in r:\n{}", "def f():\n try:\n  pass\n except* E:\n{}",
    "for i in r:\n try:\n  pass\n except* E:\n{}", "try:\n pass\nfinally:\n{}", "with a:\n{}",
    "if c:\n pass\nelse:\n{}", "match m:\n case 1:\n{}", "def f():\n def g():\n{}", "def f():\n x = 1\n def g():\n{}",
    "class C:\n def f(self):\n{}", "def f[T]():\n{}", "class C[T]:\n{}", "\u00e9 = 1; \u00fc = 2\n{}",
    "from __future__ import annotations\n{}", "from __future__ import annotations\ndef f():\n{}", '"""doc"""\n{}',
    "def f():\n while c:\n  try:\n   pass\n  finally:\n{}",
]

# Expressions refused in some places, and the places.
EXPRESSIONS = ["(yield)", "(yield from z)", "(await z)", "(w := 1)", "[p async for p in z]", "[await p for p in z]",
               "f(a=1, a=1)", "*z", "(__debug__ := 1)", "lambda __debug__: 0", "[(v := 1) for v in z]",
               "(p for p in (u := z))"]
EXPRESSION_PLACES = [
    "x = {}", "f({})", "lambda: {}", "[{} for q in w]", "({} for q in w)", "@{}\ndef f(): pass", "def f(a={}): pass",
    "class K({}): pass", "x: {} = 1", "def f(a: {}): pass", "def f() -> {}: pass", "async def f(): return {}",
    "def f(): return {}", "class K:\n x = {}", "[q for q in {}]", "{{k: {} for k in w}}", "def f():\n lambda: {}",
]


def _indent(block: str, n: int) -> str:
    return "\n".join((" " * n + line) if line else line for line in block.split("\n"))


def place(context: str, statement: str) -> str:
    """The statement put at the "{}" line of the context, indented for its block."""
    lines = context.split("\n")
    before = lines[-2] if len(lines) > 1 else ""
    depth = len(before) - len(before.lstrip()) + (1 if before.rstrip().endswith(":") else 0)
    return "\n".join(lines[:-1] + [_indent(statement, depth)]) + "\n"


def snippets() -> Iterator[tuple]:
    for (ci, context), (si, statement) in itertools.product(enumerate(CONTEXTS), enumerate(STATEMENTS)):
        yield "stmt-%d-in-%d" % (si, ci), place(context, statement)
    outers = ["{}", "def f():\n{}", "async def f():\n{}", "class C:\n{}"]
    for (pi, where), (ei, e), (oi, outer) in itertools.product(enumerate(EXPRESSION_PLACES), enumerate(EXPRESSIONS),
                                                                enumerate(outers)):
        text = where.replace("{}", e, 1).replace("{{", "{").replace("}}", "}")
        yield "expr-%d-at-%d-in-%d" % (ei, pi, oi), place(outer, text)


def starred() -> Iterator[tuple]:
    """Each starred placement in a module, a function, an async function, a class and
    under postponed annotations."""
    outers = ["{}", "def f():\n{}", "async def f():\n{}", "class C:\n{}", "from __future__ import annotations\n{}"]
    for (si, src), (oi, outer) in itertools.product(enumerate(STARRED), enumerate(outers)):
        yield "starred-%d-in-%d" % (si, oi), place(outer, src)


def mutations(sources: Iterable[tuple], count: int, seed: int = 7) -> Iterator[tuple]:
    """Real definitions (top-level functions and classes of at most 60 lines) with one
    refused statement or expression put before one of their statements."""
    rng = random.Random(seed)
    units = []
    for name, src in sources:
        try:
            tree = ast.parse(src)
        except (SyntaxError, ValueError):
            continue
        lines = src.splitlines(keepends=True)
        for node in tree.body:
            if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)) and \
                    node.end_lineno - node.lineno < 60:
                start = node.decorator_list[0].lineno - 1 if node.decorator_list else node.lineno - 1
                units.append(("%s:%d" % (name, start + 1), "".join(lines[start:node.end_lineno])))
    rng.shuffle(units)
    made = 0
    for name, unit in units:
        if made >= count:
            return
        inner = [n for n in ast.walk(ast.parse(unit)) if isinstance(n, ast.stmt)][1:]
        if not inner:
            continue
        target = rng.choice(inner)
        lines = unit.splitlines(keepends=True)
        if lines[target.lineno - 1][:target.col_offset].strip():
            continue  # not at the start of its line
        injected = rng.choice(STATEMENTS) if rng.random() < 0.6 else "x = " + rng.choice(EXPRESSIONS)
        block = "".join(" " * target.col_offset + line + "\n" for line in injected.split("\n"))
        made += 1
        yield "%s+%d" % (name, target.lineno), "".join(lines[:target.lineno - 1]) + block + "".join(
            lines[target.lineno - 1:])


_OPENERS = [("while c:", None), ("for i in r:", None), ("with a:", None), ("with a, b:", None), ("if c:", None),
            ("try:", ["except: pass"]), ("try:", ["finally: pass"]), ("try:", ["except E: pass", "finally: pass"]),
            ("match m:\n case 1:", None), ("try:", ["except* E: pass"])]
_LEAVES = ["pass", "break", "continue", "return", "return 1", "return x", "f(a=1, a=1)", "[x async for x in y]",
           "await x"]


def nesting(count: int, seed: int = 11) -> Iterator[tuple]:
    """Blocks nested up to and past CPython's limit of statically nested blocks, with
    break, continue and return leaving them (except* handlers and finally bodies on the
    way), in plain and async functions and generators."""
    rng = random.Random(seed)
    for i in range(count):
        depth = rng.choice([2, 3, 5, 8, 12, 16, 18, 19, 20, 21, 22])
        head = rng.choice([None, "def f():", "async def f():", "def f():\n yield"])
        lines, closers, ind = [], [], 0
        if head:
            lines += head.split("\n")
            ind = 1
        for _ in range(depth):
            opener, closer = rng.choice(_OPENERS)
            for part in opener.split("\n"):
                lines.append(" " * ind + part.strip())
                ind += 1
            closers.append((ind - len(opener.split("\n")), closer))
        lines.append(" " * ind + rng.choice(_LEAVES))
        for at, closer in reversed(closers):
            for part in closer or []:
                lines.append(" " * at + part)
        yield "nest-%d" % i, "\n".join(lines) + "\n"


SCOPING_INNER = [
    "x = 1", "print(x)", "global x\nx = 2", "nonlocal x\nx = 3", "y = [x for x in r]", "y = [x := i for i in r]",
    "y = [lambda: x for x in r]", "y = [[x for _ in r] for x in r]", "y = (x for x in r)", "y = {k: x for k in r}",
    "def g():\n return x", "def g():\n nonlocal x\n x = 1", "class K:\n x = 1\n def m(self): return x",
    "super().f()", "__class__", "z: int = x", "z: x", "(w := x)", "del x", "import os.path as x", "from m import x",
    "lambda x=x: x", "try:\n pass\nexcept E as x:\n pass", "match v:\n case [x, *rest]: pass\n case {'k': x, **kw}: pass",
    "for x in r: pass", "with a as x: pass", "def g[T](a: T) -> T: return x", "class K[T]:\n def m(self) -> T: return x",
    "type A[T] = list[T | x]", "type B = x", "def g[T: x, *U, **V](): pass", "__x = 1\nprint(__x)",
    "async def g():\n return [x async for x in r]", "y = [i for i in r if (j := i)]", "y = [[j := i for i in r] for k in r]",
    "def g(*, a=x, **k): return a", "class K:\n [x for _ in r]\n y = x",
    "class K:\n def m(self):\n  return [__class__ for _ in r]", "class K:\n type T = x\n def m[U](self) -> U: pass",
    "class K:\n def m[U: x](self): pass", "x: int\ndef g():\n return x",
    # Annotations under conditions (3.14 records which ones ran).
    "if c:\n z: int = 1", "for q in r:\n z: int", "try:\n z: int\nexcept E:\n pass", "with a:\n z: int",
    "match v:\n case 1:\n  z: int", "while c:\n z: x\nelse:\n w: int", "if c:\n def g(a: int) -> x: pass",
    "if c:\n class K:\n  z: int\n  if d:\n   w: x", "z: int\nif c:\n w: int",
    "async def g():\n async with a:\n  z: int",
]
SCOPING_OUTER = [
    "{}", "def f():\n x = 0\n{}", "def f(x):\n{}", "class C:\n x = 0\n{}", "class C:\n def f(self):\n  x = 0\n{}",
    "def f():\n x = 0\n def h():\n{}", "class C[T]:\n{}", "def f[T]():\n x = 0\n{}", "if c:\n{}",
    "from __future__ import annotations\ndef f():\n x = 0\n{}", "from __future__ import annotations\nclass C:\n{}",
    "from __future__ import annotations\n{}", "class _P:\n def f(self):\n  __x = 0\n{}", "def f():\n global x\n{}",
    "while c:\n class D:\n{}", "def f():\n try:\n  x = 1\n except E:\n{}", "if c:\n class D:\n{}",
    "class C:\n if c:\n{}",
]


def scoping(pairs: int = 12, seed: int = 3) -> Iterator[tuple]:
    """Valid programs (mostly) whose names resolve in every kind of scope."""
    rng = random.Random(seed)
    for (oi, outer), (ii, inner) in itertools.product(enumerate(SCOPING_OUTER), enumerate(SCOPING_INNER)):
        yield "scope-%d-in-%d" % (ii, oi), place(outer, inner)
    for oi, outer in enumerate(SCOPING_OUTER):
        for a, b in itertools.combinations(rng.sample(range(len(SCOPING_INNER)), pairs), 2):
            yield "scope-%d+%d-in-%d" % (a, b, oi), place(outer, SCOPING_INNER[a] + "\n" + SCOPING_INNER[b])
