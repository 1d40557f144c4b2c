"""Classes of broken programs where the order of tokenizer errors, f-string errors and
the diagnostic pass's messages decides the answer, and where positions depend on lone
carriage returns or on a text that ends without a line break. Each program stands for
a class found where twc refused differently from CPython; test_syntax_errors.py compares
them with CPython (pyodide, and the native interpreter of the version when there is one).
"""

REFUSAL_CLASSES = {
    # The end of a text without a final line break counts as one character.
    "unindent at the end of the text": [
        "if x:\n        a\n  b", "if 1:\n  foo()\n bar()", "if x:\n    a\n  b\n", "if x:\r\n    a\r\n  b",
    ],
    # compile() reads "\r" as a line break: the offset is counted on the error's line.
    "lone carriage returns": [
        "x = 1\rclass A((B):\r    pass\r", "try:\r    pass\rexcept (A, B), C:\r    pass\r",
        "x = 1\r\nclass A((B):\r\n    pass\r\n", "x = 1\ry = (1 2)\r",
    ],
    # An indentation made only of a continued line.
    "indentation by a continuation": ["x = 1\n \\\nx", "x = 1\n  \\\nx\n"],
    # Errors inside an expression the missing-comma check already read quietly stay unsaid.
    "errors inside a quietly read expression": [
        'x = a f"{x!}"\n', "self self.f(arg arg, None)\n", "x = a f(b c)\n", 'x = a b f"{x!}"\n',
        "print f(a b)\n", "print self.f(arg arg, None)\n", "foo -f(a b)\n",
    ],
    # The value of a named expression is the longest expression that reads.
    "named expression values": ["(a.b := 1 ** )\n", "(a[1] := 1 + )\n", "(f() := x if y)\n"],
    # A group around a tuple is no tuple display.
    "parenthesised targets": [
        "((a, f())) = 1\n    y = 2\n", "((a, f())) = 1\n", "(a, f()) = 1\n", "((x for x in y)) = 1\n",
    ],
    # CPython stops at the `=` after something it cannot assign to.
    "targets before a tokenizer error": [
        "None = 1\\ \n\n", "True = 1 \\ \n", "None = 1 + 2\\ \n", "f() = 1\\ \n", "(None) = 1\\ \n",
        "x = None = 1\\ \n", "[f()] = 1\\ \n",
    ],
    # `*x = y` in a subscript (any element) or as a display's first element.
    "unpacking assigned to": [
        "type X[*Ts = int, T: (x := 1)] = list[T]\n", "x[*a = 1]\n", "x[1, *a = 1]\n", "[*a = 1]\n",
        "{*a = 1}\n", "(*a = 1)\n", "(1, *a = 1)\n", "x[a, *b = 1:2]\n", "f(x, *a = 1)\n",
    ],
    "except without a colon": [
        "try:\n  pass\nexcept\n  pass\n", "try:\n  pass\nexcept\n", "try:\n pass\nexcept A as b\n pass\n",
        "try:\n pass\nexcept* A as b\n pass\n", "try:\n pass\nexcept A as b c\n pass\n",
    ],
    # From 3.13 on a conversion name is shown as repr() shows it.
    "conversion names": ['f"{x!r\u200d}"', 'f"{x!\u00e9\u200d}"', 'f"{x!\u00e9}"', 't"{x!r\u200d}"'],
    # A stray backslash inside brackets opened on a line before the parser's error:
    # CPython, reading on after its parser failed, names the bracket left open.
    "continuation errors in brackets": [
        "from _typing import (\n    _idfunc,\n    ParamSpecKwargs, //\n    TypeAliasType,\\ \n\n    Generic,\n)\n",
        "x = (1,\n  2 //\n  3, \\ \n)\n", "x = (1 //,\n  3, \\ \n)\n", "x = (\n  1 2, \\ \n)\n",
        "(a, \n b c \\ d)\n", "f(a b \\ c)\n",
    ],
    # An error raised while reading a match subject ends the parse (a match statement
    # is read before an expression statement).
    "match subjects": [
        "match match.x = 2\n", "match x.y = 2:\n pass\n", "match (x.y = 2)\n", "match a, x.y = 2\n",
    ],
    # Comma-separated lists may follow one another without a comma between them where a
    # tuple is annotated, so a name assigned after a missing comma is a named expression.
    "lists after a missing comma": [
        "a, b b = c\n", "def g():\n    typ,dat dat = f()\n", "a, b t'{x!r}' = c\n", "T, ss, crf\"{!}\", n = g()\n",
        "a, b, c 1 = d\n", "a, b c, d = e\n", "a b = c\n", "a, b c\n", "a, b c: int\n",
    ],
    # From 3.14 on, a lone string at the start of an expression has what follows it read
    # without diagnostics (looking for a string that ended early), and every operand
    # that read began stays silent later: `'a' + f"{x!}"` is plain invalid syntax.
    "operands after a lone string": [
        "x = 'a' + f\"{x!r=}\"\n", "'a' + f\"{x!}\"\n", "x = 'a'[0] + (b.c := 1)\n", "x = b'a' - (c.d := 1)\n",
        "x = 'a' + b if (c.d := 1) else 2\n", "x = {'a' + (b c): 1}\n", "x = 'a' f'b' + (c.d := 1)\n",
        "x = 'a' 'b' - (c.d := 1)\n", "x = 'a'.b + (c.d := 1)\n", "x = 'a' * f\"{x!}\"\n", "f('a' + b, c d)\n",
        "x = 'a' + b, (c.d := 1)\n", "x = 'a' 'b' y 'c'\n", "x = 'a' + y 'c'\n",
    ],
    # 3.14 reads t-strings and other literals as separate runs: in brackets a t-string
    # with an error after a plain string is plain invalid syntax at the t-string, a
    # valid one between two strings is a string that ended early, and the first
    # literal of the other kind settles the mix.
    "t-strings after other literals": [
        "def f(self, errors='strict' t'{x!r y}' , mapping=None): pass\n", "__all__ = ['M' t\"{x;}\" , 'E']\n",
        "x = (\"a filename \" t'{not x}' \n \"instance\")\n", "x = 'a' t'{x!}'\n", "x = ('a' t'{x!}', 1)\n",
        "x = 'a' t'{x}' t'{y!}'\n", "x = ('a' f'{x!}')\n", "x = t'{x!}' 'a'\n",
    ],
    # A bad escape in an f-/t-string's literal text is found once the whole literal has
    # read: an error in a replacement field after it comes first.
    "bad escapes before a replacement field's error": [
        'f"\\N{bad} {}"\n', 'f"\\N{bad} }"\n', 'f"\\xZZ {lambda x: 1}"\n', 'f"\\N{bad} {x!z}"\n',
        'f"\\N{bad}{x"\n', 'f"\\N{bad} {a b}"\n', 'f"{f\'\\N{bad}\'} {}"\n', 'f"\\N{bad}" + (a b)\n',
    ],
    # 3.14 reads past a string that follows an expression (a string that ended early?)
    # before it decodes it: a bad escape is reported at the furthest token that read saw.
    "bad escapes in a string after an expression": [
        "x = y '\\xZZ'\n", "x = y '\\xZZ' + z\n", "info = source '\\xZZ'.byteStream.info()\n",
        "PORT \"\\N{bogus}\" (a b)    = 9020\n", "x = self b'\\xZ'._r()\n", "__pow__ \"\\u12\" f\"{=}\" = pow\n",
    ],
    # 3.14 looks past a `pass` in a replacement field for an `if` (and so meets the end
    # of a text that ends inside the field).
    "statements in a replacement field": ["f'{#}'\npass\n", "class C(f'a {#} b\"C):\n    pass\n\n# c\n",
                                          "f'{pass}'\n", "f'{#}'\nbreak"],
    # A text that ends inside an f-/t-string: the parser's error stands, whatever
    # bracket is left open (a comment in a field runs to the end of its line).
    "texts ending inside an f-string": [
        'f"{x#} more text"\ny = 2\n', 'f"{x\ny z\n', 'f"{(x\ny z\n', 'f"{x + (\ny z,\n', 'f"{x + (\ny z\n',
        'f"{x\n(a b)\n', 'x = f"{a#}" ; b = 1\nc = 2\n', "t'{x#}'\ny z\n",
    ],
    # The longest expression that reads names what a statement cannot take.
    "targets read to their longest": [
        "del f(), x +\n", "for f() + in y: pass\n", "[x for f() + in y]\n", "match x:\n case 1 as 2 if y:\n  pass\n",
    ],
    # The grammar tries an assignment before a type alias, reading `A[T = int]` as a
    # subscript.
    "type aliases with defaults before a later error": ["type A[T = int] = int\nx = = 1\n",
                                                        "type A[T = int] = int\nx(\n"],
    # The positional patterns after keyword patterns are read to their end.
    "class patterns at the end of the text": [
        "match y:\n case e(e=v,v,", "match y:\n case e(e=v,v,w", "match y:\n case e(e=v,v,)\n",
        "match y:\n case e(e=v,v,w):\n  pass\n",
    ],
}
