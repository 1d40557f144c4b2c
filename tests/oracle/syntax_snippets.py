"""Hand-picked programs for each syntax-error message of CPython's front end.

`MESSAGES` maps each message, as CPython words it ("{}" stands for a varying part),
to small programs that make CPython 3.12, 3.13 or 3.14 refuse with it. What CPython
answers is asked at test time; the table only says which message a snippet is there
to reach, so that the inventory test can show that every message is reached at least
once. A message may exist in some grammars only (the snippet is then refused another
way, or accepted, by the others); variants of one trigger probe its positions.

`COMPILE_MESSAGES` holds the few refusals of the compiler proper (after parsing) that
belong to the same inventory; they are compared in compile mode.

`UNREACHABLE` lists messages that our scanner or literal decoder can word but that no
program can bring out of CPython's parser, each with the reason.
"""

MESSAGES = {
    # -- the tokenizer -------------------------------------------------------------------
    "unexpected EOF while parsing": ["x = 1 + \\", "x = 1 + \\\n", "if x:\n    y = \\\n", "\\"],
    "unexpected character after line continuation character": [
        "x = 1 \\ + 2\n", "a\n\n\\ \n\nb\n", "x = 'a' \\x\n", "if x:\n    \\ y\n"],
    "inconsistent use of tabs and spaces in indentation": [
        "if x:\n\tpass\n        pass\n", "if x:\n        pass\n\tpass\n",
        "if x:\n    if y:\n\tpass\n", "class C:\n\tdef f(self):\n\t        pass\n        x = 1\n"],
    "unindent does not match any outer indentation level": [
        "if x:\n    pass\n  pass\n", "def f():\n        x = 1\n    y = 2\n",
        "class C:\n  def f(self):\n      pass\n   x = 1\n"],
    "too many levels of indentation": [
        "".join(" " * i + "if x:\n" for i in range(101)) + " " * 101 + "pass\n"],
    "invalid non-printable character U+{}": ["x = 1\u200d\n", "\x01\n", "a = \x7f\n", "x = \u00ad1\n"],
    "invalid character '{}' (U+{})": ["\u20ac = 1\n", "x = a \u2014 b\n", "print(\u201chi\u201d)\n",
                                      "x = 1\uff1b\n", "a\u00b2 = 1\n"],
    "unmatched '{}'": ["x = )\n", "x = [1]]\n", "}\n", "f(a))\n"],
    "closing parenthesis '{}' does not match opening parenthesis '{}'": [
        "(]\n", "x = [1, 2)\n", "f(a, {b: c)\n", "f'{x]}'\n"],
    "closing parenthesis '{}' does not match opening parenthesis '{}' on line {}": [
        "x = (\n]\n", "{\n  (\n  ]\n}\n", "f(a,\n  b]\n"],
    "'{}' was never closed": [
        'f"{x + (\ny z\n', 'f"{(x y\n', "x = (\n", "f(a,\n  b\n", "x = [1, 2\n\ny = 3\n", "d = {\n", "f'{"],
    "'{}' and '{}' prefixes are incompatible": ["ub''\n", "x = bf'x'\n", "tb'x'\n", "fu'x'\n", "ft'x'\n",
                                                  "x = rt'' + ur''\n"],
    "unterminated string literal (detected at line {})": [
        "'abc\n", "x = 'abc\ny = 1\n", "x = \"a\n", "f(\n  'x\n)\n", "x = b'a\n"],
    "unterminated triple-quoted string literal (detected at line {})": [
        "x = '''a\nb", "'''\n\n\n", 'x = """abc\n', "def f():\n    '''doc\n    x = 1\n"],
    "unterminated {}{}-string literal (detected at line {})": [
        "f'abc\n", "x = f'{a}\n", "f'''abc\n", "t'abc\n", "x = f\"a{b}c\n\n", "rf'''\n{x}\n"],
    "{}-string: expecting '}'": ["f'{'\n", "f'{x'\n", "f'{x:'\n", "t'{x'\n", "f'{x!r'\n", "f'{a:{b'\n",
                                 "f'{x:{y:{z}}}'\n", "f'{x' f'{y}'\n"],
    "{}-string: single '}' is not allowed": [
        'f"\\N{bad} }"\n', "f'}'\n", "f'a}b'\n", "t'}'\n", "f'{x}}'\n", "f'{x:}}}'\n"],
    "{}-string: newlines are not allowed in format specifiers for single quoted {}-strings": [
        "f'{x:\n}'\n", "f'{x:>10\n}'\n", "t'{x:\n}'\n", "f\"{x:{y}\n}\"\n"],
    "invalid digit '{}' in {} literal": ["0b102\n", "0o8\n", "x = 0b12\n", "0o1_8\n", "0b2\n"],
    "invalid {} literal": ["0x\n", "0x1g\n", "1jx\n", "0b\n", "0o\n", "0x_\n", "0b1_\n", "1_000_j\n",
                           "1abc\n", "0o7a\n"],
    "invalid decimal literal": ["1__0\n", "1e+\n", "1_\n", "x = 1.5e\n", "1_.5\n", "1._5\n", "1e1_\n",
                                "1.5_\n"],
    "leading zeros in decimal integer literals are not permitted; use an 0o prefix for octal integers": [
        "012\n", "x = 00012\n", "0_7\n", "09\n"],
    # -- statements and blocks ------------------------------------------------------------
    # (An annotated name, attribute or subscript with a broken value is no illegal target.)
    "invalid syntax": [
        "x = lambda: {a}\nfoo bar\n", "x: str =\n", "x.a: int =\n", "(x): int = = 1\n", "1 <> 2\n", "a b\n",
        "if x pass\n", "x = = 1\n", "def f(:\n    pass\n", "for x y: pass\n",
                       "import\n", "from x import\n", "x = 1 +\n", "class C(:\n    pass\n", "f(**)\n",
                       "lambda x: (yield)\n", "x.1\n", "[x for x in lambda: y]\n", "del\n", "raise from x\n"],
    "unexpected indent": ["  x = 1\n", "x = 1\n    y = 2\n", "def f():\n  return\n    x\n",
                          "if x:\n    pass\n        pass\n"],
    "unexpected unindent": ["class C:\n    @dec\nx = 1\n", "if x:\n    @dec\n", "if x:\n    @a\n    @b\ny = 1\n"],
    "expected ':'": [
        "with a as b\n", "with (a as b)\n", "match x, y\n", "match (x)\nfoo bar\n", "if x\n    pass\n",
        "while x\n    pass\n", "for x in y\n    pass\n", "def f()\n    pass\n",
                     "class C\n    pass\n", "try\n    pass\n", "def f() -> int\n    pass\n", "with a\n    pass\n",
                     "def f() -> x y: pass\n", "try:\n    pass\nfinally\n    pass\n", "elif = 1\n", "if x:\n    pass\nelse\n    pass\n", "match x:\n    case 1\n        pass\n"],
    "expected '('": ["def f:\n    pass\n", "def f[T]:\n    pass\n", "def f -> int: pass\n", "async def f: pass\n"],
    "expected an indented block after {} on line {}": [
        "if x:\npass\n", "def f():\nreturn\n", "class C:\nx = 1\n", "for x in y:\n\npass\n", "while x:\n",
        "try:\nx\n", "with a:\npass\n", "if x:\n    pass\nelif y:\npass\n", "if x:\n    pass\nelse:\npass\n",
        "try:\n    pass\nexcept:\npass\n", "try:\n    pass\nfinally:\npass\n",
        "try:\n    pass\nexcept* E:\npass\n", "match x:\n    case 1:\n    pass\n",
        "try:\n    pass\nexcept E as e:\nx\n", "async def f():\nx\n", "@d\ndef f():\nx\n"],
    "expected an indented block after 'match' statement on line {}": [
        "match x:\nx = 1\n", "match x:\ncase 1:\n  pass\n"],
    "expected 'except' or 'finally' block": [
        "try:\n    pass\nx = 1\n", "try:\n    pass\n", "try: pass\nelse: pass\n",
                                             "if 1:\n\ttry: x\n\t\ty\n"],
    "trailing comma not allowed without surrounding parentheses": [
        "from x import a,\n", "from x import a, b,\n", "from . import a as b,\n", "from x import a,"],
    "only single target (not list) can be annotated": ["[a]: int\n", "[a, b]: int = 1\n"],
    "only single target (not tuple) can be annotated": ["a, b: int\n", "(a, b): int = 1\n", "a,: int\n"],
    "illegal target for annotation": ["f(): int\n", "1: int\n", "a + b: int = 1\n", "*a: int\n"],
    "named arguments must follow bare *": ["def f(*): pass\n", "def f(*,): pass\n", "def f(a, *, **k): pass\n",
                                          "lambda *: 0\n", "lambda *, **k: 0\n"],
    "arguments cannot follow var-keyword argument": ["def f(**k, a): pass\n", "def f(**k, *a): pass\n",
                                                     "lambda **k, a: 0\n", "def f(**k, **j): pass\n"],
    "parameter without a default follows parameter with a default": [
        "def f(a=1, b): pass\n", "def f(a, b=1, /, c): pass\n", "lambda a=1, b: 0\n", "def f(a=1, /, b): pass\n"],
    "'{}' is an illegal expression for augmented assignment": [
        "[a] += 1\n", "a, b += 1\n", "f() += 1\n", "1 += 1\n", "(a, b) -= 1\n", "a if b else c *= 2\n", "None |= x\n"],
    "multiple exception types must be parenthesized": [
        "try:\n    pass\nexcept A, B:\n    pass\n", "try:\n    pass\nexcept A, B as e:\n    pass\n",
        "try:\n    pass\nexcept* A, B:\n    pass\n"],
    "multiple exception types must be parenthesized when using 'as'": [
        "try:\n    pass\nexcept A, B as e:\n    pass\n", "try:\n    pass\nexcept* A, B, C as e:\n    pass\n"],
    "cannot use {} statement with {}": [
        "try:\n    pass\nexcept (A, B) as e.x:\n    pass\n", "try:\n    pass\nexcept* A as e[0]:\n    pass\n",
        "try:\n    pass\nexcept A as f():\n    pass\n", "try:\n    pass\nexcept A as (e):\n    pass\n"],
    # -- expressions ----------------------------------------------------------------------
    "expected 'else' after 'if' expression": ["x = 1 if y\n", "f(a if b)\n", "[x if y for x in z]\n",
                                               "x = a if b if c else d\n"],
    "cannot use starred expression here": ["(*a)\n", "x = (*a)\n", "print((*a))\n"],
    "':' expected after dictionary key": ["{1: 2, 3}\n", "x = {'a': 1, 'b'}\n", "{a: b, c d}\n"],
    "iterable argument unpacking follows keyword argument unpacking": ["f(**k, *a)\n", "f(a, **k, *b)\n"],
    "positional argument follows keyword argument": ["f(a=1, b)\n", "f(x, a=1, b, c)\n", "class C(a=1, B): pass\n"],
    "positional argument follows keyword argument unpacking": ["f(**k, b)\n", "f(a=1, **k, b)\n"],
    "expression cannot contain assignment, perhaps you meant \"==\"?": [
        "f(a.b=1)\n", "f(1=2)\n", "f(a, x[0]=1)\n", "f(True=1)\n", "class C(a.b=1): pass\n"],
    "Generator expression must be parenthesized": [
        "f(x for x in y, 1)\n", "f(1, x for x in y)\n", "class C(x for x in y, z): pass\n", "f(a=1, x for x in y)\n"],
    "cannot assign to {}": [
        'for f(), x + in y: pass\n', 'for f() + in y: pass\n', "f() = 1\n", "del f()\n", "for 1 in x: pass\n",
        "x = None = 1\n", "(a, 1) = 2\n",
                            "with a as f(): pass\n", "[x for 1 in y]\n", "a + 1 = 2\n", "None = 1\n",
                            "for x, f() in y: pass\n", "... = 1\n", "True = 1\n", "(yield) = 1\n"],
    "cannot delete {}": [
        'del f(), x +\n', 'del f() +\n', 'del x, f() if\n', "del f()\n", "del 1\n", "del (a, 1)\n", "del a + b\n",
        "del [a, f()]\n", "del None\n"],
    "cannot assign to {} here. Maybe you meant '==' instead of '='?": [
        "f() = 1\n", "if x.y = 1: pass\n", "while f() = 1: pass\n", "[a + 1 = 2]\n", "f(x, a + 1 = 2)\n",
        "assert f() = 1\n"],
    "invalid syntax. Maybe you meant '==' or ':=' instead of '='?": [
        'type A[T = int] = int\nx = = 1\n', 'type A[T = int, U = str] = int\nx = = 1\n',
        "if x = 1: pass\n", "while x = 1: pass\n", "[x = 1]\n", "f(a, b = 1 = 2)\n", "elif = 1\n", "if a:\n    pass\nelif x = 1:\n    pass\n", "assert x = 1\n"],
    "cannot use assignment expressions with {}": ["(a.b := 1)\n", "(f() := 1)\n", "[1 := 2]\n",
                                                   "if a[0] := 1: pass\n", "(a, b := 1)\n", "((a, b) := 1)\n"],
    "invalid syntax. Perhaps you forgot a comma?": [
        'f"{x#} more text"\ny = 2\n', 'f"{(x\ny z\n', 'f"{x + (\ny z,\n', 'f"{x\n\ny z', 'f"{x#}" + f(\ny z',
        'f"\\N{bad} {a b}"\n', "[1 2]\n", "f(a b)\n", "f(x, [a b])\n", "(a b c)\n",
                                                    "{1: 2 3: 4}\n", "x = [a, b c]\n", "print(f'{x}' y)\n"],
    # -- patterns -------------------------------------------------------------------------
    "cannot use '_' as a target": ["match x:\n    case y as _:\n        pass\n",
                                   "match x:\n    case [1 as _]:\n        pass\n"],
    # -- strings --------------------------------------------------------------------------
    "cannot mix t-string literals with string or bytes literals": ["t'a' 'b'\n", "'a' t'b'\n", "t'a' b'b'\n",
                                                                    "f'a' t'b'\n"],
    "cannot mix bytes and nonbytes literals": ["b'a' 'b'\n", "b'a' f'b'\n", "'a' b'b'\n", "x = (b'a'\n     'b')\n"],
    "bytes can only contain ASCII literal characters": ["b'\u00e9'\n", "x = b'caf\u00e9'\n", "rb'\u20ac'\n"],
    "{}-string: valid expression required before '{}'": [
        'f"\\N{bad} {}"\n', 'f"\\xZZ {}"\n', 'f"{a}\\xZZ{=}"\n', 't"\\N{bad} {}"\n', 'f"\\N{bad} {f\'{}\'}"\n',
        "f'{}'\n", "f'{!r}'\n", "f'{:x}'\n", "f'{=}'\n",
                                                          "t'{}'\n", "f'{ }'\n"],
    "{}-string: expecting '=', or '!', or ':', or '}'": ["f'{x;}'\n", "f'{x y z}'\n", "f'{x;y}'\n",
                                                          "t'{x;}'\n", "f'{a b'\n", "f'{x)}'\n", "f'{x,;}'\n"],
    "{}-string: expecting '!', or ':', or '}'": ["f'{x=;}'\n", "f'{x=y}'\n", "t'{x=;}'\n"],
    "{}-string: expecting ':' or '}'": ["f'{x!r y}'\n", "f'{x!s=}'\n", "t'{x!a y}'\n"],
    "{}-string: missing conversion character": ["f'{x!}'\n", "f'{x!:>3}'\n", "t'{x!}'\n"],
    "{}-string: invalid conversion character '{}': expected 's', 'r', or 'a'": [
        "f'{x!z}'\n", "f'{x!rr}'\n", "t'{x!z}'\n", "f'{x!if}'\n", "f'{x!ab:>3}'\n",
        # Refused at once from 3.14 on; before, the field has to end first.
        "f'{x!ader'\n", "f'{x!ab:'\n", "f'{x!ab=}'\n"],
    "{}-string: invalid conversion character": ["f'{x!1}'\n", "f'{x!(}'\n", "f'{x!!}'\n"],
    "{}-string: conversion type must come right after the exclamanation mark": ["f'{x! r}'\n", "t'{x! s}'\n"],
    # -- literal values -------------------------------------------------------------------
    "(unicode error) 'unicodeescape' codec can't decode bytes in position {}-{}: truncated \\xXX escape": [
        "'\\x4'\n", "x = '\u00e9\\x4'\n", "f'{x}\\x'\n"],
    "(unicode error) 'unicodeescape' codec can't decode bytes in position {}-{}: truncated \\uXXXX escape": [
        "'\\u12'\n", "x = 'ab\\u'\n"],
    "(unicode error) 'unicodeescape' codec can't decode bytes in position {}-{}: truncated \\UXXXXXXXX escape": [
        "'\\U1234'\n"],
    "(unicode error) 'unicodeescape' codec can't decode bytes in position {}-{}: illegal Unicode character": [
        "'\\U99999999'\n", "f'a\\U00110000'\n"],
    "(unicode error) 'unicodeescape' codec can't decode bytes in position {}-{}: malformed \\N character escape": [
        "'\\N'\n", "'\\N{'\n", "'\\N{}'\n", "'abc\\Nx'\n", "'\\N{LATIN SMALL LETTER A'\n"],
    "(unicode error) 'unicodeescape' codec can't decode bytes in position {}-{}: unknown Unicode character name": [
        "'\\N{foo}'\n", "x = '\\N{bogus name}'\n", "'\\N{CJK UNIFIED IDEOGRAPH-2EBF0}'\n",
        "'\\N{ALIEN CRAB STEPPING LEFT}'\n"],
    "(value error) invalid \\x escape at position {}": ["b'\\x4'\n", "x = b'ab\\xZZ'\n"],
    # -- CPython's more specific messages -------------------------------------------------
    "Type parameter list cannot be empty": ["def f[](): pass\n", "class C[]: pass\n", "type A[] = int\n"],
    "Invalid star expression": ["x = *a\n", "a = b = *c\n", "del *a\n", "x = *a if b else c\n",
                                "f(*a if b else c)\n", "print(*)\n", "x = [*]\n", "return *a\n"],
    "* argument may appear only once": ["def f(*a, *b): pass\n", "def f(*, *a): pass\n", "lambda *a, *b: 0\n"],
    "/ must be ahead of *": ["def f(*a, /): pass\n", "def f(*, a, /): pass\n", "lambda *, /: 0\n"],
    "expected default value expression": [
        'def f(*a: *Ts, a=, None): pass\n', 'def f(*a: *Ts, b, c=): pass\n', "def f(a=): pass\n",
        "def f(a, b=, c): pass\n", "lambda a=: 0\n",
                                          "def f(*, a=): pass\n"],
    "did you forget parentheses around the comprehension target?": [
        "[a, b for a in c]\n", "{a, b for a in c}\n", "[a, b for a, b in c]\n"],
    "iterable unpacking cannot be used in comprehension": ["[*a for a in b]\n", "{*a for a in b}\n"],
    "Missing parentheses in call to 'print'. Did you mean print(...)?": ["print 'x'\n", "print x\n",
                                                                          "print x, y\n", "print 1\n"],
    "/ may appear only once": ["def f(a, /, b, /): pass\n", "lambda a, /, /: 0\n"],
    "Function parameters cannot be parenthesized": ["def f((a)): pass\n", "def f(x, (a, b)): pass\n",
                                                    "def f((a, b)): pass\n"],
    "var-positional argument cannot have default value": ["def f(*a=1): pass\n", "lambda *a=1: 0\n"],
    "expected argument value expression": ["f(a=)\n", "f(x, a=)\n", "class C(metaclass=): pass\n"],
    "Lambda expression parameters cannot be parenthesized": ["lambda (a): 0\n", "lambda x, (a, b): 0\n",
                                                             "x = f lambda(obj) or g\n", "f(a lambda(x): 1)\n"],
    "expected one or more exception types": ["try:\n    pass\nexcept *:\n    pass\n",
                                             "try:\n    pass\nexcept* :\n    pass\n"],
    "Expected one or more names after 'import'": ["from x import\n", "from . import\n"],
    "var-keyword argument cannot have default value": ["def f(**k=1): pass\n", "lambda **k=1: 0\n"],
    "real number required in complex literal": ["match x:\n    case 1j + 1j:\n        pass\n",
                                                 "match x:\n    case 2j - 1:\n        pass\n"],
    "at least one argument must precede /": ["def f(/): pass\n", "def f(/, a): pass\n", "lambda /: 0\n"],
    "imaginary number required in complex literal": ["match x:\n    case 1 + 1:\n        pass\n",
                                                      "match x:\n    case -1 - 2:\n        pass\n"],
    "dict unpacking cannot be used in dict comprehension": ["{**a for a in b}\n", "x = {**d for d in ds}\n"],
    "invalid pattern target": [
        'match x:\n    case 1 as 2 if y:\n        pass\n', "match x:\n    case 1 as 2:\n        pass\n",
                               "match x:\n    case y as z.w:\n        pass\n"],
    "positional patterns follow keyword patterns": ["match x:\n    case C(a=1, b):\n        pass\n",
                                                    "match x:\n    case C(a=1, *_):\n        pass\n", "match x:\n    case C(a=1, 2, c=3):\n        pass\n"],
    "unterminated string literal (detected at line {}); perhaps you escaped the end quote?": [
        "x = 'abc\\'\n", "f('a\\', 1)\n"],
    "Did you mean to use 'from ... import ...' instead?": ["import a from b\n", "import a.b, c from d\n"],
    "'in' expected after for-loop variables": [
        '[x for f() + in y]\n', '[x for f(), x + in y]\n', "for x y: pass\n", "for x of y: pass\n",
        "[a for a b]\n"],
    "expression expected after dictionary key and ':'": ["{1:}\n", "x = {'a': }\n", "{a: , b: 2}\n"],
    "with Barry as BDFL, use '<>' instead of '!='": ["from __future__ import barry_as_FLUFL\n1 != 2\n"],
    "Missing parentheses in call to 'exec'. Did you mean exec(...)?": ["exec 'x'\n", "exec code\n",
                                                                       "exec 'x' . import a\n", "exec f(a, b: c)\n"],
    "assignment to yield expression not possible": [
        "x = yield = 1\n", "(yield) = 1\n", "def f():\n    yield = 1\n", "def f():\n    yield x = 1\n"],
    "'not' after an operator must be parenthesized": [
        "x = a + not b\n", "x = 1 * not y\n", "a == not b\n", "x = -not y\n"],
    "invalid syntax. Is this intended to be part of the string?": ["x = 'a' b 'c'\n", "print('it's')\n"],
    "expected comma between / and *": ["def f(a, / *): pass\n", "def f(/ *): pass\n"],
    "expected expression after 'else', but statement is given": ["x = a if b else pass\n",
                                                                 "x = a if b else return\n"],
    "too many nested parentheses": ["x = " + "(" * 201 + ")" * 201 + "\n"],
    "expected expression before 'if', but statement is given": ["x = pass if a else b\n",
                                                                "x = return if a else b\n"],
    "'elif' block follows an 'else' block": ["if a:\n    pass\nelse:\n    pass\nelif b:\n    pass\n"],
    "expected an indented block": ["try:\n    pass\nexcept A, B:\nx\n", "try:\n    pass\nexcept* A, B:\n",
                                   "try:\n    pass\nexcept A, B:\n# c\n"],
    # -- more of CPython's messages met in broken programs ---------------------------------
    "cannot have both 'except' and 'except*' on the same 'try'": [
        "try:\n    pass\nexcept A:\n    pass\nexcept* B:\n    pass\n",
        "try:\n    pass\nexcept* A:\n    pass\nexcept B:\n    pass\n"],
    "{}-string: unmatched '{}'": ["f'{)}'\n", "f'{x]}'\n", "t'{)}'\n"],
    "{}-string: lambda expressions are not allowed without parentheses": [
        'f"\\N{bad} {lambda x: 1}"\n', "f'{lambda x: 1}'\n",
                                                                          "f'{lambda: 1}'\n"],
    "{}-string: expecting a valid expression after '{'": ["f'{*}'\n", "f'{)'\n", "f'{import x}'\n",
                                                          "t'{*}'\n"],
    "{}-string: expecting '}', or format specs": ["x = rf'{x:'\n", "f'{x:>10'\n"],
    "{}-string: expressions nested too deeply": ["f'{x:{y:{z:{w}}}}'\n", "t'{a:{b:{c:{d}}}}'\n"],
    "cannot use bound with TypeVarTuple": ["def f[*T: int](): pass\n", "class C[*Ts: (a, b)]: pass\n"],
    "cannot use bound with ParamSpec": ["def f[**P: int](): pass\n", "type A[**P: int] = P\n"],
    "cannot use a starred expression in a dictionary value": ["{a: *b}\n", "{a: *b for b in c}\n",
                                                             "x = {1: 2, a: *b}\n"],
    "cannot use {} as pattern target": [
        'match x:\n    case 1 as 2 if y:\n        pass\n', "match x:\n    case 1 as 2:\n        pass\n",
                                        "match x:\n    case a as b.c:\n        pass\n",
                                        "match x:\n    case a as f():\n        pass\n"],
    "{}-string: conversion type must come right after the exclamation mark": ["f'{x! r}'\n", "t'{x! a}'\n"],
    "cannot use {} as import target": ["import a.b as c.d\n", "from a import b as c[0]\n",
                                       "import a as f()\n", "import a as b==\n", "from x import (a as b c)\n"],
    "cannot use double starred expression here": ["x = (**a)\n", "f((**a))\n", "return ( **a >> 5)\n",
                                                  "x = (**a if b else c)\n", "x = (**a for b in c)\n"],
}

COMPILE_MESSAGES = {
    "'break', 'continue' and 'return' cannot appear in an except* block": [
        "for x in y:\n    try:\n        pass\n    except* E:\n        break\n",
        "def f():\n    try:\n        pass\n    except* E:\n        return\n",
        "for x in y:\n    try:\n        pass\n    except* E:\n        continue\n"],
    "too many statically nested blocks": [
        "".join("    " * i + "for x%d in y:\n" % i for i in range(25)) + "    " * 25 + "pass\n"],
    "patterns may only match literals and attribute lookups": ["match x:\n    case f'{x}':\n        pass\n"],
    "non-default type parameter '{}' follows default type parameter": [
        "def f[T=int, U](): pass\n", "class C[T=int, *U, V]: pass\n", "type A[_T=int, _U] = int\n"],
    "'yield from' outside function": ["yield from x\n", "class C:\n    yield from x\n"],
}

UNREACHABLE = {
    "unexpected EOF in multi-line statement": "only the formatter's tokenizer words it; the parser's "
                                              "tokenizer reports the unclosed bracket instead",
    "invalid character": "every character that is not an operator is either part of a word "
                         "(and judged by the identifier tables) or non-printable",
    "invalid float literal {}": "the tokenizer refuses every malformed number first",
}
